// Closed-form inductances of straight conductors (SI units), for checking
// whole runs against physics:
//   bar:      L = (mu0 l / 2pi) [ln(2l/(w+t)) + 1/2 + 0.2235 (w+t)/l], l >> w, t;
//   filaments parallel at distance d, spans [a1, b1] and [a2, b2] on a common
//             axis: M = (mu0/4pi) [F(b1-a2) - F(a1-a2) - F(b1-b2) + F(a1-b2)],
//             F(x) = x asinh(x/d) - sqrt(x^2 + d^2) (F'' = 1/sqrt(x^2 + d^2)).
//   Greenhouse sum of a path of straight bars: every bar's self-inductance
//   plus, for every ordered pair of parallel bars, their centre lines'
//   mutual inductance, negative for opposite currents; perpendicular pairs
//   add nothing.
#ifndef OMBRIX_TESTS_COMMON_INDUCTANCE_H
#define OMBRIX_TESTS_COMMON_INDUCTANCE_H

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "inc/constants.h"
#include "inc/vector3D.h"

namespace testutil {

using rezu::kMu0;
using rezu::kPi;

// Inductance of an impedance z at frequency f: Im z / (2 pi f).
inline double inductance(std::complex<double> z, double f) { return z.imag() / (2 * kPi * f); }

// Partial self-inductance of a straight bar, valid for l >> w, t (SI units).
inline double barInductance(double l, double w, double t) {
  return kMu0 * l / (2 * kPi) *
         (std::log(2 * l / (w + t)) + 0.5 + 0.2235 * (w + t) / l);
}

inline double parallelFilamentMutual(double a1, double b1, double a2, double b2, double d) {
  auto F = [d](double x) { return x * std::asinh(x / d) - std::sqrt(x * x + d * d); };
  return kMu0 / (4 * kPi) * (F(b1 - a2) - F(a1 - a2) - F(b1 - b2) + F(a1 - b2));
}

struct StraightBar {
  rezu::vector3D<double> start, end;  // centre line, in the current's direction
};

// Bars of width w and thickness t; lengths in metres.
inline double greenhouseInductance(std::vector<StraightBar> const& bars, double w, double t) {
  using V = rezu::vector3D<double>;
  double sum = 0.0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    V u = bars[i].end - bars[i].start;
    double li = u.length();
    u /= li;
    sum += barInductance(li, w, t);
    for (std::size_t j = 0; j < bars.size(); ++j) {
      if (j == i) continue;
      V v = bars[j].end - bars[j].start;
      double cosine = (u * v) / v.length();
      if (std::fabs(cosine) < 1e-9) continue;
      if (std::fabs(std::fabs(cosine) - 1.0) > 1e-9)
        throw std::invalid_argument("bars neither parallel nor perpendicular");
      double a2 = (bars[j].start - bars[i].start) * u, b2 = (bars[j].end - bars[i].start) * u;
      V offset = (bars[j].start - bars[i].start) - a2 * u;
      double m = parallelFilamentMutual(0.0, li, std::fmin(a2, b2), std::fmax(a2, b2),
                                        offset.length());
      sum += cosine > 0 ? m : -m;
    }
  }
  return sum;
}

}  // namespace testutil

#endif
