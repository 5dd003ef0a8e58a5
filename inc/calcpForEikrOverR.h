// Integrals of the full-wave kernel over one flat panel A at a point p, for a
// real wavenumber (the space around the conductors) or a complex one (inside
// a lossy conductor):
//
//   I(p) = int_A e^(ikR)/R dA',  R = |p - r'|     single layer
//   D(p) = -dI/dz (local normal component)         double layer
//   grad_p I                                       gradient
//
// With P0 the projection of p onto the panel's plane and z the height of p
// above it, the panel is the signed sum of one triangle per edge with apex P0.
// A triangle over edge i, at distance h from P0, is integrated in polar form:
// along the edge line s (Gauss-Legendre, nGauss points on [0, 1]) and, in
// closed form, radially, since with rho^2 = h^2 + s^2 and R^2 = rho^2 + z^2
//
//   int_0^rho e^(ikR)/R r dr = int_zeta^R e^(ikt) dt = (e^(ikR) - e^(ik zeta))/(ik),
//
// replaced by its Taylor series in t = ik (R - zeta) when |t| <= 1e-3 (the
// difference of exponentials would cancel); for k = 0 it is R - zeta, and I
// becomes the 1/r single layer.
// Special points:
//  - the foot of P0 on the edge line inside the edge: the triangle is split
//    there into two right triangles (mirror images are computed once);
//  - P0 on an edge line (zero-area triangle): the edge contributes only to
//    the in-plane gradient, and the panel is marked as met on an edge;
//  - p in the panel's plane: the side is taken from the constructor's
//    direction, and the in-plane limit of the double layer is snapped to
//    its exact value (+-2 pi inside, 0 outside, +-pi on an edge line) when
//    the quadrature lands within 7.5 % (2 pi), 0.1 (0) or 5 % (pi) of it;
//    anything else is a large-aspect-ratio quadrature error, warned about.
// The signed triangle sum cancels from the size of the distance to the size
// of the panel, and so loses digits far away: from kFarFieldRatio panel
// radii on, the far-field rule of inc/calcpForFarField.h takes over, unless
// |k| times the panel radius exceeds what its largest rule resolves: in a
// conductor, a panel more than some 11 skin depths across, where the
// kernel has decayed by e^-44 at that distance.
#ifndef OMBRIX_INC_CALCPFORIKROVERR_H
#define OMBRIX_INC_CALCPFORIKROVERR_H

#include <array>
#include <cassert>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "inc/calcpForFarField.h"
#include "inc/constants.h"
#include "inc/utils.h"
#include "inc/vector3D.h"

namespace rezu {

// Side of the source panel assumed for an evaluation point in its plane.
enum CalcpEvalPntDirection : std::int32_t { NEGATIVE_DIRECTION = -1, POSITIVE_DIRECTION = 1 };

namespace detail {

inline std::complex<double> iTimes(double k) { return std::complex<double>(0.0, k); }
inline std::complex<double> iTimes(std::complex<double> const& k) {
  return k * std::complex<double>(0.0, 1.0);
}

}  // namespace detail

template <class T, class Panel>
class CalcpForEikrOverR {
 public:
  using Complex = std::complex<double>;

  // Below this |ik d| the radial integral takes its Taylor series.
  static constexpr double kSeriesLimit = 0.001;
  // P0 closer to an edge line than 10 machine epsilons times the edge length
  // is on it (zero-area triangle).
  static constexpr double kOnEdgeLine = 2.220446049250313e-15;
  // The two right triangles of a split are mirror images when their lengths
  // agree to 1000 machine epsilons.
  static constexpr double kMirrorTolerance = 2.220446049250313e-13;
  // In-plane double layer within 7.5 % of 2 pi (0.925 * kTwoPiFull) snaps
  // to +-2 pi, within 0.1 of 0 to 0, within 5 % of pi on an edge line to
  // +-pi.
  static constexpr double kInsideSnap = 5.811946409141117;
  static constexpr double kOutsideSnap = 0.1;
  static constexpr double kEdgeSnap = 0.05;

