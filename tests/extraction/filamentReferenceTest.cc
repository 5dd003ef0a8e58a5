// The volume-filament reference solver of tests/common: its cross-section
// integrals and partial inductances against brute-force quadrature, its
// impedances against closed forms at low frequency, refinement, skin-effect
// physics, the exact round wire, reciprocity and the shorted-bar reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "inc/constants.h"
#include "tests/common/filamentReference.h"
#include "tests/common/inductance.h"
#include "tests/engine/panelReference.h"

namespace {

using C = std::complex<double>;
using testutil::Dense;
using testutil::FilamentBar;
using testutil::FilamentBox;
using testutil::kCopperConductivity;
using testutil::inductance;
using testutil::kFarFilamentRatio;

constexpr double kUm = 1e-6;

// Nodes u and weights w T(u) of Int g(u) T(u) du, T(u) the length of
// [a0, a1] within [b0, b1] + u (so that Int_a Int_b g(x - x') = Int g(u) T(u)):
// Gauss-Legendre pieces split at the kinks of T and graded geometrically
// towards u = 0, where the kernels are singular.
std::vector<std::pair<double, double>> tentRule(double a0, double a1, double b0, double b1) {
  std::vector<double> cut = {a0 - b1, a0 - b0, a1 - b1, a1 - b0};
  double const lo = std::min(cut[0], cut[2]), hi = std::max(cut[1], cut[3]);
  if (lo < 0 && hi > 0) cut.push_back(0.0);
  std::vector<double> graded;
  for (double const d : {lo, hi})
    for (double e = 0.2 * d; std::fabs(e) > 1e-13 * (hi - lo); e *= 0.2)
      if (e > lo && e < hi) graded.push_back(e);
  cut.insert(cut.end(), graded.begin(), graded.end());
  std::sort(cut.begin(), cut.end());
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());

  std::vector<double> gx, gw;
  panelref::gaussRule(12, gx, gw);
  auto tent = [&](double u) { return std::max(0.0, std::min(a1, b1 + u) - std::max(a0, b0 + u)); };
  std::vector<std::pair<double, double>> rule;
  for (std::size_t i = 0; i + 1 < cut.size(); ++i) {
    double const m = (cut[i] + cut[i + 1]) / 2, h = (cut[i + 1] - cut[i]) / 2;
    for (std::size_t g = 0; g < gx.size(); ++g) {
      double const u = m + h * gx[g];
      rule.emplace_back(u, h * gw[g] * tent(u));
    }
  }
  return rule;
}

// Int_A Int_B g(x - x', z - z') dA dA' by the tensor product of tent rules.
double bruteCrossSection(FilamentBox const& a, FilamentBox const& b,
                         std::function<double(double, double)> const& g) {
  auto const rx = tentRule(a.x0, a.x1, b.x0, b.x1), rz = tentRule(a.z0, a.z1, b.z0, b.z1);
  double sum = 0.0;
  for (auto const& x : rx)
    for (auto const& z : rz) sum += x.second * z.second * g(x.first, z.first);
  return sum;
}

// L_kl straight from the definition: the line-current mutual of the spans
// averaged over both cross-sections.
double bruteInductance(FilamentBox const& a, FilamentBox const& b) {
  double const aa = (a.x1 - a.x0) * (a.z1 - a.z0) * (b.x1 - b.x0) * (b.z1 - b.z0);
  return bruteCrossSection(a, b, [&](double u, double v) {
           return testutil::parallelFilamentMutual(a.y0, a.y1, b.y0, b.y1, std::hypot(u, v));
         }) /
         aa;
}

// A filament w x t (um) with its lower corner at (x, z), span [y0, y1] (um).
FilamentBox box(double x, double z, double w, double t, double y0 = 0, double y1 = 1000) {
  return {x * kUm, (x + w) * kUm, z * kUm, (z + t) * kUm, y0 * kUm, y1 * kUm};
}

// A copper bar of the same kind.
FilamentBar bar(double x, double w = 10, double t = 2, double l = 1000, bool grounded = false) {
  return {box(x, 0, w, t, 0, l), kCopperConductivity, grounded};
}

