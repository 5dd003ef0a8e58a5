// Triangle cubature: exactness of every rule on the monomials x^a y^b over
// the reference triangle (exact value a! b! / (a + b + 2)!), failure one
// degree higher, weights and points, the fallback rule and the shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "inc/cubature.h"
#include "inc/vector3D.h"

using rezu::Cubature;
using V = rezu::vector3D<double>;

namespace {

// Returns 1 for 0 and 1, where the loop does not run. The largest argument used here is 14, whose
// factorial a double holds exactly.
double factorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Largest relative error of the rule over the monomials of total degree d.
double worstError(Cubature const& c, int d) {
  // On this triangle twice the area is 1, hence the scale 1.0 passed to weight. For a = 1, b = 0
  // the exact value is 1/3! = 1/6, and for d = 0 it is 1/2. The exact value is positive for these
  // exponents, so the relative error is defined.
  std::vector<V> const tri = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  double worst = 0.0;
  for (int a = 0; a <= d; ++a) {
    int const b = d - a;
    double sum = 0.0;
    for (std::size_t i = 0; i < c.numPoint(); ++i) {
      V const p = c.point(tri, i);
      sum += c.weight(1.0, i) * std::pow(p.x, a) * std::pow(p.y, b);
    }
    double const exact = factorial(a) * factorial(b) / factorial(a + b + 2);
    worst = std::max(worst, std::fabs(sum - exact) / exact);
  }
  return worst;
}

}  // namespace

TEST(Cubature, EveryRuleIsExactToItsDegreeAndNoHigher) {
  struct Case {
    int degree, rule;
    std::size_t points;
  };
  // Columns are degree, rule number and expected point count. Degrees 3, 6 and 10 have two rules.
  const Case cases[] = {{1, 1, 1},  {2, 1, 3},   {3, 1, 4},   {3, 2, 6},  {4, 1, 6},
                        {5, 1, 7},  {6, 1, 12},  {6, 2, 12},  {7, 1, 12}, {8, 1, 16},
                        {9, 1, 19}, {10, 1, 25}, {10, 2, 25}, {11, 1, 28}};
  for (Case const& c : cases) {
    // Labels failures as degree*100 + rule, so degree 11 with rule 1 shows as 1101.
    SCOPED_TRACE("rule " + std::to_string(c.degree * 100 + c.rule));
    Cubature q(c.degree, c.rule, Cubature::TRIANGLE);
    // Asserted because the checks after it rely on matching table sizes.
    ASSERT_EQ(q.numPoint(), c.points);
    ASSERT_EQ(q.weights().size(), c.points);
    double sum = 0.0;
    for (double w : q.weights()) sum += w;
    // The stored weights add up to the reference triangle's area, 0.5, so weight has to be given
    // twice the area of the real triangle.
    EXPECT_NEAR(sum, 0.5, 1e-15);
    for (V const& b : q.barycentricPoints()) {
      // Rule 1101 has points on the edges: allow rounding below zero.
      EXPECT_GE(b.x, -1e-15);
      EXPECT_GE(b.y, -1e-15);
      EXPECT_GE(b.z, -1e-15);
      EXPECT_NEAR(b.x + b.y + b.z, 1.0, 1e-15);
    }
    for (int d = 0; d <= c.degree; ++d) EXPECT_LT(worstError(q, d), 2e-14) << "degree " << d;
    // An error one degree higher proves that the rule has the stated degree; a stronger table
    // filed under this key would pass the loop above but fail here.
    EXPECT_GT(worstError(q, c.degree + 1), 1e-9);
  }
}

TEST(Cubature, TwoRulesOfOneDegreeDiffer) {
  // For degrees 6 and 10 both rules have the same number of points, so the count cannot tell them
  // apart and the weights are compared.
  for (int degree : {3, 6, 10}) {
    Cubature a(degree, 1, Cubature::TRIANGLE), b(degree, 2, Cubature::TRIANGLE);
    EXPECT_NE(a.weights(), b.weights()) << degree;
  }
}

TEST(Cubature, RuleWithNegativeCentroidWeight) {
  Cubature c(3, 1, Cubature::TRIANGLE);
  ASSERT_EQ(c.numPoint(), 4u);
  // The negative weight and the three positive ones still add up to the area: -0.28125 +
  // 3*0.2604166... = 0.5.
  EXPECT_EQ(c.weights()[0], -0.28125);
  // The third coordinate is written as the same two subtractions, in the same order, because the
  // comparison is exact and another form could differ in the last bit.
  EXPECT_EQ(c.barycentricPoints()[0], V(1.0 / 3.0, 1.0 / 3.0, (1.0 - 1.0 / 3.0) - 1.0 / 3.0));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(c.weights()[i], 0.2604166666666667);
}

