// Panel integrals far from the panel, shared by the 1/r and e^(ikr)/r
// integrators, and the Gauss-Legendre rules they use.
//
// The closed forms of both integrators sum per-edge terms of the size of
// the panel's distance R that cancel down to the size of the panel itself:
// they lose about (R / panel size)^2 machine epsilons. Far away the
// integrand is smooth over the panel instead, and a product Gauss-Legendre
// rule of n x n points on the bilinear map of the panel from the unit
// square,
//
//   x(u, v) = v0 + u a + v b + u v c,   a = v1 - v0, b = v3 - v0,
//   c = v0 - v1 + v2 - v3,   dA = J(u, v) du dv,   J = J0 + Ju u + Jv v
//
// (a triangle is the quadrilateral with v3 = v0, its map the collapsed
// square), integrates G(R) = 1/R or e^(ikR)/R and its derivatives to full
// precision: with r = p - x(u, v), R = |r| and the panel normal Z,
//
//   S      = sum w G(R)
//   grad S = sum w g1 r,                    g1 = G'(R) / R
//   D      = -Z . grad S                    (the double layer)
//   grad D = -sum w (g2 (r . Z) r + g1 Z),  g2 = (G''(R) - G'(R) / R) / R^2.
//
// The error of the rule falls as (panel radius / R)^(2n - 1); n is chosen
// from the distance, and, for e^(ikR), from |k| times the panel radius,
// since the phase varies over the panel. Everything is computed in the
// panel's frame (origin at its centroid, Z its normal), where the points of
// the rule lie exactly in the plane z = 0: a point in the plane then has a
// double layer of exactly 0. The rules are built once per process; a call
// allocates nothing.
#ifndef OMBRIX_INC_CALCPFORFARFIELD_H
#define OMBRIX_INC_CALCPFORFARFIELD_H

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "inc/constants.h"
#include "inc/vector3D.h"