// J_n(z) by its power series (|z| below 10 here).
C besselJ(int n, C z) {
  C term = std::pow(z / 2.0, n);
  for (int k = 1; k <= n; ++k) term /= double(k);
  C sum = term;
  for (int m = 1; m < 200 && std::abs(term) > 1e-18 * std::abs(sum); ++m) {
    term *= -(z * z / 4.0) / double(m * (m + n));
    sum += term;
  }
  return sum;
}

struct PairCase {
  std::string name;
  FilamentBox a, b;
};

}  // namespace

// Identical, overlapping, edge- and corner-sharing, separated and unequal
// rectangles, up to the distance from which the Taylor mean takes over.
TEST(FilamentReference, CrossSectionIntegralsMatchQuadrature) {
  double const far = kFarFilamentRatio;
  std::vector<PairCase> const cases = {
      {"identical", box(0, 0, 1, 0.5), box(0, 0, 1, 0.5)},
      {"overlapping", box(0, 0, 1, 0.5), box(0.3, 0.2, 0.6, 0.7)},
      {"shared edge", box(0, 0, 1, 0.5), box(1, 0, 0.2, 0.5)},
      {"shared corner", box(0, 0, 1, 0.5), box(1, 0.5, 0.3, 0.1)},
      {"small beside large", box(0, 0, 0.05, 0.02), box(0.05, -0.3, 1, 0.4)},
      {"diagonal, apart", box(0, 0, 1, 0.5), box(2.5, 1.5, 0.7, 0.3)},
      {"at the far ratio", box(0, 0, 1, 0.5), box(far, 0, 1, 0.5)},
  };
  for (PairCase const& c : cases) {
    double const logRef = bruteCrossSection(c.a, c.b, [](double u, double v) {
      return std::log(std::hypot(u, v));
    });
    double const distRef = bruteCrossSection(c.a, c.b, [](double u, double v) {
      return std::hypot(u, v);
    });
    EXPECT_NEAR(testutil::crossSectionLogIntegral(c.a, c.b), logRef, 1e-11 * std::fabs(logRef))
        << c.name;
    EXPECT_NEAR(testutil::crossSectionDistanceIntegral(c.a, c.b), distRef, 1e-11 * distRef)
        << c.name;
    // Both kernels are symmetric in the two rectangles.
    EXPECT_NEAR(testutil::crossSectionLogIntegral(c.b, c.a), logRef, 1e-11 * std::fabs(logRef))
        << c.name;
  }
}

// Self terms, neighbours, both sides of the near/far switch, far pairs,
// and spans that differ (shared end, nested, disjoint).
TEST(FilamentReference, PartialInductanceMatchesQuadrature) {
  double const far = kFarFilamentRatio;
  std::vector<PairCase> const cases = {
      {"self", box(0, 0, 0.6, 0.25), box(0, 0, 0.6, 0.25)},
      {"self, edge sliver", box(0, 0, 0.02, 0.01), box(0, 0, 0.02, 0.01)},
      {"shared edge", box(0, 0, 0.6, 0.25), box(0.6, 0, 0.2, 0.25)},
      {"diagonal", box(0, 0, 0.6, 0.25), box(1.1, 0.4, 0.9, 0.1)},
      {"just near", box(0, 0, 1, 0.5), box(0.98 * far, 0, 1, 0.5)},
      {"just far", box(0, 0, 1, 0.5), box(1.02 * far, 0, 1, 0.5)},
      {"just far, squares", box(0, 0, 1, 1), box(1.01 * far, 0, 1, 1)},
      {"just far, diagonal", box(0, 0, 1, 1), box(0.72 * far, 0.72 * far, 1, 1)},
      {"just far, across", box(0, 0, 1, 0.1), box(0, 1.01 * far, 1, 0.1)},
      {"far, diagonal", box(0, 0, 1, 0.5), box(30, 12, 0.4, 0.3)},
      {"bars apart", box(0, 0, 10, 2), box(200, 0, 10, 2)},
      {"shared start", box(0, 0, 0.6, 0.25, 0, 100), box(0.6, 0, 0.6, 0.25)},
      {"nested spans", box(0, 0, 0.6, 0.25, 200, 800), box(0.3, 0.25, 0.6, 0.25)},
      {"disjoint spans", box(0, 0, 0.6, 0.25, 0, 400), box(0, 0.25, 0.6, 0.25, 500, 1000)},
      {"far, disjoint spans", box(0, 0, 0.6, 0.25, 0, 400), box(20, 0, 0.6, 0.25, 400, 900)},
      {"far, ends as far as the axes", box(0, 0, 1, 0.5), box(1.02 * far, 0, 1, 0.5, 9, 1000)},
  };
  for (PairCase const& c : cases) {
    double const ref = bruteInductance(c.a, c.b);
    EXPECT_NEAR(testutil::filamentInductance(c.a, c.b), ref, 1e-8 * ref) << c.name;
    EXPECT_NEAR(testutil::filamentInductance(c.b, c.a), ref, 1e-8 * ref) << c.name;
  }
}