  CalcpForEikrOverR(T const& k, CalcpEvalPntDirection dir, bool singleLayer, bool doubleLayer,
                    bool gradient, std::size_t nGauss)
      : k_(k),
        ik_(detail::iTimes(k)),
        absK_(std::abs(k)),
        dir_(dir),
        dirInit_(dir),
        nGauss_(0),
        rule_(nullptr),
        singleLayer_(singleLayer),
        doubleLayer_(doubleLayer),
        gradient_(gradient),
        skip_(false),
        onEdge_(false) {
    if (!singleLayer && !doubleLayer && !gradient) {
      skip_ = true;
      return;
    }
    if (nGauss == 0) return;
    if (nGauss % 2 != 0) ++nGauss;
    nGauss_ = nGauss;
    rule_ = &detail::cachedGaussRule(nGauss);
  }

  // Integrates over panel at point. singleLayer is written with the
  // single-layer flag, doubleLayer in every call that is not skipped, gradient
  // with the gradient flag.
  void operator()(Panel const& panel, vector3D<double> const& point, Complex& singleLayer,
                  Complex& doubleLayer, vector3D<Complex>& gradient) {
    if (skip_) return;
    onEdge_ = false;
    double const rb = panel.boundingSphereRadius();
    std::size_t const nFar = farFieldOrder((point - panel.centroid()).length(), rb, absK_ * rb);
    if (nFar != 0) {
      farField(panel, point, nFar, singleLayer, doubleLayer, gradient);
      return;
    }
    // The closed forms work in the panel's frame, on copies moved there.
    Panel srcPanel = panel;
    vector3D<double> evalPnt = point;
    setupPanelLocalCoordSystem(srcPanel, evalPnt);
    bool const wantDz = doubleLayer_ || gradient_;
    z_ = evalPnt.z;
    zeta_ = std::fabs(z_);
    if (wantDz) {
      if (z_ != 0.0) {
        dir_ = (z_ > 0.0) ? POSITIVE_DIRECTION : NEGATIVE_DIRECTION;
      } else if (dir_ != NEGATIVE_DIRECTION && dir_ != POSITIVE_DIRECTION) {
        errorMessage("surfCalcp : setupPanelLocalCoordSystem", "illegal evalPointDirection");
      }
    }
    if (z_ > 0.0) {
      sigmaZ_ = 1.0;
    } else if (z_ < 0.0) {
      sigmaZ_ = -1.0;
    } else {
      sigmaZ_ = (dir_ == POSITIVE_DIRECTION) ? 1.0 : -1.0;
    }
    eZeta_ = std::exp(ik_ * zeta_);

    Complex I(0.0), gx(0.0), gy(0.0), gz(0.0);
    double signedArea = 0.0;
    std::size_t const n = srcPanel.shape();
    for (std::size_t i = 0; i < n; ++i) {
      vector3D<double> const& vi = srcPanel.vertex(i);
      vector3D<double> const& vj = srcPanel.vertex((i + 1) % n);
      vector3D<double> edge = vj - vi;
      len_ = edge.length();
      u_ = edge;
      if (len_ != 0.0) u_ /= len_;
      ne_ = vector3D<double>(u_.y, -u_.x, 0.0);
      c_ = vi * u_;
      cEnd_ = vj * u_;
      vector3D<double> F = vi - c_ * u_;
      h_ = F.length();
      if (h_ < len_ * kOnEdgeLine) {
        fHat_ = vector3D<double>();
        h_ = 0.0;
      } else {
        fHat_ = F / h_;
      }
      area_ = 0.5 * len_ * h_;
      neDotF_ = ne_ * fHat_;

      double eps;
      if (area_ == 0.0) {
        onEdge_ = true;
        eps = (dir_ == NEGATIVE_DIRECTION) ? 1.0 : -1.0;
      } else if (dir_ == NEGATIVE_DIRECTION) {
        eps = (neDotF_ < 0.0) ? 1.0 : -1.0;
      } else {
        eps = (neDotF_ < 0.0) ? -1.0 : 1.0;
      }
      signedArea += eps * area_;

      Complex It;
      vector3D<Complex> t;
      compIntegralOnTriangle(evalPnt, It, t);
      if (singleLayer_) I += eps * It;
      if (wantDz) {
        gx += eps * (ne_.x * t.x + u_.x * t.y);
        gy += eps * (ne_.y * t.x + u_.y * t.y);
        gz += eps * t.z;
      }
    }
    if (signedArea < 0.0) {
      I = -I;
      gx = -gx;
      gy = -gy;
      gz = -gz;
    }
    if (singleLayer_) singleLayer = I;
    if (!wantDz) {
      doubleLayer = -gz;
    } else {
      if (z_ == 0.0) localDoubleLayerCorrection(gz);
      doubleLayer = -gz;
      if (gradient_) {
        gradient = vector3D<Complex>(gx, gy, gz);
        gradient.rotateCoord(srcPanel.tangent1(), srcPanel.tangent2(), srcPanel.normal());
      }
    }
    dir_ = dirInit_;
  }