namespace rezu {

// An n-point Gauss-Legendre rule on [0, 1].
struct GaussRule {
  std::vector<double> weights;
  std::vector<double> points;
};

namespace detail {

// Gauss-Legendre rule on [0, 1]: points ascending, weights summing to 1.
inline void gaussLegendre(std::size_t n, std::vector<double>& weights,
                          std::vector<double>& points) {
  // Newton stops once a step is below 10 machine epsilons.
  constexpr double kNewtonStep = 2.220446049250313e-15;
  std::size_t const half = (n + 1) / 2;
  for (std::size_t i = 1; i <= half; ++i) {
    // Start from the asymptotic root cos(pi (i - 1/4) / (n + 1/2)).
    double x =
        std::cos(kPiFull * (static_cast<double>(i) - 0.25) / (static_cast<double>(n) + 0.5));
    double pp = 0.0;
    // Newton converges in a handful of steps; the cap only guards rounding.
    for (int iter = 0; iter < 100; ++iter) {
      double p1 = 1.0, p2 = 0.0;
      for (std::size_t j = 1; j <= n; ++j) {
        double p3 = p2;
        p2 = p1;
        double dj = static_cast<double>(j);
        p1 = ((2.0 * dj - 1.0) * x * p2 - (dj - 1.0) * p3) / dj;
      }
      pp = static_cast<double>(n) * (x * p1 - p2) / (x * x - 1.0);
      double dx = p1 / pp;
      x -= dx;
      if (std::fabs(dx) < kNewtonStep) break;
    }
    points[i - 1] = 0.5 - 0.5 * x;
    points[n - i] = 0.5 + 0.5 * x;
    weights[i - 1] = weights[n - i] = 1.0 / ((1.0 - x * x) * pp * pp);
  }
}

// One rule per size for the whole process; the rules are never freed, so the
// references stay valid.
inline GaussRule const& cachedGaussRule(std::size_t n) {
  static std::mutex mutex;
  static std::map<std::size_t, std::unique_ptr<GaussRule>> rules;
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<GaussRule>& r = rules[n];
  if (!r) {
    r.reset(new GaussRule);
    r->weights.assign(n, 0.0);
    r->points.assign(n, 0.0);
    gaussLegendre(n, r->weights, r->points);
  }
  return *r;
}

}  // namespace detail

// Nearer than this many panel radii (the bounding-sphere radius about the
// centroid) the closed forms hold; there they have lost 1e-14 to 1e-12 of
// each integral's magnitude, up to 1e-10 for slivers (aspect ratio 20 to
// 1000), and the far-field rule agrees with them to that.
constexpr double kFarFieldRatio = 8.0;
// Points per direction of the largest rule; more than 8 only for the phase.
constexpr std::size_t kMaxFarFieldOrder = 16;
// Points per direction by distance in panel radii: n points from
// kFarFieldDistance[n] on (measured worst case over triangles and
// quadrilaterals up to aspect ratio 1000 and all directions: below 2e-15
// of each integral's magnitude).
constexpr std::array<double, kMaxFarFieldOrder + 1> kFarFieldDistance = {
    0.0,  0.0,  1e5,  1e3,  1e2,  32.0, 16.0, 10.0, kFarFieldRatio,
    kFarFieldRatio, kFarFieldRatio, kFarFieldRatio, kFarFieldRatio, kFarFieldRatio,
    kFarFieldRatio, kFarFieldRatio, kFarFieldRatio};
// And by |k| times the panel radius: n points up to kFarFieldWaveSize[n],
// where the bound 2^(2n+1) (n!)^4 / ((2n+1) ((2n)!)^3) kappa^(2n) of the
// n-point rule on e^(kappa s), s in [-1, 1], is 1e-16. A panel larger than
// the last one (in a conductor, some 11 skin depths across) stays with the
// radial integration of the e^(ikr)/r integrator.
constexpr std::array<double, kMaxFarFieldOrder + 1> kFarFieldWaveSize = {
    0.0,  0.0,  3.41e-4, 0.0108, 0.0657, 0.204, 0.448, 0.804, 1.27,
    1.83, 2.49, 3.22,    4.03,   4.90,   5.82,  6.79,  7.81};

// Points per direction of the far-field rule for a point at distance R
// from the centroid of a panel of radius rb, with kappa = |k| rb; 0 when
// the closed forms are to be used.
inline std::size_t farFieldOrder(double R, double rb, double kappa = 0.0) {
  if (!(R >= kFarFieldRatio * rb) || kappa > kFarFieldWaveSize[kMaxFarFieldOrder]) return 0;
  std::size_t n = 2;
  while (R < kFarFieldDistance[n] * rb || kappa > kFarFieldWaveSize[n]) ++n;
  return n;
}

namespace detail {

// Gauss-Legendre rule on [0, 1] correct to the last bit, for the far
// field, whose sums are exact otherwise: Newton in long double to
// convergence, and the weights from the derivative at the converged root
// (gaussLegendre takes it one step before, which leaves its weights a few
// hundred machine epsilons off).
inline GaussRule preciseGaussLegendre(std::size_t n) {
  using L = long double;
  GaussRule r;
  r.weights.assign(n, 0.0);
  r.points.assign(n, 0.0);
  auto legendre = [n](L x, L& pp) {
    L p1 = 1, p2 = 0;
    for (std::size_t j = 1; j <= n; ++j) {
      L const p3 = p2, dj = static_cast<L>(j);
      p2 = p1;
      p1 = ((2 * dj - 1) * x * p2 - (dj - 1) * p3) / dj;
    }
    pp = static_cast<L>(n) * (x * p1 - p2) / (x * x - 1);
    return p1;
  };
  for (std::size_t i = 1; i <= (n + 1) / 2; ++i) {
    L x = std::cos(static_cast<L>(kPiFull) * (static_cast<L>(i) - 0.25L) /
                   (static_cast<L>(n) + 0.5L));
    L pp = 0;
    for (int iter = 0; iter < 100; ++iter) {
      L const dx = legendre(x, pp) / pp;
      x -= dx;
      if (std::fabs(dx) <= 4 * std::numeric_limits<L>::epsilon()) break;
    }
    legendre(x, pp);
    r.points[i - 1] = static_cast<double>(0.5L - 0.5L * x);
    r.points[n - i] = static_cast<double>(0.5L + 0.5L * x);
    r.weights[i - 1] = r.weights[n - i] = static_cast<double>(1 / ((1 - x * x) * pp * pp));
  }
  return r;
}

}  // namespace detail

// The far-field rule of size n, built once.
inline GaussRule const& farFieldRule(std::size_t n) {
  static std::array<GaussRule, kMaxFarFieldOrder + 1> const rules = [] {
    std::array<GaussRule, kMaxFarFieldOrder + 1> r{};
    for (std::size_t i = 2; i <= kMaxFarFieldOrder; ++i) r[i] = detail::preciseGaussLegendre(i);
    return r;
  }();
  return rules[n];
}

// Radial factors G and g1 of the two kernels, and g2 from them.
struct OneOverRFactors {
  using Scalar = double;
  void operator()(double R, double& g0, double& g1) const {
    g0 = 1.0 / R;
    g1 = -g0 * g0 * g0;
  }
  double g2(double R, double /*g0*/, double g1) const { return -3.0 * g1 / (R * R); }
};

struct EikrOverRFactors {
  using Scalar = std::complex<double>;
  std::complex<double> ik;
  void operator()(double R, Scalar& g0, Scalar& g1) const {
    double const inv = 1.0 / R;
    g0 = std::exp(ik * R) * inv;
    g1 = g0 * (ik * R - 1.0) * (inv * inv);
  }
  Scalar g2(double R, Scalar const& g0, Scalar const& /*g1*/) const {
    Scalar const ikR = ik * R;
    return g0 * (3.0 - 3.0 * ikR + ikR * ikR) / (R * R * R * R);
  }
};

// Integrals of one kernel over a panel, in the panel's frame.
template <class Scalar>
struct FarFieldIntegrals {
  Scalar S{};
  vector3D<Scalar> gradS;
  vector3D<Scalar> gradD;
};

// A flat panel of 3 or 4 corners in its own frame (the corners' x and y),
// as the bilinear map of the header.
class FarFieldPanel {
 public:
  FarFieldPanel() = default;