// Near filaments whose span ends are neither equal nor far apart are
// outside what the integration covers; far ones are fine.
TEST(FilamentReference, NearlyCoincidingSpanEndsAreRefused) {
  EXPECT_THROW(testutil::filamentInductance(box(0, 0, 1, 1, 0, 1000), box(1, 0, 1, 1, 2, 1000)),
               std::invalid_argument);
  FilamentBox const a = box(0, 0, 1, 1, 0, 1000), b = box(12, 0, 1, 1, 2, 1000);
  double const ref = bruteInductance(a, b);
  EXPECT_NEAR(testutil::filamentInductance(a, b), ref, 1e-8 * ref);
}

TEST(FilamentReference, BadArgumentsAreRefused) {
  EXPECT_THROW(testutil::filamentImpedance({bar(0)}, 1e9, 0, 4), std::invalid_argument);
  EXPECT_THROW(testutil::filamentImpedance({bar(0)}, -1.0, 4, 2), std::invalid_argument);
  EXPECT_THROW(testutil::filamentImpedance({bar(0, 10, 2, 1000, true)}, 1e9, 4, 2),
               std::invalid_argument);
  EXPECT_THROW(testutil::filamentImpedance({bar(0), bar(20, 10, 0)}, 1e9, 4, 2),
               std::invalid_argument);
  FilamentBar insulator = bar(0);
  insulator.sigma = 0.0;
  EXPECT_THROW(testutil::filamentImpedance({insulator}, 1e9, 4, 2), std::invalid_argument);
}

// At DC the current is uniform: R = l / (sigma w t) exactly, and the
// inductance is the bar's own partial inductance whatever the cut, close to
// the long-bar closed form; distant bars couple like their centre lines
// (the spread of the cross-sections adds some 2e-4).
TEST(FilamentReference, LowFrequencyAgainstClosedForms) {
  double const f = 1e3;  // skin depth 2 mm
  double const rdc = 1000 * kUm / (kCopperConductivity * 10 * kUm * 2 * kUm);
  EXPECT_NEAR(testutil::filamentImpedance({bar(0)}, 0.0, 16, 8)[0][0].real(), rdc, 1e-12 * rdc);
  double const l = testutil::barInductance(1000 * kUm, 10 * kUm, 2 * kUm);
  double const coarse = inductance(testutil::filamentImpedance({bar(0)}, f, 2, 1)[0][0], f);
  for (auto const& n : std::vector<std::pair<int, int>>{{1, 1}, {16, 8}, {24, 12}}) {
    C const z = testutil::filamentImpedance({bar(0)}, f, n.first, n.second)[0][0];
    EXPECT_NEAR(z.real(), rdc, 1e-9 * rdc) << n.first << " x " << n.second;
    EXPECT_NEAR(inductance(z, f), coarse, 1e-8 * coarse) << n.first << " x " << n.second;
  }
  EXPECT_NEAR(coarse, l, 1e-3 * l);

  struct Span {
    double d, y0, l;  // centre distance, start and length of the second bar (um)
  };
  for (Span const& s : {Span{200, 0, 1000}, Span{150, 0, 100}, Span{300, 400, 300}}) {
    Dense const z = testutil::filamentImpedance(
        {bar(0), {box(s.d, 0, 10, 2, s.y0, s.y0 + s.l), kCopperConductivity, false}}, f, 4, 2);
    double const m = testutil::parallelFilamentMutual(0, 1000 * kUm, s.y0 * kUm,
                                                      (s.y0 + s.l) * kUm, s.d * kUm);
    EXPECT_NEAR(inductance(z[0][1], f), m, 5e-4 * m) << s.d;
    EXPECT_NEAR(z[0][1].real(), 0.0, 1e-9 * rdc) << s.d;
    EXPECT_NEAR(std::abs(z[0][1] - z[1][0]), 0.0, 1e-12 * std::abs(z[0][1])) << s.d;
  }
}

