// Panel integrals of e^(ikr)/r against the 1/r closed forms (k -> 0), small-k
// expansions and the brute-force reference (tests/engine/panelReference.h).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "inc/calcpForEikrOverR.h"
#include "inc/calcpForOneOverR.h"
#include "inc/constants.h"
#include "inc/element.h"
#include "tests/common/testUtil.h"
#include "tests/engine/panelReference.h"

using rezu::element;
using V = rezu::vector3D<double>;
using C = std::complex<double>;
using VC = rezu::vector3D<C>;
using panelref::at;
using panelref::makePanel;
using panelref::relErr;
using panelref::transform;
using panelref::unitSquare;
using panelref::toC;

namespace {

using rezu::kPiFull;

// Results of one evaluation: S is the single layer, D the double layer and g the gradient of S at
// the evaluation point.
struct Out {
  C S, D;
  VC g;
};

// Reuses the caller's calculator, so a test can look at the state left by the call or check that
// it does not leak into the next one.
template <class T>
Out calc(rezu::CalcpForEikrOverR<T, element>& c, element const& e, V const& p) {
  Out o;
  c(e, p, o.S, o.D, o.g);
  return o;
}

// Builds a new calculator for each call, with all three outputs on and in-plane points taken from
// the side opposite to the normal.
template <class T>
Out calc(element const& e, V const& p, T k, std::size_t n = 24) {
  rezu::CalcpForEikrOverR<T, element> c(k, rezu::NEGATIVE_DIRECTION, true, true, true, n);
  return calc(c, e, p);
}

struct NamedPanel {
  std::string name;
  element panel;
};

// The last panel has a reflex angle at vertex 1, so the signed contributions of its edges do not
// all have the same sign for points inside. The moved panels check that nothing depends on the
// panel lying in a coordinate plane.
std::vector<NamedPanel> testPanels() {
  return {
      {"unit square", unitSquare()},
      {"moved triangle", makePanel({{0, 0, 0}, {1.2, 0.1, 0}, {0.3, 0.8, 0}}, true)},
      {"moved quad", makePanel({{0, 0, 0}, {2, 0.2, 0}, {1.7, 1.3, 0}, {0.1, 0.9, 0}}, true)},
      {"reflex quad", makePanel({{0, 0, 0}, {0.3, 0.7, 0}, {1, 1, 0}, {0, 1, 0}}, true)},
  };
}

struct OffPoint {
  std::string name;
  double a, b, h;
};

// No entry has h = 0, because the double layer jumps across the panel and the reference would have
// no single value to compare with. The entries at 1e-4 on either side test the nearly singular
// case.
const std::vector<OffPoint> kOffPlane = {
    {"far", 3.0, -4.0, 6.0},         {"near", 0.2, -0.1, 0.3},
    {"near below", 0.3, 0.25, -0.2}, {"just above", 0.1, 0.15, 1e-4},
    {"just below", -0.1, 0.05, -1e-4}, {"beside", 1.3, 0.4, 0.05},
};

}  // namespace

// The rule lives on (0, 1), where the integral of t^d is 1 / (d + 1). With n points it must be
// exact up to degree 2n - 1.
TEST(GaussQuadrature, ExactToDegreeTwoNMinusOne) {
  for (std::size_t n : {2, 5, 8, 12, 24}) {
    SCOPED_TRACE(n);
    std::vector<double> w(n), x(n);
    rezu::CalcpForEikrOverR<double, element>::gaussQuadrature(n, w, x);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      sum += w[i];
      EXPECT_GT(x[i], 0.0);
      EXPECT_LT(x[i], 1.0);
      if (i > 0) {
        EXPECT_GT(x[i], x[i - 1]);
      }
      // The points ascend and lie symmetrically about 0.5, so the i-th from each end add up to 1.
      EXPECT_NEAR(x[i] + x[n - 1 - i], 1.0, 1e-15);
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
    for (std::size_t d = 0; d <= 2 * n; ++d) {
      double q = 0.0;
      for (std::size_t i = 0; i < n; ++i) q += w[i] * std::pow(x[i], static_cast<double>(d));
      double exact = 1.0 / static_cast<double>(d + 1);
      if (d <= 2 * n - 1) {
        EXPECT_NEAR(q, exact, 1e-14) << "degree " << d;
      } else if (n == 2) {
        // The first degree that is missed is checked for n = 2 alone: the error for t^4 is 1/180,
        // about 5.6e-3. For n = 5 the error at degree 10 is already near 1.4e-6, far below this
        // bound.
        EXPECT_GT(std::fabs(q - exact), 1e-3) << "degree " << d;
      }
    }
  }
}