  // Corners (x[k], y[k]), k < numVertex, counter-clockwise or clockwise.
  FarFieldPanel(std::size_t numVertex, double const* x, double const* y) {
    std::size_t const last = (numVertex == 4) ? 3 : 0;
    x0_ = x[0];
    y0_ = y[0];
    ax_ = x[1] - x[0];
    ay_ = y[1] - y[0];
    bx_ = x[last] - x[0];
    by_ = y[last] - y[0];
    cx_ = x[0] - x[1] + x[2] - x[last];
    cy_ = y[0] - y[1] + y[2] - y[last];
    // J = (a + v c) x (b + u c); its mean, the signed area, fixes the sign.
    J0_ = ax_ * by_ - ay_ * bx_;
    Ju_ = ax_ * cy_ - ay_ * cx_;
    Jv_ = cx_ * by_ - cy_ * bx_;
    if (J0_ + 0.5 * (Ju_ + Jv_) < 0.0) {
      J0_ = -J0_;
      Ju_ = -Ju_;
      Jv_ = -Jv_;
    }
  }

  // The integrals at the point p of the panel's frame with the rule of n
  // points per direction; gradS with gradient or hessian, gradD with
  // hessian only.
  template <class Factors>
  void integrate(vector3D<double> const& p, std::size_t n, Factors const& factors,
                 bool gradient, bool hessian,
                 FarFieldIntegrals<typename Factors::Scalar>& out) const {
    using Scalar = typename Factors::Scalar;
    GaussRule const& rule = farFieldRule(n);
    Scalar S(0.0), gx(0.0), gy(0.0), gz(0.0), hx(0.0), hy(0.0), hz(0.0);
    Scalar g0, g1;
    double const z2 = p.z * p.z;
    for (std::size_t i = 0; i < n; ++i) {
      double const u = rule.points[i];
      double const xu = x0_ + u * ax_, yu = y0_ + u * ay_;
      double const dxv = bx_ + u * cx_, dyv = by_ + u * cy_;
      double const Ju = J0_ + u * Ju_;
      for (std::size_t j = 0; j < n; ++j) {
        double const v = rule.points[j];
        double const w = rule.weights[i] * rule.weights[j] * (Ju + v * Jv_);
        double const rx = p.x - (xu + v * dxv);
        double const ry = p.y - (yu + v * dyv);
        double const R = std::sqrt(rx * rx + ry * ry + z2);
        factors(R, g0, g1);
        S += w * g0;
        if (gradient || hessian) {
          Scalar const wg1 = w * g1;
          gx += wg1 * rx;
          gy += wg1 * ry;
          gz += wg1 * p.z;
          if (hessian) {
            Scalar const wg2z = (w * p.z) * factors.g2(R, g0, g1);
            hx += wg2z * rx;
            hy += wg2z * ry;
            hz += wg2z * p.z + wg1;
          }
        }
      }
    }
    out.S = S;
    out.gradS = vector3D<Scalar>(gx, gy, gz);
    out.gradD = vector3D<Scalar>(-hx, -hy, -hz);
  }

 private:
  double x0_ = 0.0, y0_ = 0.0, ax_ = 0.0, ay_ = 0.0, bx_ = 0.0, by_ = 0.0, cx_ = 0.0, cy_ = 0.0;
  double J0_ = 0.0, Ju_ = 0.0, Jv_ = 0.0;
};

}  // namespace rezu

#endif