TEST(Cubature, UnknownKeyWarnsTwiceAndFallsBack) {
  // The warnings are printed during construction, so capturing has to start before it. Two appear
  // because the point count and the point table are looked up separately.
  testing::internal::CaptureStdout();
  Cubature c(19, 1, Cubature::TRIANGLE);
  std::string const out = testing::internal::GetCapturedStdout();
  std::string const text =
      "\t Unknown rule or degree, use the default highest degree cubature instead\n";
  EXPECT_EQ(out, "\n\t Warning in cubature : findNumPointInTriangleCubature\n" + text + "\n" +
                     "\n\t Warning in cubature : findPointAndWeightInTriangle\n" + text + "\n");
  Cubature const ref(11, 1, Cubature::TRIANGLE);
  // The object keeps the degree and rule that were asked for, though its points and weights are
  // those of degree 11, rule 1.
  EXPECT_EQ(c.degree(), 19);
  EXPECT_EQ(c.rule(), 1);
  EXPECT_EQ(c.barycentricPoints(), ref.barycentricPoints());
  EXPECT_EQ(c.weights(), ref.weights());
}

TEST(Cubature, PointsAndWeightsOnAPanelInSpace) {
  Cubature const c(7, 1, Cubature::TRIANGLE);
  std::vector<V> const ref = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  for (std::size_t i = 0; i < c.numPoint(); ++i) {
    V const& b = c.barycentricPoints()[i];
    // The barycentric coordinates weight the vertices in order. The first vertex is the origin, so
    // b.y and b.z become x and y directly.
    EXPECT_EQ(c.point(ref, i), V(b.y, b.z, 0.0));
  }
  // A tilted triangle: the weights add up to its area, and a cubic in the
  // global coordinates integrates like the same cubic mapped to the
  // reference triangle.
  V const P0(0.3, -0.2, 1.0), P1(1.4, 0.5, 0.2), P2(-0.1, 1.1, 0.7);
  std::vector<V> const tri = {P0, P1, P2};
  double const area = 0.5 * rezu::cross(P1 - P0, P2 - P0).length();
  double wsum = 0.0, integral = 0.0;
  auto f = [](V const& p) { return p.x * p.x * p.y - 2.0 * p.z * p.z * p.z + p.x * p.z + 1.0; };
  for (std::size_t i = 0; i < c.numPoint(); ++i) {
    wsum += c.weight(2.0 * area, i);
    integral += c.weight(2.0 * area, i) * f(c.point(tri, i));
  }
  EXPECT_NEAR(wsum, area, 1e-14);
  // Reference: Duffy map of the triangle with a 10-point Gauss rule per axis.
  const double gx[] = {-0.9739065285171717, -0.8650633666889845, -0.6794095682990244,
                       -0.4333953941292472, -0.1488743389816312, 0.1488743389816312,
                       0.4333953941292472,  0.6794095682990244,  0.8650633666889845,
                       0.9739065285171717};
  const double gw[] = {0.0666713443086881, 0.1494513491505806, 0.2190863625159820,
                       0.2692667193099963, 0.2955242247147529, 0.2955242247147529,
                       0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                       0.0666713443086881};
  double ref2 = 0.0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      double const u = 0.5 * (gx[i] + 1.0), v = 0.5 * (gx[j] + 1.0);
      // The map sends u = 0 to P0, (1, 0) to P1 and (1, 1) to P2. Its Jacobian is 2*area*u, and
      // the factor 0.25 comes from moving two Gauss axes from [-1, 1] to [0, 1]. Ten points per
      // axis integrate this cubic exactly up to rounding.
      V const p = P0 + (P1 - P0) * u + (P2 - P1) * (u * v);
      ref2 += 0.25 * gw[i] * gw[j] * u * 2.0 * area * f(p);
    }
  EXPECT_NEAR(integral, ref2, 1e-13 * std::fabs(ref2));
}

TEST(Cubature, SquareHoldsNoRuleAndOtherShapesThrow) {
  Cubature const sq(2, 1, Cubature::SQUARE);
  EXPECT_EQ(sq.numPoint(), 0u);
  EXPECT_TRUE(sq.weights().empty());
  // With no points stored, the result is the origin whatever the vertices are.
  EXPECT_EQ(sq.point({V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)}, 0), V(0, 0, 0));
  try {
    Cubature bad(2, 1, static_cast<Cubature::Shape>(2));
    FAIL() << "no exception";
  } catch (std::domain_error const& e) {
    EXPECT_STREQ(e.what(), "unknown cubature shape");
  }
}