TEST(GaussQuadrature, OddCountsAreRaisedAndRulesAreShared) {
  rezu::CalcpForEikrOverR<double, element> a(1.0, rezu::NEGATIVE_DIRECTION, true, false, false, 7);
  rezu::CalcpForEikrOverR<C, element> b(C(1, 1), rezu::NEGATIVE_DIRECTION, false, true, false, 8);
  rezu::CalcpForEikrOverR<double, element> one(1.0, rezu::NEGATIVE_DIRECTION, true, false, false, 1);
  EXPECT_EQ(a.numGaussPoint(), 8u);
  // Comparing addresses, not values, across the real and the complex instance shows that the two
  // template instances share one table.
  EXPECT_EQ(one.numGaussPoint(), 2u);
  // Built once per size for the whole process.
  EXPECT_EQ(&a.gaussWeights(), &b.gaussWeights());
  // A rule computed afresh must equal the shared one bit for bit.
  std::vector<double> w(8), x(8);
  rezu::CalcpForEikrOverR<C, element>::gaussQuadrature(8, w, x);
  EXPECT_EQ(w, a.gaussWeights());
  EXPECT_EQ(x, a.gaussPoints());
  rezu::CalcpForEikrOverR<double, element> none(1.0, rezu::NEGATIVE_DIRECTION, false, false,
                                                false, 24);
  EXPECT_TRUE(none.isSkipped());
}

// The integral of e^(ikr) from zeta to zeta + d is (e1 - e0) / ik. For small |ik| d that
// difference cancels, about three digits at 0.001, so a series is needed there. The two ways must
// agree where one takes over from the other.
TEST(CalcpForEikrOverR, InnerIntegralBranchesAgreeAtTheSwitch) {
  using Calcp = rezu::CalcpForEikrOverR<C, element>;
  // Reference: e^(ik zeta) * d * sum of t^n / (n+1)!, t = ikd.
  auto reference = [](C ik, double zeta, double d) {
    // The term starts at 1/1!, and the factor t / (n + 2) turns it into t/2!, then t^2/3!, and so
    // on. The largest |t| used here is 0.2, so 30 terms are ample.
    C t = ik * d, term(1.0), sum(0.0);
    for (int n = 0; n < 30; ++n) {
      sum += term;
      term *= t / static_cast<double>(n + 2);
    }
    return std::exp(ik * zeta) * d * sum;
  };
  double const zeta = 0.37;
  // The first direction is a real wavenumber, the second grows with distance and the third decays.
  for (C dir : {C(0, 1), C(0.6, 0.8), C(-0.3, 0.2)}) {
    dir /= std::abs(dir);
    for (double f : {1.0 - 1e-6, 1.0 + 1e-6, 0.5, 3.0, 200.0}) {
      double d = 0.25;
      // This makes |ik| d equal to 0.001 f, so the first two factors fall just below and just
      // above 0.001.
      C ik = dir * (0.001 * f / d);
      C e0 = std::exp(ik * zeta), e1 = std::exp(ik * (zeta + d));
      C v = Calcp::compSingleLayerInnerIntegral(e0, e1, ik, d);
      EXPECT_LT(std::abs(v - reference(ik, zeta, d)) / std::abs(v), 2e-12) << f << " " << dir;
    }
  }
  // At ik = 0 the quotient would be 0/0; the result has to be the length d.
  EXPECT_EQ(Calcp::compSingleLayerInnerIntegral(C(1), C(1), C(0), 0.75), C(0.75));
}