  // Gauss-Legendre rule on [0, 1]; both vectors hold at least n entries.
  static void gaussQuadrature(std::size_t n, std::vector<double>& weights,
                              std::vector<double>& points) {
    detail::gaussLegendre(n, weights, points);
  }

  // Integral of e^(ikr) over r from zeta to zeta + d, with e0 = e^(ik zeta)
  // and e1 = e^(ik (zeta + d)): closed form, or a short series for small |ikd|.
  static Complex compSingleLayerInnerIntegral(Complex const& e0, Complex const& e1,
                                              Complex const& ik, double d) {
    Complex t = ik * d;
    if (std::abs(t) > kSeriesLimit) return (e1 - e0) / ik;
    Complex a = (t / 2.0) * d;
    Complex b = (t / 3.0) * a;
    Complex c = (t / 4.0) * b;
    return e0 * (d + a + b + c);
  }

  T const& waveNumber() const { return k_; }
  std::size_t numGaussPoint() const { return nGauss_; }
  std::vector<double> const& gaussWeights() const { return rule().weights; }
  std::vector<double> const& gaussPoints() const { return rule().points; }
  bool isSkipped() const { return skip_; }
  // Whether the last call met an edge line through the projection point.
  bool onEdge() const { return onEdge_; }
  CalcpEvalPntDirection direction() const { return dir_; }

 private:
  GaussRule const& rule() const {
    static GaussRule const none;
    return rule_ ? *rule_ : none;
  }

  // The far-field rule, in the frame (tangent1, tangent2, normal) centred
  // at the panel's centroid.
  void farField(Panel const& panel, vector3D<double> const& point, std::size_t n,
                Complex& singleLayer, Complex& doubleLayer, vector3D<Complex>& gradient) const {
    vector3D<double> const& t1 = panel.tangent1();
    vector3D<double> const& t2 = panel.tangent2();
    vector3D<double> const& nrm = panel.normal();
    std::array<double, Panel::maxVertex> x{}, y{};
    for (std::size_t k = 0; k < panel.shape(); ++k) {
      vector3D<double> const q = panel.vertex(k) - panel.centroid();
      x[k] = q * t1;
      y[k] = q * t2;
    }
    vector3D<double> const d = point - panel.centroid();
    vector3D<double> p(d * t1, d * t2, d * nrm);
    // The in-plane bound of the near field; the shortest edge is below the
    // panel's diameter, so most points pass the first test alone.
    if (std::fabs(p.z) < kInPlaneTolerance * 2.0 * panel.boundingSphereRadius() &&
        std::fabs(p.z) < kInPlaneTolerance * panel.findMinEdgeLength())
      p.z = 0.0;
    FarFieldIntegrals<Complex> r;
    FarFieldPanel(panel.shape(), x.data(), y.data())
        .integrate(p, n, EikrOverRFactors{ik_}, doubleLayer_ || gradient_, false, r);
    if (singleLayer_) singleLayer = r.S;
    doubleLayer = -r.gradS.z;
    if (gradient_) {
      gradient = r.gradS;
      gradient.rotateCoord(t1, t2, nrm);
    }
  }

