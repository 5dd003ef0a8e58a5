// An independent magneto-quasi-static reference for straight, parallel,
// axis-aligned rectangular bars along y (a volume-filament, partial-element
// solver; SI units). Each bar's cross-section [x0, x1] x [z0, z1] is cut into
// nx x nz filaments at the cosine-graded cuts
//   x_i = x0 + (x1 - x0) (1 - cos(pi i / nx)) / 2   (and alike in z),
// each a bar over its own span [y0, y1] with a uniform current along y:
//   R_k  = l_k / (sigma A_k),
//   L_kl = mu0 / (4 pi A_k A_l) Int_{A_k} Int_{A_l} F(rho) dA dA',
//   F(rho) = sum_q s_q G(u_q, rho),  G(u, rho) = u asinh(u / rho) - sqrt(u^2 + rho^2),
// rho the distance of the two points of the cross-sections and
// (u_q, s_q) = (b - a', +), (a - a', -), (b - b', -), (a - b', +) for the spans
// [a, b] and [a', b']: the exact mutual inductance of two parallel line
// currents, integrated over both cross-sections (self terms alike).
// All filaments of bar b share its voltage V_b; a grounded bar (shorted end
// to end) has V_b = 0. With P_kp = 1 when filament k belongs to port bar p,
//   (R + j omega L) X = P,  Y = P^T X,  Z = Y^-1,
// the impedance matrix of the ports (the bars that are not grounded, in order).
#ifndef OMBRIX_TESTS_COMMON_FILAMENTREFERENCE_H
#define OMBRIX_TESTS_COMMON_FILAMENTREFERENCE_H

#include <vector>

#include "tests/common/denseSolve.h"

namespace testutil {

inline constexpr double kCopperConductivity = 5.8e7;  // S/m

// A pair of filaments is integrated in closed form unless its centres are at
// least this many of its longest side apart; then a Taylor expansion of F
// about the centres to fourth order (error below 1e-8 of L_kl) serves.
inline constexpr double kFarFilamentRatio = 8.0;

// One bar, or one filament of it: cross-section [x0, x1] x [z0, z1] and
// span [y0, y1] along the common axis, in metres.
struct FilamentBox {
  double x0, x1, z0, z1, y0, y1;
};

struct FilamentBar {
  FilamentBox box;
  double sigma = kCopperConductivity;
  bool grounded = false;  // shorted end to end: induced current, no port
};

// Int_A Int_B ln|p - q| dA dA' and Int_A Int_B |p - q| dA dA' over the
// cross-sections of a and b, in closed form (16 corner terms of
// Phi(X, Z) with d^4 Phi / dX^2 dZ^2 = ln sqrt(X^2 + Z^2), resp. sqrt(X^2 + Z^2)).
double crossSectionLogIntegral(FilamentBox const& a, FilamentBox const& b);
double crossSectionDistanceIntegral(FilamentBox const& a, FilamentBox const& b);

// L_kl of the header: the partial (self or mutual) inductance of two
// filaments. Throws std::invalid_argument when span ends of a near pair
// differ by less than kFarFilamentRatio sides but are not equal (a
// geometry the integration does not cover).
double filamentInductance(FilamentBox const& a, FilamentBox const& b);

// The nx x nz filaments of a bar, x fastest.
std::vector<FilamentBox> filaments(FilamentBox const& bar, int nx, int nz);

// The port impedance matrix Z at frequency f (f = 0 gives the resistance).
Dense filamentImpedance(std::vector<FilamentBar> const& bars, double f, int nx, int nz);

}  // namespace testutil

#endif
