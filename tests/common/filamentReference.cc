#include "tests/common/filamentReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

#include "inc/constants.h"

// LAPACK's dense complex solve with partial pivoting.
extern "C" void zgesv_(int const* n, int const* nrhs, std::complex<double>* a, int const* lda,
                       int* ipiv, std::complex<double>* b, int const* ldb, int* info);

namespace testutil {

namespace {

using C = std::complex<double>;
using rezu::kMu0;
using rezu::kPi;

// Int_{a0}^{a1} Int_{b0}^{b1} h(x - x') dx dx' = sum of sign H(d) over these
// four corners, for any H with H'' = h.
struct Corner {
  double d, sign;
};

std::array<Corner, 4> corners(double a0, double a1, double b0, double b1) {
  return {{{a1 - b0, 1.0}, {a0 - b0, -1.0}, {a1 - b1, -1.0}, {a0 - b1, 1.0}}};
}

// Phi of the log kernel, even in X and Z and C^2 across both axes, so that
// it serves corners of either sign through |X|, |Z|.
double phiLog(double X, double Z) {
  X = std::fabs(X);
  Z = std::fabs(Z);
  double const r2 = X * X + Z * Z;
  if (r2 == 0.0) return 0.0;
  double const x2 = X * X, z2 = Z * Z;
  return -(x2 * x2 - 6 * x2 * z2 + z2 * z2) / 48 * std::log(r2) - 25.0 / 48 * x2 * z2 +
         (x2 * X * Z * std::atan2(Z, X) + X * z2 * Z * std::atan2(X, Z)) / 6;
}

double phiDistance(double X, double Z) {
  X = std::fabs(X);
  Z = std::fabs(Z);
  double const x2 = X * X, z2 = Z * Z, r = std::sqrt(x2 + z2);
  double s = (x2 * z2 / 20 - (x2 * x2 + z2 * z2) / 60) * r;
  if (X > 0 && Z > 0) s += (X * z2 * z2 * std::asinh(X / Z) + Z * x2 * x2 * std::asinh(Z / X)) / 24;
  return s;
}

template <class Phi>
double cornerSum(FilamentBox const& a, FilamentBox const& b, Phi phi) {
  double sum = 0.0;
  for (Corner const& cx : corners(a.x0, a.x1, b.x0, b.x1))
    for (Corner const& cz : corners(a.z0, a.z1, b.z0, b.z1))
      sum += cx.sign * cz.sign * phi(cx.d, cz.d);
  return sum;
}

// Derivatives 0 to 4, with respect to t = rho^2, of a function of rho.
using Radial = std::array<double, 5>;

void addScaled(Radial& sum, double s, Radial const& d) {
  for (std::size_t i = 0; i < d.size(); ++i) sum[i] += s * d[i];
}

// psi(t) = a ln(a + S) - S, S = sqrt(a^2 + t): the part of G(u, rho) that is
// smooth in rho for a = |u| > 0 (G = psi - a ln rho), and G = -rho for a = 0.
Radial spanTerm(double a, double t) {
  double const S = std::sqrt(a * a + t), p = S + a;
  return {a * std::log(p) - S, -1 / (2 * p), 1 / (4 * S * p * p),
          -(3 * S + a) / (8 * S * S * S * p * p * p),
          3 * (5 * S * S + 4 * S * a + a * a) / (16 * S * S * S * S * S * p * p * p * p)};
}

// -c ln rho = -(c / 2) ln t.
Radial logTerm(double c, double t) {
  return {-c / 2 * std::log(t), -c / (2 * t), c / (2 * t * t), -c / (t * t * t),
          3 * c / (t * t * t * t)};
}

// Second and fourth moments of x - x' for x, x' uniform on sides wa, wb.
struct Spread {
  double second, fourth;
};

Spread spread(double wa, double wb) {
  double const a2 = wa * wa, b2 = wb * wb;
  return {(a2 + b2) / 12, (a2 * a2 + b2 * b2) / 80 + a2 * b2 / 24};
}

// Mean of f(X^2 + Z^2) over both cross-sections, by Taylor's expansion about
// the centre offset (X, Z) to fourth order (odd moments vanish).
double crossSectionMean(Radial const& d, double X, double Z, Spread const& sx, Spread const& sz) {
  double const x2 = X * X, z2 = Z * Z;
  double const fxx = 2 * d[1] + 4 * x2 * d[2], fzz = 2 * d[1] + 4 * z2 * d[2];
  double const fxxxx = 12 * d[2] + 48 * x2 * d[3] + 16 * x2 * x2 * d[4];
  double const fzzzz = 12 * d[2] + 48 * z2 * d[3] + 16 * z2 * z2 * d[4];
  double const fxxzz = 4 * d[2] + 8 * (x2 + z2) * d[3] + 16 * x2 * z2 * d[4];
  return d[0] + (sx.second * fxx + sz.second * fzz) / 2 +
         (sx.fourth * fxxxx + 6 * sx.second * sz.second * fxxzz + sz.fourth * fzzzz) / 24;
}

double area(FilamentBox const& b) { return (b.x1 - b.x0) * (b.z1 - b.z0); }

// Entry (row, col) of a column-major matrix with n rows.
std::size_t at(int row, int col, int n) {
  return static_cast<std::size_t>(col) * n + row;
}

// All filaments of all bars, bar by bar, with their conductivity and the
// port of their bar (-1 for a grounded bar).
struct Layout {
  std::vector<FilamentBox> box;
  std::vector<double> sigma;
  std::vector<int> port;
  int numPort = 0;
};

Layout layout(std::vector<FilamentBar> const& bars, int nx, int nz) {
  Layout s;
  for (FilamentBar const& bar : bars) {
    if (!(bar.sigma > 0.0)) throw std::invalid_argument("filamentImpedance: sigma must be > 0");
    std::vector<FilamentBox> const own = filaments(bar.box, nx, nz);
    s.box.insert(s.box.end(), own.begin(), own.end());
    s.sigma.insert(s.sigma.end(), own.size(), bar.sigma);
    s.port.insert(s.port.end(), own.size(), bar.grounded ? -1 : s.numPort);
    if (!bar.grounded) ++s.numPort;
  }
  if (s.numPort == 0) throw std::invalid_argument("filamentImpedance: no bar is a port");
  return s;
}

// R + j omega L, column-major.
std::vector<C> filamentMatrix(Layout const& s, double omega) {
  int const n = static_cast<int>(s.box.size());
  std::vector<C> A(at(0, n, n));
  for (int l = 0; l < n; ++l) {
    FilamentBox const& b = s.box[l];
    A[at(l, l, n)] = (b.y1 - b.y0) / (s.sigma[l] * area(b));
    for (int k = 0; k <= l; ++k) {
      C const jwl(0.0, omega * filamentInductance(s.box[k], b));
      A[at(k, l, n)] += jwl;
      if (k != l) A[at(l, k, n)] = jwl;
    }
  }
  return A;
}

// Solves A X = B in place (A n x n, B n x nrhs, both column-major).
void solveInPlace(std::vector<C>& A, int n, std::vector<C>& B, int nrhs) {
  std::vector<int> pivot(n);
  int info = 0;
  zgesv_(&n, &nrhs, A.data(), &n, pivot.data(), B.data(), &n, &info);
  if (info != 0) throw std::runtime_error("filamentImpedance: singular system, zgesv info " +
                                          std::to_string(info));
}

}  // namespace

double crossSectionLogIntegral(FilamentBox const& a, FilamentBox const& b) {
  return cornerSum(a, b, phiLog);
}

double crossSectionDistanceIntegral(FilamentBox const& a, FilamentBox const& b) {
  return cornerSum(a, b, phiDistance);
}

// F = sum_q s_q psi_q - c ln rho with c = sum_q s_q |u_q|. A far pair takes
// the Taylor mean of all of F. A near pair integrates -c ln rho and the
// terms -rho of coinciding span ends in closed form and takes the Taylor
// mean of the other psi_q, smooth on the scale |u_q| >> the cross-sections.
double filamentInductance(FilamentBox const& a, FilamentBox const& b) {
  double const wa = a.x1 - a.x0, ta = a.z1 - a.z0, wb = b.x1 - b.x0, tb = b.z1 - b.z0;
  double const side = std::max(std::max(wa, ta), std::max(wb, tb));
  double const X = (a.x0 + a.x1 - b.x0 - b.x1) / 2, Z = (a.z0 + a.z1 - b.z0 - b.z1) / 2;
  double const t = X * X + Z * Z;
  bool const far = std::sqrt(t) >= kFarFilamentRatio * side;
  Radial smooth{};
  double c = 0.0, coneSign = 0.0;
  for (Corner const& q : corners(a.y0, a.y1, b.y0, b.y1)) {
    double const u = std::fabs(q.d);
    c += q.sign * u;
    if (far) {
      addScaled(smooth, q.sign, spanTerm(u, t));
    } else if (u <= 1e-9 * side) {
      coneSign += q.sign;
    } else if (u < kFarFilamentRatio * side) {
      throw std::invalid_argument(
          "filamentInductance: span ends of near filaments must coincide or lie apart by "
          "more than kFarFilamentRatio sides");
    } else {
      addScaled(smooth, q.sign, spanTerm(u, t));
    }
  }
  Spread const sx = spread(wa, wb), sz = spread(ta, tb);
  double const scale = kMu0 / (4 * kPi);
  if (far) {
    addScaled(smooth, 1.0, logTerm(c, t));
    return scale * crossSectionMean(smooth, X, Z, sx, sz);
  }
  double const aa = area(a) * area(b);
  double integral = aa * crossSectionMean(smooth, X, Z, sx, sz) - c * crossSectionLogIntegral(a, b);
  if (coneSign != 0.0) integral -= coneSign * crossSectionDistanceIntegral(a, b);
  return scale * integral / aa;
}

std::vector<FilamentBox> filaments(FilamentBox const& bar, int nx, int nz) {
  if (nx < 1 || nz < 1) throw std::invalid_argument("filaments: nx and nz must be at least 1");
  if (!(bar.x1 > bar.x0 && bar.z1 > bar.z0 && bar.y1 > bar.y0))
    throw std::invalid_argument("filaments: a bar needs x1 > x0, z1 > z0 and y1 > y0");
  // (1 - cos 2v) / 2 = sin^2 v keeps the small edge steps accurate.
  auto cuts = [](double lo, double hi, int n) {
    std::vector<double> c(n + 1);
    for (int i = 0; i < n; ++i) {
      double const s = std::sin(rezu::kPiFull * i / (2 * n));
      c[i] = lo + (hi - lo) * s * s;
    }
    c[n] = hi;
    return c;
  };
  std::vector<double> const cx = cuts(bar.x0, bar.x1, nx), cz = cuts(bar.z0, bar.z1, nz);
  std::vector<FilamentBox> out;
  out.reserve(static_cast<std::size_t>(nx) * nz);
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i)
      out.push_back({cx[i], cx[i + 1], cz[j], cz[j + 1], bar.y0, bar.y1});
  return out;
}