  // Moves the panel copy and the point into the frame (tangent1, tangent2,
  // normal) centred at the projection of the point onto the panel's plane.
  void setupPanelLocalCoordSystem(Panel& panel, vector3D<double>& point) const {
    vector3D<double> const& t1 = panel.tangent1();
    vector3D<double> const& t2 = panel.tangent2();
    vector3D<double> d = point - panel.centroid();
    vector3D<double> p0 = panel.centroid() + (d * t1) * t1 + (d * t2) * t2;
    panel.shiftToLocalCoord(p0);
    vector3D<double> q = point - p0;
    point = vector3D<double>(q * t1, q * t2, q * panel.normal());
    // Within rounding of the plane (the bound of the 1/r integrator) the
    // point is in the plane, so that rounding does not pick the side.
    if (std::fabs(point.z) < kInPlaneTolerance * panel.findMinEdgeLength()) point.z = 0.0;
  }

  // Triangle of the current edge in its own frame: x along ne_, y along u_,
  // z along the panel normal.
  void compIntegralOnTriangle(vector3D<double> const& point, Complex& I,
                              vector3D<Complex>& grad) const {
    Complex dIdx(0.0), dIdz(0.0);
    I = 0.0;
    double const p = -c_;
    double const absC = std::fabs(c_);
    if (p <= 0.0 || absC >= len_) {
      compOuterIntegral(point, len_, c_, I, dIdx, dIdz);
    } else {
      Complex I2(0.0), x2(0.0), z2(0.0);
      compOuterIntegral(point, absC, c_, I, dIdx, dIdz);
      double const rest = len_ - absC;
      if (std::fabs(absC - rest) / rest <= kMirrorTolerance) {
        I2 = I;
        x2 = dIdx;
        z2 = dIdz;
      } else {
        compOuterIntegral(point, rest, 0.0, I2, x2, z2);
      }
      I += I2;
      dIdx += x2;
      dIdz += z2;
    }
    grad.x = dIdx;
    grad.z = dIdz;
    grad.y = (gradient_ && area_ != 0.0) ? compDIDYOnTriangle(point) : Complex(0.0);
  }

  // Integrals over the edge-line positions s in [b, b + a]. The integrand is
  // analytic up to a distance sqrt(delta^2 + h^2 + z^2) from the interval,
  // delta the distance of the foot (s = 0) from it; when that is small
  // against a, the interval is cut geometrically towards the foot, so that
  // points close to an edge line keep the accuracy of the rule.
  void compOuterIntegral(vector3D<double> const& /*point*/, double a, double b, Complex& I,
                         Complex& dIdx, Complex& dIdz) const {
    I = 0.0;
    dIdx = 0.0;
    dIdz = 0.0;
    double const lo = b, hi = b + a;
    double const delta = (lo > 0.0) ? lo : ((hi < 0.0) ? -hi : 0.0);
    double const reach = std::sqrt(delta * delta + h_ * h_ + z_ * z_);
    if (!(reach < 0.25 * a) || (h_ == 0.0 && z_ == 0.0)) {
      sumOuterIntegral(a, b, I, dIdx, dIdz);
      return;
    }
    // Offsets from the end next to the foot: reach, 3 reach, 9 reach, ...
    bool const fromLow = std::fabs(lo) <= std::fabs(hi);
    double prev = 0.0, next = reach;
    while (prev < a) {
      if (next > a || a - next < 0.5 * (next - prev)) next = a;
      double const len = next - prev;
      sumOuterIntegral(len, fromLow ? lo + prev : hi - next, I, dIdx, dIdz);
      prev = next;
      next = 3.0 * next;
    }
  }