// Piecewise-constant currents converge as h^2 (h the cut of both axes):
// the two successive differences of R at 16 x 8, 24 x 12 and 32 x 16
// follow the ratio (1/24^2 - 1/32^2) / (1/16^2 - 1/24^2), and both
// Richardson limits agree; L changes little from the first to the second.
TEST(FilamentReference, ConvergesUnderRefinement) {
  double const f = 1e9;  // skin depth 2.09 um against 10 x 2 um
  std::vector<C> z;
  for (int n : {16, 24, 32}) z.push_back(testutil::filamentImpedance({bar(0)}, f, n, n / 2)[0][0]);
  double const ratio = (1.0 / 576 - 1.0 / 1024) / (1.0 / 256 - 1.0 / 576);
  auto limit = [](double a, double b, double na, double nb) {
    return b + (b - a) * na * na / (nb * nb - na * na);
  };
  double const r0 = z[0].real(), r1 = z[1].real(), r2 = z[2].real();
  EXPECT_NEAR((r2 - r1) / (r1 - r0), ratio, 0.05 * ratio);
  EXPECT_NEAR(limit(r0, r1, 16, 24), limit(r1, r2, 24, 32), 2e-5 * r2);
  double const l0 = inductance(z[0], f), l1 = inductance(z[1], f);
  EXPECT_NEAR(l0, l1, 1e-4 * l1);
  EXPECT_GT(r1, r0);
  EXPECT_GT(r2, r1);
}

// A 20 x 20 um bar at skin depths of 2.09 and 0.66 um: R grows nearly as
// sqrt(f) and lies above the perimeter estimate l / (sigma delta P), by the
// crowding of the surface current towards the corners (some 20 %); L falls
// from its DC value towards the external part.
TEST(FilamentReference, SkinEffect) {
  std::vector<FilamentBar> const thick = {bar(0, 20, 20)};
  double const rdc = testutil::filamentImpedance(thick, 0.0, 1, 1)[0][0].real();
  C const zdc = testutil::filamentImpedance(thick, 1e3, 24, 24)[0][0];
  C const z1 = testutil::filamentImpedance(thick, 1e9, 24, 24)[0][0];
  C const z2 = testutil::filamentImpedance(thick, 1e10, 24, 24)[0][0];
  EXPECT_GT(z1.real(), 2 * rdc);
  EXPECT_NEAR(z2.real() / z1.real(), std::sqrt(10.0), 0.1 * std::sqrt(10.0));
  double const delta = 1 / std::sqrt(rezu::kPi * 1e10 * rezu::kMu0 * kCopperConductivity);
  double const perimeter = 1000 * kUm / (kCopperConductivity * delta * 80 * kUm);
  EXPECT_GT(z2.real(), perimeter);
  EXPECT_LT(z2.real(), 1.3 * perimeter);
  EXPECT_LT(inductance(z1, 1e9), inductance(zdc, 1e3));
  EXPECT_LT(inductance(z2, 1e10), inductance(z1, 1e9));
}

