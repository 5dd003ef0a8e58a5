// Closed-form 1/r panel integrals against closed forms and a brute-force
// reference (tests/engine/panelReference.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "inc/calcpForOneOverR.h"
#include "inc/constants.h"
#include "inc/element.h"
#include "tests/common/conductors.h"
#include "tests/engine/gridFixtures.h"
#include "tests/engine/panelReference.h"

using rezu::element;
using V = rezu::vector3D<double>;
using Calcp = rezu::CalcpForOneOverR<element>;
using panelref::at;
using panelref::makePanel;
using panelref::relErr;
using panelref::transform;
using panelref::unitSquare;
using panelref::toC;

namespace {

using rezu::kPiFull;

struct Out {
  double S = 0, D = 0;
  V gS, gD;
};

Out calc(Calcp& c, element const& e, V const& p) {
  Out o;
  c(e, p, o.S, o.D, o.gS, o.gD);
  return o;
}

Out calc(element const& e, V const& p) {
  Calcp c(true, true, true, true);
  return calc(c, e, p);
}

struct NamedPanel {
  std::string name;
  element panel;
};

std::vector<NamedPanel> testPanels() {
  return {
      {"unit square", unitSquare()},
      {"triangle", makePanel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false)},
      {"moved triangle", makePanel({{0, 0, 0}, {1.2, 0.1, 0}, {0.3, 0.8, 0}}, true)},
      {"moved quad", makePanel({{0, 0, 0}, {2, 0.2, 0}, {1.7, 1.3, 0}, {0.1, 0.9, 0}}, true)},
      {"thin quad", makePanel({{0, 0, 0}, {1, 0, 0}, {1, 0.05, 0}, {0, 0.05, 0}}, true)},
      // Reflex angle at vertex 1.
      {"reflex quad", makePanel({{0, 0, 0}, {0.3, 0.7, 0}, {1, 1, 0}, {0, 1, 0}}, true)},
  };
}

struct OffPoint {
  std::string name;
  double a, b, h;
};

const std::vector<OffPoint> kOffPlane = {
    {"far", 3.0, -4.0, 6.0},       {"far below", -2.0, 1.0, -5.0},
    {"near", 0.2, -0.1, 0.3},      {"near below", 0.3, 0.25, -0.2},
    {"just above", 0.1, 0.15, 1e-4}, {"just below", -0.1, 0.05, -1e-4},
    {"beside", 1.3, 0.4, 0.05},    {"beside below", -1.2, -0.9, -0.02},
};

}  // namespace