  // Adds the Gauss sums over s in [b, b + a].
  void sumOuterIntegral(double a, double b, Complex& I, Complex& dIdx, Complex& dIdz) const {
    // An integrator built with no Gauss points must not be called.
    assert(rule_ != nullptr);
    std::vector<double> const& wt = rule_->weights;
    std::vector<double> const& pt = rule_->points;
    bool const wantDz = doubleLayer_ || gradient_;
    double const h2 = h_ * h_;
    double sigma2 = 0.0;
    if (area_ == 0.0 || neDotF_ < 0.0) {
      sigma2 = 1.0;
    } else if (neDotF_ > 0.0) {
      sigma2 = -1.0;
    }
    for (std::size_t j = 0; j < nGauss_; ++j) {
      double const w = a * wt[j];
      double const s = b + a * pt[j];
      double const rho2 = h2 + s * s;
      double const R = std::sqrt(rho2 + z_ * z_);
      Complex const eR = std::exp(ik_ * R);
      // R - zeta without cancellation.
      Complex const J = compSingleLayerInnerIntegral(eZeta_, eR, ik_, rho2 / (R + zeta_));
      if (area_ != 0.0) {
        double const f = w * h_ / rho2;
        if (singleLayer_) I += J * f;
        if (wantDz) dIdz += (z_ * eR / R - sigmaZ_ * eZeta_) * f;
      }
      if (gradient_) {
        Complex X;
        if (h_ == 0.0) {
          X = J / (s * s);
        } else {
          X = J * ((s * s - h2) / (rho2 * rho2)) + eR * (h2 / (R * rho2));
        }
        dIdx += X * (sigma2 * w);
      }
    }
  }

  // Derivative of the triangle integral along the edge direction.
  Complex compDIDYOnTriangle(vector3D<double> const& /*point*/) const {
    double const h2 = h_ * h_;
    double const rho0 = c_ * c_ + h2;
    double const rho1 = cEnd_ * cEnd_ + h2;
    double const R0 = std::sqrt(rho0 + z_ * z_);
    double const R1 = std::sqrt(rho1 + z_ * z_);
    Complex J0 = compSingleLayerInnerIntegral(eZeta_, std::exp(ik_ * R0), ik_, rho0 / (R0 + zeta_));
    Complex J1 = compSingleLayerInnerIntegral(eZeta_, std::exp(ik_ * R1), ik_, rho1 / (R1 + zeta_));
    return h_ * (J0 / rho0 - J1 / rho1);
  }

  // Snaps the in-plane double layer to its exact values (2*pi inside, 0
  // outside, pi on an edge line), against quadrature error.
  void localDoubleLayerCorrection(Complex& x) const {
    double const re = x.real();
    if (re > kInsideSnap) {
      x = 2.0 * kPiFull;
    } else if (re < -kInsideSnap) {
      x = -2.0 * kPiFull;
    } else if (re > -kOutsideSnap && re < kOutsideSnap) {
      x = 0.0;
    } else if (onEdge_) {
      if (std::fabs(re / kPiFull - 1.0) < kEdgeSnap) {
        x = kPiFull;
      } else if (std::fabs(re / (-kPiFull) - 1.0) < kEdgeSnap) {
        x = -kPiFull;
      }
    } else {
      warningMessage("calcpForEikrOverR : localDoubleLayerCorrection",
                     "Inaccurate double-layer potential due to large panel aspect ratio. "
                     "Automatically corrected");
      if (re > kOutsideSnap) {
        x = 2.0 * kPiFull;
      } else if (re < -kOutsideSnap) {
        x = -2.0 * kPiFull;
      } else {
        x = 0.0;
      }
    }
  }

  T k_;
  Complex ik_;
  double absK_;
  CalcpEvalPntDirection dir_;
  CalcpEvalPntDirection dirInit_;
  std::size_t nGauss_;
  GaussRule const* rule_;  // shared, process-wide
  bool singleLayer_;
  bool doubleLayer_;
  bool gradient_;
  bool skip_;
  bool onEdge_;

  // Scratch of the current call and edge (local frame).
  double z_ = 0.0;
  double zeta_ = 0.0;
  double sigmaZ_ = -1.0;
  Complex eZeta_;
  vector3D<double> fHat_;
  vector3D<double> ne_;
  vector3D<double> u_;
  double neDotF_ = 0.0;
  double h_ = 0.0;
  double len_ = 0.0;
  double c_ = 0.0;
  double cEnd_ = 0.0;
  double area_ = 0.0;
};

}  // namespace rezu

#endif