TEST(CalcpForEikrOverR, ZeroWavenumberGivesTheOneOverRIntegrals) {
  rezu::CalcpForOneOverR<element> st(true, true, true, false);
  for (auto const& np : testPanels()) {
    element const& e = np.panel;
    std::vector<V> points = {at(e, 0.3, -0.2, 0.4), at(e, 2.0, 1.0, -0.1), at(e, 0.1, 0.1, 1e-3),
                             at(e, 0.2, -0.15, 0.0), e.centroid(), at(e, 1.6, 0.2, 0.0)};
    for (V const& p : points) {
      SCOPED_TRACE(np.name);
      double S, D;
      V gS, gD;
      st(e, p, S, D, gS, gD);
      // Besides exact zero, a tiny k is used to catch a division by k that loses digits.
      for (double k : {0.0, 1e-9}) {
        Out o = calc(e, p, k);
        // As k goes to 0 the imaginary part sin(kr)/r tends to k, which integrates to k times the
        // area.
        EXPECT_LT(relErr(o.S, C(S, k * e.area())), 1e-10) << o.S << " vs " << S;
        EXPECT_LT(relErr(o.D, D, 0.1), 1e-10) << o.D << " vs " << D;
        EXPECT_LT(relErr(o.g, toC(gS), 0.1), 1e-10) << o.g << " vs " << gS;
      }
    }
  }
  element sq = unitSquare();
  Out o = calc(sq, sq.centroid(), 0.0);
  EXPECT_NEAR(o.S.real(), 4.0 * std::log(1.0 + std::sqrt(2.0)), 1e-13);
  EXPECT_EQ(o.D, C(-2.0 * kPiFull, 0.0));
}

TEST(CalcpForEikrOverR, SmallRealWavenumberImaginaryPartIsKTimesArea) {
  // Im e^(ikr)/r = sin(kr)/r = k (1 - (kr)^2/6 + ...).
  double k = 1e-3;
  for (auto const& np : testPanels()) {
    element const& e = np.panel;
    for (V const& p : {e.centroid(), at(e, 0.5, 0.5, 0.5), at(e, 4.0, 0.0, 2.0)}) {
      Out o = calc(e, p, k);
      // This is an upper estimate of the distance from p to the panel. The first neglected term is
      // (kr)^2/6, and dividing by 5 leaves some slack: for kr = 0.005 the term is 4.2e-6 and the
      // bound 5e-6.
      double r = (p - e.centroid()).length() + e.boundingSphereRadius();
      EXPECT_NEAR(o.S.imag() / (k * e.area()), 1.0, k * k * r * r / 5.0) << np.name;
    }
  }
}

TEST(CalcpForEikrOverR, PositiveImaginaryWavenumberDecays) {
  element sq = unitSquare();
  V p(0.5, 0.5, 4.0);
  double prev = 1e300;
  for (double ki : {0.0, 0.5, 1.0, 2.0, 4.0}) {
    C k(1.5, ki);
    Out o = calc(sq, p, k);
    double dmin = 4.0;
    // No point of the square is closer to p than 4, so |S| is at most e^(-4 ki) * area / 4. That
    // is 0.25 for ki = 0 and about 0.0046 for ki = 1. The last factor allows for rounding.
    EXPECT_LT(std::abs(o.S), std::exp(-ki * dmin) * sq.area() / dmin * 1.0000001);
    EXPECT_LT(std::abs(o.S), prev);
    prev = std::abs(o.S);
    panelref::Result r = panelref::integrate(sq, p, k);
    EXPECT_LT(relErr(o.S, r.S, 0.0), 1e-10);
    EXPECT_LT(relErr(o.D, r.D, 0.0), 1e-10);
  }
}