TEST(CalcpForOneOverR, UnitSquareCentroidClosedForms) {
  element sq = unitSquare();
  Out o = calc(sq, sq.centroid());
  EXPECT_NEAR(o.S, 4.0 * std::log(1.0 + std::sqrt(2.0)), 1e-13);
  EXPECT_NEAR(o.S, 3.5254943480782, 1e-12);
  EXPECT_DOUBLE_EQ(o.D, -2.0 * kPiFull);
  // Limit from the side opposite to the normal (0, 0, -1): dS/dn = +2*pi.
  EXPECT_NEAR(o.gS * sq.normal(), 2.0 * kPiFull, 1e-12);
  EXPECT_NEAR(o.gS.x, 0.0, 1e-12);
  EXPECT_NEAR(o.gS.y, 0.0, 1e-12);
  // Finite part of dD/dn at the centroid: minus the contour integral of
  // 1/R(theta) around the centroid, 8*sqrt(2) for the unit square.
  EXPECT_NEAR(o.gD * sq.normal(), -8.0 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(o.gD.x, 0.0, 1e-12);
  EXPECT_NEAR(o.gD.y, 0.0, 1e-12);
}

TEST(CalcpForOneOverR, UnitSquareBesideMirrorPoints) {
  element sq = unitSquare();
  Out up = calc(sq, V(2, 0.5, 0.3));
  Out dn = calc(sq, V(2, 0.5, -0.3));
  EXPECT_NEAR(up.S, 0.66341, 5e-6);
  EXPECT_NEAR(dn.S, up.S, 1e-14);
  // (0, 0, 0.3) lies on the side opposite to the normal.
  EXPECT_NEAR(up.D, -0.09695, 5e-6);
  EXPECT_NEAR(dn.D, -up.D, 1e-14);
  EXPECT_NEAR(up.gS.x, -0.435, 5e-4);
  EXPECT_NEAR(up.gS.y, 0.0, 1e-14);
  EXPECT_NEAR(up.gS.z, -0.0969, 5e-5);
  EXPECT_NEAR(dn.gS.x, up.gS.x, 1e-14);
  EXPECT_NEAR(dn.gS.z, -up.gS.z, 1e-14);
  panelref::Result r = panelref::integrate(sq, V(2, 0.5, 0.3));
  EXPECT_LT(relErr(up.S, r.S), 1e-12);
  EXPECT_LT(relErr(up.D, r.D, 1e-3), 1e-11);
}

TEST(CalcpForOneOverR, MatchesReferenceOffThePlane) {
  for (auto const& np : testPanels()) {
    for (auto const& pt : kOffPlane) {
      SCOPED_TRACE(np.name + ", " + pt.name);
      V p = at(np.panel, pt.a, pt.b, pt.h);
      Out o = calc(np.panel, p);
      panelref::Result r = panelref::integrate(np.panel, p);
      double s = np.panel.boundingSphereRadius();
      EXPECT_LT(relErr(o.S, r.S, s), 1e-10) << o.S << " vs " << r.S;
      EXPECT_LT(relErr(o.D, r.D, 0.1), 1e-10) << o.D << " vs " << r.D;
      EXPECT_LT(relErr(toC(o.gS), r.gradS, 0.1), 1e-10) << o.gS << " vs " << r.gradS;
      // Within 1e-4 of the plane the reference loses digits to the
      // cancellation of its 1/r^3 integrand.
      double tolD = std::fabs(pt.h) < 1e-3 ? 1e-8 : 1e-10;
      EXPECT_LT(relErr(toC(o.gD), r.gradD, 0.1 / s), tolD) << o.gD << " vs " << r.gradD;
    }
  }
}

TEST(CalcpForOneOverR, InPlanePoints) {
  for (auto const& np : testPanels()) {
    SCOPED_TRACE(np.name);
    element const& e = np.panel;
    // Inside but off the centroid: D = -2*pi, S against the reference.
    V in = 0.5 * e.centroid() + 0.5 * (0.5 * (e.vertex(0) + e.vertex(1)));
    Out o = calc(e, in);
    EXPECT_DOUBLE_EQ(o.D, -2.0 * kPiFull);
    EXPECT_LT(relErr(o.S, panelref::integrate(e, in).S), 1e-10);
    EXPECT_NEAR(o.gS * e.normal(), 2.0 * kPiFull, 1e-9);
    // Outside in the plane: D = 0.
    V out = e.vertex(1) + 0.7 * (e.vertex(1) - e.centroid());
    o = calc(e, out);
    EXPECT_NEAR(o.D, 0.0, 1e-12);
    EXPECT_LT(relErr(o.S, panelref::integrate(e, out).S), 1e-10);
  }
}

TEST(CalcpForOneOverR, ReflexQuadrilateralKeepsTheSignOfTheDoubleLayer) {
  std::vector<V> v = {{0, 0, 0}, {0.3, 0.7, 0}, {1, 1, 0}, {0, 1, 0}};
  element e = makePanel(v, true);
  // The corner cross product at vertex 1 points along the normal, which an
  // orientation test at that corner would take for a reversed panel.
  EXPECT_GT(rezu::cross(e.vertex(1) - e.vertex(0), e.vertex(2) - e.vertex(1)) * e.normal(), 0.0);
  Calcp c(true, true, true, true);
  for (double h : {0.4, -0.4, 1e-3}) {
    SCOPED_TRACE(h);
    V p = at(e, 0.05, -0.1, h);
    Out o = calc(c, e, p);
    panelref::Result r = panelref::integrate(e, p);
    EXPECT_LT(relErr(o.D, r.D, 0.1), 1e-10) << o.D << " vs " << r.D;
    EXPECT_LT(relErr(toC(o.gS), r.gradS, 0.1), 1e-10);
    EXPECT_LT(relErr(toC(o.gD), r.gradD, 0.1), 1e-8);
  }
  EXPECT_EQ(c.orientation(), 0);
  // In-plane points inside: the centroid, and a point that sees edge 1 from
  // behind (the unsigned angle sum exceeds 2*pi there).
  EXPECT_DOUBLE_EQ(calc(e, e.centroid()).D, -2.0 * kPiFull);
  V behind = transform(V(0.05, 0.5, 0.0));
  EXPECT_DOUBLE_EQ(calc(e, behind).D, -2.0 * kPiFull);
  EXPECT_TRUE(c.isEvalPntInsideSrcPanel(e, behind));
  EXPECT_FALSE(c.isEvalPntInsideSrcPanel(e, transform(V(0.5, 0.5, 0.0))));
}

// Six unit squares with outward normals: the double layers sum to -4*pi at
// a point inside (the integrand n'.(p - r')/|p - r'|^3 is negative there)
// and to 0 outside.
namespace {
std::vector<element> unitCube() {
  std::vector<std::vector<V>> faces = {
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
  std::vector<element> cube;
  V centre(0.5, 0.5, 0.5);
  for (auto f : faces) {
    element e(f, 0, 0, 1);
    if (e.normal() * (e.centroid() - centre) < 0.0) {
      std::swap(f[1], f[3]);
      e = element(f, 0, 0, 1);
    }
    EXPECT_GT(e.normal() * (e.centroid() - centre), 0.0);
    cube.push_back(e);
  }
  return cube;
}
}  // namespace

TEST(CalcpForOneOverR, ClosedCubeSolidAngle) {
  std::vector<element> cube = unitCube();
  Calcp c;
  for (auto const& pc : std::vector<std::pair<V, double>>{{V(0.3, 0.6, 0.45), -4.0 * kPiFull},
                                                          {V(0.5, 0.5, 0.5), -4.0 * kPiFull},
                                                          {V(0.9, 0.05, 0.2), -4.0 * kPiFull},
                                                          {V(1.7, 0.2, 0.5), 0.0},
                                                          {V(0.5, -0.01, 0.5), 0.0}}) {
    double sum = 0.0;
    for (auto const& f : cube) sum += calc(c, f, pc.first).D;
    EXPECT_NEAR(sum, pc.second, 1e-12) << pc.first;
  }
}

TEST(CalcpForOneOverR, GradientsAgreeWithFiniteDifferences) {
  for (auto const& np : testPanels()) {
    element const& e = np.panel;
    double s = e.boundingSphereRadius();
    double step = 1e-5 * s;
    std::vector<V> points = {at(e, 0.2, -0.1, 0.3), at(e, 1.4, 0.3, -0.05), at(e, -0.3, 0.9, 2.0)};
    for (V const& p : points) {
      SCOPED_TRACE(np.name);
      Out o = calc(e, p);
      for (int d = 0; d < 3; ++d) {
        V dp;
        dp[d] = step;
        Out plus = calc(e, p + dp), minus = calc(e, p - dp);
        EXPECT_NEAR(o.gS[d], (plus.S - minus.S) / (2 * step), 1e-7 * (1 + o.gS.length()));
        EXPECT_NEAR(o.gD[d], (plus.D - minus.D) / (2 * step), 1e-6 * (1 + o.gD.length()));
      }
    }
    // In the plane, inside: the tangential gradient of S.
    V in = 0.6 * e.centroid() + 0.4 * e.vertex(2);
    Out o = calc(e, in);
    for (V const& t : {e.tangent1(), e.tangent2()}) {
      double fd = (calc(e, in + step * t).S - calc(e, in - step * t).S) / (2 * step);
      EXPECT_NEAR(o.gS * t, fd, 1e-7 * (1 + o.gS.length())) << np.name;
    }
  }
}

TEST(CalcpForOneOverR, FiniteAtVerticesAndOnEdgeLines) {
  for (auto const& np : testPanels()) {
    element const& e = np.panel;
    std::size_t n = e.shape();
    for (std::size_t k = 0; k < n; ++k) {
      auto const points = panelref::pointsNearCorner(e, k);
      for (auto const& pp : points) {
        SCOPED_TRACE(np.name + ", " + pp.first + " " + std::to_string(k));
        Out o = calc(e, pp.second);
        for (double x : {o.S, o.D, o.gS.x, o.gS.y, o.gS.z, o.gD.x, o.gD.y, o.gD.z}) {
          EXPECT_TRUE(std::isfinite(x));
        }
        panelref::Result r = panelref::integrate(e, pp.second);
        EXPECT_LT(relErr(o.S, r.S), 1e-10) << o.S << " vs " << r.S;
        if (pp.first.compare(0, 5, "above") == 0 || pp.first.compare(0, 5, "below") == 0) {
          EXPECT_LT(relErr(o.D, r.D, 0.1), 1e-10);
          EXPECT_LT(relErr(toC(o.gS), r.gradS, 0.1), 1e-10);
        }
      }
    }
  }
}

TEST(CalcpForOneOverR, CacheIsKeyedOnTheWholePanel) {
  element sq = unitSquare();
  // Same centroid (0.5, 0.5, 0) as the square.
  element tri = makePanel({{0, 0, 0}, {1.5, 0, 0}, {0, 1.5, 0}}, false);
  ASSERT_EQ(tri.centroid(), sq.centroid());
  V p(0.7, 0.2, 0.4);
  Out freshSq = calc(sq, p), freshTri = calc(tri, p);
  Calcp c(true, true, true, true);
  for (int i = 0; i < 2; ++i) {
    Out a = calc(c, sq, p), b = calc(c, tri, p);
    EXPECT_EQ(a.S, freshSq.S);
    EXPECT_EQ(a.gD, freshSq.gD);
    EXPECT_EQ(b.S, freshTri.S);
    EXPECT_EQ(b.D, freshTri.D);
  }
  EXPECT_EQ(c.numSetup(), 4u);
  calc(c, tri, V(3, 1, 2));
  calc(c, tri, V(-1, 0, 0.5));
  EXPECT_EQ(c.numSetup(), 4u);
  // A copy of the same panel with another name hits the cache.
  element renamed = tri;
  renamed.setName(7);
  calc(c, renamed, p);
  EXPECT_EQ(c.numSetup(), 4u);
}

TEST(CalcpForOneOverR, FlagsSelectTheGradientOutputs) {
  element sq = unitSquare();
  Calcp c(true, true, false, false);
  Out o;
  o.gS = V(9, 9, 9);
  o.gD = V(8, 8, 8);
  c(sq, V(0.2, 0.3, 0.5), o.S, o.D, o.gS, o.gD);
  EXPECT_EQ(o.gS, V(9, 9, 9));
  EXPECT_EQ(o.gD, V(8, 8, 8));
  EXPECT_EQ(o.S, calc(sq, V(0.2, 0.3, 0.5)).S);
  EXPECT_EQ(o.D, calc(sq, V(0.2, 0.3, 0.5)).D);
}

// Every panel of a rectangular spiral whose faces share planes across its
// segments, seen from every other panel's centroid in its own plane: the
// solid angle is 0 outside the panel (the edge sum there rounds to either
// side of 0).
TEST(CalcpForOneOverR, CoplanarPanelsOutsideHaveNoDoubleLayer) {
  meshtest::Structure s;
  s.rectSpiral(2, 0, 0, 10, 5, 2, 50, 3, 2, 5);
  auto m = meshtest::generate(s);
  std::vector<element> const panels = gridfix::meshPanels(*m);
  Calcp c(true, true, false, false);
  std::size_t coplanar = 0;
  for (element const& src : panels)
    for (element const& eval : panels) {
      V const p = eval.centroid();
      if (&src == &eval || std::fabs((p - src.centroid()) * src.normal()) > 1e-12) continue;
      ++coplanar;
      Out const o = calc(c, src, p);
      ASSERT_EQ(o.D, 0.0) << "source " << src.centroid() << ", point " << p;
    }
  EXPECT_GT(coplanar, panels.size());
}
