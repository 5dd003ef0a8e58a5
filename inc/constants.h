// The numbers Ombrix uses in more than one place, each named once. The values
// are kept exactly as the results were first computed with, so two
// precisions of pi live side by side.
#ifndef OMBRIX_INC_CONSTANTS_H
#define OMBRIX_INC_CONSTANTS_H

#include <cstddef>

namespace rezu {

// pi to 15 significant digits: the formulation, the preconditioner, the
// meshers, the terminal currents and the result files use this value, and
// 2 pi and 4 pi are exactly twice and four times it.
inline constexpr double kPi = 3.14159265358979;
inline constexpr double kTwoPi = 6.28318530717958;
inline constexpr double kFourPi = 12.56637061435916;

// pi to full double precision (the double nearest pi, M_PI): the panel
// integrals take their solid angles from atan2, whose range ends at this
// value, and return its multiples as the exact in-plane limits (+-2 pi on
// the panel, +-pi on an edge line). The Gauss-Legendre nodes use it too.
inline constexpr double kPiFull = 3.141592653589793;
inline constexpr double kTwoPiFull = 6.283185307179586;

// Vacuum constants in SI units: mu0 = 4 kPi 1e-7 and eps0 = 1 / (mu0 c^2)
// with the rounded speed of light c = 3e8 m/s.
inline constexpr double kMu0 = 1.256637061435916e-6;
inline constexpr double kEps0 = 8.841941282883083e-12;
inline constexpr double kSpeedOfLight = 3e8;

// Spacing of doubles at 1.0 (DBL_EPSILON).
inline constexpr double kMachineEpsilon = 2.220446049250313e-16;
// 1e6 machine epsilons, relative to a panel's size (its smallest edge; the
// 1/r integrals take the shorter diagonal of a quadrilateral): a point this
// close to a panel's plane is taken to lie in it, so that round-off of the
// change of frame does not decide the in-plane branches of both integrals.
inline constexpr double kInPlaneTolerance = 2.220446049250313e-10;
// A corner of a quadrilateral farther than this fraction of its diagonal
// v2 - v0 from the panel's plane (element::nonPlanarity) makes a warped
// panel, not round-off.
inline constexpr double kNonPlanarTolerance = 1e-8;

// Longest physical line of a structure or mesh file that is read; only a
// file that is not text at all (such as /dev/zero) reaches it.
inline constexpr std::size_t kMaxLineLength = std::size_t(1) << 20;

// Gauss points per panel of every collocation object of the formulation and
// the preconditioner.
inline constexpr int kNumGaussPoint = 24;

}  // namespace rezu

#endif