TEST(CalcpForEikrOverR, MatchesReferenceOffThePlane) {
  // The third wavenumber has a negative imaginary part, so its integrand grows with distance
  // instead of decaying.
  for (C k : {C(2.0, 0.0), C(1.5, 0.7), C(0.3, -2.0)}) {
    for (auto const& np : testPanels()) {
      for (auto const& pt : kOffPlane) {
        SCOPED_TRACE(np.name + ", " + pt.name);
        V p = at(np.panel, pt.a, pt.b, pt.h);
        Out o = calc(np.panel, p, k);
        panelref::Result r = panelref::integrate(np.panel, p, k);
        EXPECT_LT(relErr(o.S, r.S, 0.1), 1e-10) << k << ": " << o.S << " vs " << r.S;
        EXPECT_LT(relErr(o.D, r.D, 0.1), 1e-10) << k << ": " << o.D << " vs " << r.D;
        EXPECT_LT(relErr(o.g, r.gradS, 0.1), 1e-10) << k << ": " << o.g << " vs " << r.gradS;
      }
    }
  }
  // The real instance against the complex one.
  element sq = unitSquare();
  Out a = calc(sq, V(0.2, 0.9, -0.3), 2.0), b = calc(sq, V(0.2, 0.9, -0.3), C(2.0, 0.0));
  EXPECT_LT(relErr(a.S, b.S), 1e-15);
  EXPECT_LT(relErr(a.g, b.g), 1e-15);
}

TEST(CalcpForEikrOverR, UnitSquareMirrorPointsAtKTwo) {
  element sq = unitSquare();
  Out up = calc(sq, V(0.3, 0.6, 0.2), 2.0);
  Out dn = calc(sq, V(0.3, 0.6, -0.2), 2.0);
  EXPECT_LT(std::abs(up.S - C(1.5057, 1.6817)), 1e-4);
  EXPECT_LT(std::abs(up.D - C(-4.702, -0.4813)), 1e-3);
  EXPECT_LT(std::abs(up.g.x - C(1.3794, 0.4489)), 1e-4);
  EXPECT_LT(std::abs(up.g.y - C(-0.6507, -0.2245)), 1e-4);
  EXPECT_LT(std::abs(up.g.z - C(-4.702, -0.4813)), 1e-3);
  EXPECT_LT(std::abs(dn.S - up.S), 1e-14);
  EXPECT_LT(std::abs(dn.D + up.D), 1e-14);
  EXPECT_LT(std::abs(dn.g.x - up.g.x), 1e-14);
  EXPECT_LT(std::abs(dn.g.y - up.g.y), 1e-14);
  EXPECT_LT(std::abs(dn.g.z + up.g.z), 1e-14);
}