Dense filamentImpedance(std::vector<FilamentBar> const& bars, double f, int nx, int nz) {
  if (!(f >= 0.0)) throw std::invalid_argument("filamentImpedance: frequency must be >= 0");
  Layout const sys = layout(bars, nx, nz);
  int const n = static_cast<int>(sys.box.size()), np = sys.numPort;

  // Voltage 1 on one port bar at a time: X = (R + j omega L)^-1 P.
  std::vector<C> A = filamentMatrix(sys, 2 * kPi * f);
  std::vector<C> X(at(0, np, n));
  for (int k = 0; k < n; ++k)
    if (sys.port[k] >= 0) X[at(k, sys.port[k], n)] = 1.0;
  solveInPlace(A, n, X, np);

  std::vector<C> Y(at(0, np, np)), Z(Y.size());
  for (int q = 0; q < np; ++q) {
    for (int k = 0; k < n; ++k)
      if (sys.port[k] >= 0) Y[at(sys.port[k], q, np)] += X[at(k, q, n)];
    Z[at(q, q, np)] = 1.0;
  }
  solveInPlace(Y, np, Z, np);
  Dense out(np, std::vector<C>(np));
  for (int p = 0; p < np; ++p)
    for (int q = 0; q < np; ++q) out[p][q] = Z[at(p, q, np)];
  return out;
}

}  // namespace testutil