// A round wire of radius 5 um built of 0.5 um square bars, all connected in
// parallel (the sum of all entries of Z^-1), against the exact internal
// impedance of a wire of the same cross-section area a^2 pi:
// Z = l k J0(ka) / (2 pi a sigma J1(ka)), k^2 = -j omega mu0 sigma; at
// a / delta = 2 and 4 (R/Rdc 1.27 and 2.35) the staircase boundary costs
// some 2e-3 of R.
TEST(FilamentReference, RoundWireAgainstBessel) {
  double const radius = 5, h = 0.5, l = 1000 * kUm;
  std::vector<FilamentBar> cells;
  for (double x = -radius + h / 2; x < radius; x += h)
    for (double z = -radius + h / 2; z < radius; z += h)
      if (x * x + z * z <= radius * radius)
        cells.push_back({box(x - h / 2, z - h / 2, h, h), kCopperConductivity, false});
  double const a = std::sqrt(cells.size() / rezu::kPi) * h * kUm;
  for (double f : {7e8, 3e9}) {
    Dense const z = testutil::filamentImpedance(cells, f, 1, 1);
    std::vector<C> const y = testutil::denseSolve(z, std::vector<C>(cells.size(), 1.0));
    C total = 0.0;
    for (C v : y) total += v;
    double const omega = 2 * rezu::kPi * f;
    C const k = std::sqrt(C(0.0, -omega * rezu::kMu0 * kCopperConductivity));
    C const exact = l * k / (2 * rezu::kPi * a * kCopperConductivity) * besselJ(0, k * a) /
                    besselJ(1, k * a);
    EXPECT_NEAR((1.0 / total).real(), exact.real(), 5e-3 * exact.real()) << f;
  }
}

// Whole matrices of parallel bars: reciprocal, mirror-symmetric, inner bars
// lossier than outer ones (proximity effect); and the figures of an
// independent filament computation at 1 GHz, within their rounding plus the
// refinement error of our 16 x 8 cut (1e-3 ohm on R, 1e-4 ohm on R01).
TEST(FilamentReference, ParallelBarsAgainstIndependentFigures) {
  double const f = 1e9, diagonal = 2e-3, offDiagonal = 6e-4;
  Dense const one = testutil::filamentImpedance({bar(0)}, f, 16, 8);
  EXPECT_NEAR(one[0][0].real(), 0.911, diagonal);

  Dense const two = testutil::filamentImpedance({bar(0), bar(20)}, f, 16, 8);
  EXPECT_NEAR(two[0][0].real(), 0.9318, diagonal);
  EXPECT_NEAR(two[0][1].real(), -0.0060, offDiagonal);
  EXPECT_NEAR(std::abs(two[0][0] - two[1][1]), 0.0, 1e-12 * std::abs(two[0][0]));

  std::vector<FilamentBar> eight;
  for (int i = 0; i < 8; ++i) eight.push_back(bar(20 * i));
  Dense const z = testutil::filamentImpedance(eight, f, 16, 8);
  EXPECT_NEAR(z[0][0].real(), 0.943, diagonal);
  EXPECT_NEAR(z[0][1].real(), 0.013, offDiagonal);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      EXPECT_NEAR(std::abs(z[i][j] - z[j][i]), 0.0, 1e-9 * std::abs(z[i][i])) << i << j;
      EXPECT_NEAR(std::abs(z[i][j] - z[7 - i][7 - j]), 0.0, 1e-9 * std::abs(z[i][i])) << i << j;
    }
  for (int i = 0; i < 3; ++i) EXPECT_LT(z[i][i].real(), z[i + 1][i + 1].real()) << i;
}

// A shorted neighbour (V = 0) is the two-port with its port closed:
// Z00 - Z01 Z10 / Z11; the induced current lowers L and raises R.
TEST(FilamentReference, GroundedBarIsTheShortedPort) {
  for (double f : {1e6, 1e9}) {
    Dense const z = testutil::filamentImpedance({bar(0), bar(20)}, f, 8, 4);
    C const shorted =
        testutil::filamentImpedance({bar(0), bar(20, 10, 2, 1000, true)}, f, 8, 4)[0][0];
    C const expected = z[0][0] - z[0][1] * z[1][0] / z[1][1];
    EXPECT_NEAR(std::abs(shorted - expected), 0.0, 1e-10 * std::abs(expected)) << f;
    EXPECT_LT(inductance(shorted, f), inductance(z[0][0], f)) << f;
    EXPECT_GT(shorted.real(), z[0][0].real()) << f;
  }
}