TEST(CalcpForEikrOverR, InPlaneDoubleLayerIsSnapped) {
  element sq = unitSquare();
  rezu::CalcpForEikrOverR<double, element> c(2.0, rezu::NEGATIVE_DIRECTION, true, true, true, 24);
  // Captured to prove that none of the five in-plane points makes the calculator print a warning.
  testing::internal::CaptureStdout();
  Out centre = calc(c, sq, sq.centroid());
  Out inside = calc(c, sq, V(0.2, 0.7, 0.0));
  Out outside = calc(c, sq, V(1.4, 0.3, 0.0));
  Out edge = calc(c, sq, V(0.5, 0.0, 0.0));
  Out corner = calc(c, sq, V(1.0, 1.0, 0.0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Exact equality is intended: in-plane values are set to -2 pi inside, 0 outside and -pi on an
  // edge, leaving no quadrature error. The corner value, a quarter of -2 pi, is compared with a
  // tolerance instead.
  EXPECT_EQ(centre.D, C(-2.0 * kPiFull, 0.0));
  EXPECT_EQ(inside.D, C(-2.0 * kPiFull, 0.0));
  EXPECT_EQ(outside.D, C(0.0, 0.0));
  EXPECT_EQ(edge.D, C(-kPiFull, 0.0));
  // The limit at a corner from the side opposite to the normal.
  EXPECT_NEAR(corner.D.real(), -0.5 * kPiFull, 1e-9);
  // The flag describes the latest call, which was the corner.
  EXPECT_TRUE(c.onEdge());
  // The single layer is continuous across the plane.
  EXPECT_LT(relErr(centre.S, calc(sq, sq.centroid() + 1e-9 * sq.normal(), 2.0).S), 1e-8);
}

TEST(CalcpForEikrOverR, EdgeFlagDoesNotOutliveItsCall) {
  element sq = unitSquare();
  // A needle triangle: the rule is cut towards the long edges, so the
  // in-plane double layer at its centroid needs no correction (no warning).
  element needle = makePanel({{0, 0, 0}, {1, 0, 0}, {0.5, 1e-3, 0}}, false);
  rezu::CalcpForEikrOverR<double, element> c(0.5, rezu::NEGATIVE_DIRECTION, true, true, true, 24);
  testing::internal::CaptureStdout();
  // Sets the edge flag first, so that the needle calls below would go wrong if it survived. The
  // needle's centroid lies just 3.3e-4 above its long edge, and a stale flag could have it treated
  // as an edge point.
  Out corner = calc(c, sq, V(0.0, 1.0, 0.0));
  EXPECT_TRUE(c.onEdge());
  Out o = calc(c, needle, needle.centroid());
  EXPECT_FALSE(c.onEdge());
  // This point is outside the long edge by no more than the needle's height, and must still give
  // exactly 0.
  Out beside = calc(c, needle, V(0.5, -1e-3, 0.0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // On an edge line a value far from pi stays as it is: the corner keeps
  // its quarter of the solid angle.
  EXPECT_NEAR(corner.D.real(), -0.5 * kPiFull, 1e-9);
  EXPECT_EQ(o.D, C(-2.0 * kPiFull, 0.0));
  EXPECT_EQ(beside.D, C(0.0, 0.0));
  panelref::Result r = panelref::integrate(needle, needle.centroid(), 0.5);
  EXPECT_LT(relErr(o.S, r.S), 1e-10);
}

TEST(CalcpForEikrOverR, FiniteAtVerticesAndOnEdgeLines) {
  for (auto const& np : testPanels()) {
    element const& e = np.panel;
    std::size_t n = e.shape();
    for (std::size_t k = 0; k < n; ++k) {
      auto const points = panelref::pointsNearCorner(e, k);
      for (auto const& pp : points) {
        SCOPED_TRACE(np.name + ", " + pp.first + " " + std::to_string(k));
        C k2(2.0, 0.5);
        Out o = calc(e, pp.second, k2);
        for (C x : {o.S, o.D, o.g.x, o.g.y, o.g.z}) {
          EXPECT_TRUE(std::isfinite(x.real()) && std::isfinite(x.imag()));
        }
        panelref::Result r = panelref::integrate(e, pp.second, k2);
        EXPECT_LT(relErr(o.S, r.S), 1e-9) << o.S << " vs " << r.S;
        // The double layer and the gradient are compared for points off the plane alone. In the
        // plane D jumps and the gradient can be singular at the edges, so there these two are just
        // required to be finite.
        if (pp.first.compare(0, 5, "above") == 0 || pp.first.compare(0, 5, "below") == 0) {
          EXPECT_LT(relErr(o.D, r.D, 0.1), 1e-9) << o.D << " vs " << r.D;
          EXPECT_LT(relErr(o.g, r.gradS, 0.1), 1e-9) << o.g << " vs " << r.gradS;
        }
      }
    }
  }
}

TEST(CalcpForEikrOverR, FlagsAndDirection) {
  element sq = unitSquare();
  V p(0.2, 0.3, 0.4);
  Out full = calc(sq, p, 1.0);
  rezu::CalcpForEikrOverR<double, element> sl(1.0, rezu::NEGATIVE_DIRECTION, true, false, false, 24);
  Out o;
  // Marker values show which outputs are written when their flags are off: D is overwritten with
  // zero, while g keeps its 7.
  o.D = C(5, 5);
  o.g = VC(C(7), C(7), C(7));
  sl(sq, p, o.S, o.D, o.g);
  // Exact equality shows that the single layer does not depend on which other outputs are
  // requested.
  EXPECT_EQ(o.S, full.S);
  EXPECT_EQ(o.D, C(0.0, 0.0));  // written as -0 without the double-layer flag
  EXPECT_EQ(o.g.x, C(7));
  // Only the single layer: an in-plane point needs no direction.
  auto bad = static_cast<rezu::CalcpEvalPntDirection>(0);
  rezu::CalcpForEikrOverR<double, element> slBad(1.0, bad, true, false, false, 24);
  sl(sq, sq.centroid(), o.S, o.D, o.g);
  C ref = o.S;
  slBad(sq, sq.centroid(), o.S, o.D, o.g);
  EXPECT_EQ(o.S, ref);
  // With the double layer it does.
  testutil::RunResult rr = testutil::runInChild([&] {
    // The illegal direction matters once the double layer is wanted, and then the process exits,
    // so this runs in a child.
    rezu::CalcpForEikrOverR<double, element> dl(1.0, bad, false, true, false, 24);
    Out x;
    dl(sq, sq.centroid(), x.S, x.D, x.g);
  });
  EXPECT_EQ(rr.exitCode, 1);
  EXPECT_EQ(rr.out,
            "\n\t Error in surfCalcp : setupPanelLocalCoordSystem\n\t illegal evalPointDirection\n"
            "\t Exit ... \n");
  // The direction +1 takes in-plane points from the normal's side.
  rezu::CalcpForEikrOverR<double, element> pos(1.0, rezu::POSITIVE_DIRECTION, true, true, true, 24);
  // Seen from the normal's side, the same in-plane point gives +2 pi instead of -2 pi.
  Out plus = calc(pos, sq, sq.centroid());
  EXPECT_EQ(plus.D, C(2.0 * kPiFull, 0.0));
  EXPECT_EQ(pos.direction(), rezu::POSITIVE_DIRECTION);
}

// At k = 0 the double layer is a signed solid angle. Over a closed surface with outward normals it
// sums to -4 pi for a point inside and to 0 for one outside, whatever the point's position.
TEST(CalcpForEikrOverR, ClosedCubeAtZeroWavenumber) {
  std::vector<std::vector<V>> faces = {
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
  V centre(0.5, 0.5, 0.5);
  rezu::CalcpForEikrOverR<double, element> c(0.0, rezu::NEGATIVE_DIRECTION, false, true, false, 24);
  C in(0.0), out(0.0);
  for (auto f : faces) {
    element e(f, 0, 0, 1);
    // Swapping vertices 1 and 3 reverses the winding and so the normal, while the outline stays
    // the same. A face left pointing inwards would enter the sums with the wrong sign.
    if (e.normal() * (e.centroid() - centre) < 0.0) {
      std::swap(f[1], f[3]);
      e = element(f, 0, 0, 1);
    }
    ASSERT_GT(e.normal() * (e.centroid() - centre), 0.0);
    in += calc(c, e, V(0.3, 0.6, 0.45)).D;
    out += calc(c, e, V(1.7, 0.2, 0.5)).D;
  }
  EXPECT_NEAR(in.real(), -4.0 * kPiFull, 1e-10);
  EXPECT_NEAR(out.real(), 0.0, 1e-10);
}
