// Stencils: point sets, polynomial reproduction of the interpolation and
// projection coefficients against the polynomials themselves and an
// independent panel quadrature, the index maps and walks, and the
// pseudo-inverse against the Moore-Penrose conditions and least squares.
#include <gtest/gtest.h>
#include <tnt/tnt_vec.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "inc/dense.h"
#include "inc/grid.h"
#include "inc/stencil.h"
#include "tests/common/denseSolve.h"
#include "tests/common/testUtil.h"
#include "tests/engine/gridFixtures.h"

using rezu::DifferentialOperator;
using rezu::GridIndex;
using rezu::Stencil;
using V = rezu::vector3D<double>;

namespace {

// f(r) = x^a y^b z^c with its gradient, r a physical offset.
struct Monomial {
  int a, b, c;
  double operator()(V const& r) const {
    return std::pow(r.x, a) * std::pow(r.y, b) * std::pow(r.z, c);
  }
  V gradient(V const& r) const {
    auto d = [](int e, double x) { return e == 0 ? 0.0 : e * std::pow(x, e - 1); };
    return V(d(a, r.x) * std::pow(r.y, b) * std::pow(r.z, c),
             std::pow(r.x, a) * d(b, r.y) * std::pow(r.z, c),
             std::pow(r.x, a) * std::pow(r.y, b) * d(c, r.z));
  }
};

// Order 3 fits 343 monomials of degree up to 6 per axis: its Vandermonde
// matrix has a condition number near 1e10, which bounds its accuracy.

// The monomials a stencil reproduces: per-axis degree 2p for the cube,
// total degree 2p for the compact stencil, total degree capped at maxTotal.
std::vector<Monomial> reproduced(Stencil const& s, int maxTotal = 100) {
  int const n = 2 * s.order();
  std::vector<Monomial> out;
  for (int a = 0; a <= n; ++a)
    for (int b = 0; b <= n; ++b)
      for (int c = 0; c <= n; ++c) {
        bool const inBasis = s.basis() == Stencil::TENSOR_PRODUCT || a + b + c <= n;
        if (inBasis && a + b + c <= maxTotal) out.push_back(Monomial{a, b, c});
      }
  return out;
}

// Sum over the stencil points of coef_s f(h s).
double applyCoef(Stencil const& s, TNT::Vector<double> const& coef, Monomial const& f) {
  double sum = 0.0;
  for (int i = 0; i < s.numPoint(); ++i) {
    GridIndex const& g = s.points()[static_cast<std::size_t>(i)];
    sum += coef[i] * f(V(s.h() * g.x, s.h() * g.y, s.h() * g.z));
  }
  return sum;
}

TNT::Vector<double> interpolationCoef(Stencil const& s, V r, V const& n, DifferentialOperator op) {
  TNT::Vector<double> values(s.numBasis()), coef;
  s.evaluateBasisFuncAtOnePoint(r, n, values, op);
  s.compCoef(values, coef);
  return coef;
}

Stencil quietStencil(rezu::StencilType type, int order, double h) {
  testing::internal::CaptureStdout();
  Stencil s(type, order);
  s.setup(h);
  testing::internal::GetCapturedStdout();
  return s;
}

}  // namespace

TEST(Stencil, PointSetsAndCounts) {
  struct Case {
    rezu::StencilType type;
    int order, points, basis, shape;
  };
  const Case cases[] = {
      {rezu::INTERPOLATION_STENCIL, 1, 27, 27, Stencil::CUBE},
      {rezu::PROJECTION_STENCIL, 2, 57, 35, Stencil::COMPACT},
      {rezu::PROJECTION_STENCIL, 3, 343, 343, Stencil::CUBE},
      {rezu::DIRECT_STENCIL, 0, 1, 0, Stencil::SPHERE},
      {rezu::DIRECT_STENCIL, 1, 7, 0, Stencil::SPHERE},
      {rezu::DIRECT_STENCIL, 2, 33, 0, Stencil::SPHERE},
      {rezu::DIRECT_STENCIL, 3, 123, 0, Stencil::SPHERE},
      {rezu::DIRECT_STENCIL, 4, 257, 0, Stencil::SPHERE},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " order " + std::to_string(c.order));
    Stencil s(c.type, c.order);
    EXPECT_EQ(s.numPoint(), c.points);
    EXPECT_EQ(s.numBasis(), c.basis);
    EXPECT_EQ(s.shape(), c.shape);
    EXPECT_EQ(s.setupComplete(), c.type == rezu::DIRECT_STENCIL);
    // Points in lexicographic order, each found again by its offset.
    for (int i = 0; i < s.numPoint(); ++i) {
      GridIndex const& g = s.points()[static_cast<std::size_t>(i)];
      EXPECT_TRUE(s.isInsideStencil(g));
      EXPECT_EQ(s.transfer3DIndexTo1D(g), i);
      if (i > 0) {
        EXPECT_TRUE(s.points()[static_cast<std::size_t>(i - 1)] < g);
      }
    }
    int inside = 0;
    for (int i = -c.order; i <= c.order; ++i)
      for (int j = -c.order; j <= c.order; ++j)
        for (int k = -c.order; k <= c.order; ++k) inside += s.isInsideStencil(i, j, k);
    EXPECT_EQ(inside, c.points);
  }
  Stencil const compact(rezu::INTERPOLATION_STENCIL, 2);
  EXPECT_EQ(compact.transfer3DIndexTo1D(GridIndex(2, 1, 1)), -1);
}

TEST(Stencil, CompactStencilEquationScale) {
  Stencil const s = quietStencil(rezu::PROJECTION_STENCIL, 2, 0.3);
  const double byD2[] = {1.0, 0.7, 0.43, 0.38, 0.005, 0.075};
  for (int i = 0; i < s.numPoint(); ++i)
    EXPECT_EQ(s.equationScale(i), byD2[s.points()[static_cast<std::size_t>(i)].length2()]);
  Stencil const cube = quietStencil(rezu::PROJECTION_STENCIL, 1, 0.3);
  for (int i = 0; i < cube.numPoint(); ++i) EXPECT_EQ(cube.equationScale(i), 1.0);
}

// Interpolation coefficients at u reproduce every polynomial of the basis
// and its derivatives; the cube stencils interpolate (coefficient 1 at their
// own point, 0 at the others).
TEST(Stencil, InterpolationReproducesPolynomialsAndDerivatives) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int order : {1, 2, 3}) {
    SCOPED_TRACE("order " + std::to_string(order));
    double const h = 0.37;
    Stencil const s = quietStencil(rezu::INTERPOLATION_STENCIL, order, h);
    ASSERT_TRUE(s.setupComplete());
    V n(0.3, -0.5, 0.8);
    n.normalize();
    std::vector<Monomial> const polys = reproduced(s);
    for (int trial = 0; trial < 4; ++trial) {
      V const r(0.6 * h * u(gen), 0.6 * h * u(gen), 0.6 * h * u(gen));
      TNT::Vector<double> const c0 = interpolationCoef(s, r, n, rezu::NO_DERIVATIVE);
      TNT::Vector<double> const cx = interpolationCoef(s, r, n, rezu::D_DX);
      TNT::Vector<double> const cy = interpolationCoef(s, r, n, rezu::D_DY);
      TNT::Vector<double> const cz = interpolationCoef(s, r, n, rezu::D_DZ);
      TNT::Vector<double> const cn = interpolationCoef(s, r, n, rezu::D_DN);
      double sum = 0.0;
      for (int i = 0; i < s.numPoint(); ++i) sum += c0[i];
      EXPECT_NEAR(sum, 1.0, 1e-11);
      double worst = 0.0;
      for (Monomial const& f : polys) {
        V const g = f.gradient(r);
        double const scale = 1.0 / std::pow(h, f.a + f.b + f.c);
        worst = std::max(worst, scale * std::fabs(applyCoef(s, c0, f) - f(r)));
        worst = std::max(worst, h * scale * std::fabs(applyCoef(s, cx, f) - g.x));
        worst = std::max(worst, h * scale * std::fabs(applyCoef(s, cy, f) - g.y));
        worst = std::max(worst, h * scale * std::fabs(applyCoef(s, cz, f) - g.z));
        worst = std::max(worst, h * scale * std::fabs(applyCoef(s, cn, f) - n * g));
      }
      EXPECT_LT(worst, order == 3 ? 1e-6 : 1e-11);
    }
    if (s.basis() != Stencil::TENSOR_PRODUCT) continue;
    for (int i = 0; i < s.numPoint(); ++i) {
      GridIndex const& g = s.points()[static_cast<std::size_t>(i)];
      TNT::Vector<double> const c =
          interpolationCoef(s, V(h * g.x, h * g.y, h * g.z), n, rezu::NO_DERIVATIVE);
      for (int j = 0; j < s.numPoint(); ++j) ASSERT_NEAR(c[j], i == j ? 1.0 : 0.0, 1e-6);
    }
  }
}

// Projection coefficients of a panel reproduce the panel integral of every
// basis polynomial and of its normal derivative (the reference is a tensor
// Gauss rule on the panel, independent of the cubature). Order 3 asks for a
// cubature of degree 19 and gets the degree-11 fallback, so it is exact only
// up to that degree.
TEST(Stencil, ProjectionReproducesPanelIntegrals) {
  for (int order : {1, 2, 3}) {
    SCOPED_TRACE("order " + std::to_string(order));
    double const h = 0.5;
    Stencil s = quietStencil(rezu::PROJECTION_STENCIL, order, h);
    V const centre(0.1, -0.2, 0.05);
    std::vector<rezu::element> const panels = {
        rezu::element(V(0.0, -0.3, 0.1), V(0.4, -0.1, 0.0), V(0.2, 0.1, 0.3), 0, 0),
        gridfix::square(centre + V(0.05, 0.1, -0.02), 0.3, 1, 0.4)};
    for (rezu::element const& e : panels) {
      for (DifferentialOperator op : {rezu::NO_DERIVATIVE, rezu::D_DN}) {
        TNT::Vector<double> values(s.numBasis()), coef;
        testing::internal::CaptureStdout();
        s.integrateBasisFuncOverElement(e, centre, e.normal(), values, op);
        testing::internal::GetCapturedStdout();
        s.compCoef(values, coef);
        double worst = 0.0;
        for (Monomial const& f : reproduced(s, order == 3 ? 11 : 100)) {
          auto integrand = [&](V const& p) {
            V const r = p - centre;
            return op == rezu::NO_DERIVATIVE ? f(r) : e.normal() * f.gradient(r);
          };
          double const exact = gridfix::panelIntegral(e, integrand);
          double const scale = std::pow(h, op == rezu::NO_DERIVATIVE ? 0 : 1) /
                               (e.area() * std::pow(h, f.a + f.b + f.c));
          worst = std::max(worst, scale * std::fabs(applyCoef(s, coef, f) - exact));
        }
        EXPECT_LT(worst, order == 3 ? 1e-6 : 1e-11) << "operator " << op;
        if (op == rezu::NO_DERIVATIVE) {
          EXPECT_NEAR(values[0], e.area(), 1e-14);
        }
      }
    }
  }
}

TEST(Stencil, EvaluationScalesTheOffsetAndDifferentiates) {
  double const h = 0.25;
  Stencil const s = quietStencil(rezu::INTERPOLATION_STENCIL, 1, h);
  V r(0.1, 0.05, -0.02);
  TNT::Vector<double> values(s.numBasis());
  s.evaluateBasisFuncAtOnePoint(r, V(0, 0, 1), values, rezu::D_DX);
  EXPECT_EQ(r, V(0.1 / h, 0.05 / h, -0.02 / h));
  // Basis function 9 is u_x^1 u_y^0 u_z^0, 18 is u_x^2 (tensor order a, b, c).
  EXPECT_NEAR(values[9], 1.0 / h, 1e-14);
  EXPECT_NEAR(values[18], 2.0 * r.x / h, 1e-14);
  std::vector<double> plain(static_cast<std::size_t>(s.numBasis()));
  s.evaluateBasisFuncAtOnePoint(0.1, 0.05, -0.02, plain);
  EXPECT_NEAR(plain[18], r.x * r.x, 1e-15);
  EXPECT_NEAR(plain[1], r.z, 1e-15);
}

TEST(Stencil, FatalErrors) {
  struct Case {
    std::string name;
    std::function<void()> fn;
    std::string out;
  };
  std::vector<Case> const cases = {
      {"order too high", [] { Stencil s(rezu::PROJECTION_STENCIL, 4); },
       "\n\t Error in stencil::findBasisType()\n\t The order of interpolation or projection is "
       "too high. Computational cost is prohibitive\n\t Exit ... \n"},
      {"unknown type", [] { Stencil s(static_cast<rezu::StencilType>(5), 1); },
       "\n\t Error in Stencil::setupStencilPoint()\n\t unknown stencil shape!\n\t Exit ... \n"},
      {"unknown operator",
       [] {
         Stencil s(rezu::INTERPOLATION_STENCIL, 1);
         s.setup(1.0);
         V r(0, 0, 0);
         TNT::Vector<double> v(27);
         s.evaluateBasisFuncAtOnePoint(r, r, v, static_cast<DifferentialOperator>(5));
       },
       "\n\t Error in Stencil::evaluateBasisFuncAtOnePoint()\n\t unknown stencil basis type!\n\t "
       "Exit ... \n"},
  };
  for (Case const& c : cases) {
    testutil::RunResult r = testutil::runInChild(c.fn);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST(Stencil, GridPointWalksClipToTheGrid) {
  rezu::Grid const grid;  // 4 x 4 x 4
  Stencil const cube(rezu::INTERPOLATION_STENCIL, 1);
  std::vector<std::uint64_t> padded;
  cube.findGlobalIndexOfStencilPoint(0, 0, 0, grid, padded);
  std::vector<GridIndex> points;
  cube.findGlobal3DIndexOfStencilPoint(GridIndex(0, 0, 0), grid, points);
  ASSERT_EQ(padded.size(), 8u);
  ASSERT_EQ(points.size(), 8u);
  for (std::size_t n = 0; n < 8; ++n) {
    GridIndex const expect(static_cast<int>(n >> 2), static_cast<int>((n >> 1) & 1),
                           static_cast<int>(n & 1));
    EXPECT_EQ(points[n], expect);
    EXPECT_EQ(padded[n], static_cast<std::uint64_t>((expect.x * 8 + expect.y) * 8 + expect.z));
  }
  // Unclipped, the walk lists the stencil's own points in order.
  Stencil const sphere(rezu::DIRECT_STENCIL, 1);
  points.clear();
  sphere.findGlobal3DIndexOfStencilPoint(GridIndex(2, 1, 2), grid, points);
  ASSERT_EQ(points.size(), sphere.points().size());
  for (std::size_t n = 0; n < points.size(); ++n)
    EXPECT_EQ(points[n] - GridIndex(2, 1, 2), sphere.points()[n]);
}

// ---------------------------------------------------------------------------
// pseudo_inverse

namespace {

using Mat = std::vector<std::vector<double>>;

Mat multiply(Mat const& A, Mat const& B) {
  Mat C(A.size(), std::vector<double>(B[0].size(), 0.0));
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < B.size(); ++k)
      for (std::size_t j = 0; j < B[0].size(); ++j) C[i][j] += A[i][k] * B[k][j];
  return C;
}

Mat transpose(Mat const& A) {
  Mat T(A[0].size(), std::vector<double>(A.size()));
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t j = 0; j < A[0].size(); ++j) T[j][i] = A[i][j];
  return T;
}

double maxDiff(Mat const& A, Mat const& B) {
  double d = 0.0;
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t j = 0; j < A[0].size(); ++j) d = std::max(d, std::fabs(A[i][j] - B[i][j]));
  return d;
}

Mat randomMat(std::size_t m, std::size_t n, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat A(m, std::vector<double>(n));
  for (auto& row : A)
    for (double& x : row) x = u(gen);
  return A;
}

// Calls pseudo_inverse on A in its square block; returns the n x m result
// and checks that the rest of the block is zero.
Mat pinv(Mat const& A, int& rank) {
  std::size_t const m = A.size(), n = A[0].size(), b = std::max(m, n);
  std::vector<std::vector<double>> block(b, std::vector<double>(b, 7.0));
  std::vector<double*> rows(b);
  for (std::size_t i = 0; i < b; ++i) rows[i] = block[i].data();
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j) block[i][j] = A[i][j];
  rank = rezu::pseudo_inverse(rows.data(), static_cast<int>(m), static_cast<int>(n));
  Mat P(n, std::vector<double>(m));
  for (std::size_t i = 0; i < b; ++i)
    for (std::size_t j = 0; j < b; ++j) {
      if (i < n && j < m)
        P[i][j] = block[i][j];
      else
        EXPECT_EQ(block[i][j], 0.0) << "outside entry " << i << ", " << j;
    }
  return P;
}

// Solves the square system M x = b with the test's dense reference.
std::vector<double> solve(Mat const& M, std::vector<double> const& b) {
  testutil::Dense D(M.size(), std::vector<std::complex<double>>(M.size()));
  for (std::size_t i = 0; i < M.size(); ++i)
    for (std::size_t j = 0; j < M.size(); ++j) D[i][j] = M[i][j];
  std::vector<std::complex<double>> rhs(b.begin(), b.end());
  std::vector<std::complex<double>> x = testutil::denseSolve(D, rhs);
  std::vector<double> out;
  for (auto const& v : x) out.push_back(v.real());
  return out;
}

std::vector<double> matVec(Mat const& A, std::vector<double> const& x) {
  std::vector<double> y(A.size(), 0.0);
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t j = 0; j < x.size(); ++j) y[i] += A[i][j] * x[j];
  return y;
}

}  // namespace

// Random matrices B C of every shape and rank: the result meets the four
// Moore-Penrose conditions, and applied to b it gives the minimum-norm
// least-squares solution C^T (C C^T)^-1 (B^T B)^-1 B^T b.
TEST(PseudoInverse, MoorePenroseAndLeastSquares) {
  struct Case {
    std::size_t m, n, rank;
  };
  const Case cases[] = {{5, 3, 3}, {3, 5, 3}, {6, 6, 6}, {6, 4, 2},
                        {4, 7, 3}, {8, 8, 5}, {1, 1, 1}};
  std::mt19937 gen(11);
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.m) + " x " + std::to_string(c.n) + " rank " +
                 std::to_string(c.rank));
    Mat const B = randomMat(c.m, c.rank, gen), C = randomMat(c.rank, c.n, gen);
    Mat const A = multiply(B, C);
    int rank = -1;
    Mat const P = pinv(A, rank);
    EXPECT_EQ(rank, static_cast<int>(c.rank));
    EXPECT_LT(maxDiff(multiply(multiply(A, P), A), A), 1e-10);
    EXPECT_LT(maxDiff(multiply(multiply(P, A), P), P), 1e-8);
    Mat const AP = multiply(A, P), PA = multiply(P, A);
    EXPECT_LT(maxDiff(AP, transpose(AP)), 1e-10);
    EXPECT_LT(maxDiff(PA, transpose(PA)), 1e-10);

    std::vector<double> b(c.m);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& x : b) x = u(gen);
    std::vector<double> const y = solve(multiply(transpose(B), B), matVec(transpose(B), b));
    std::vector<double> const x = matVec(transpose(C), solve(multiply(C, transpose(C)), y));
    std::vector<double> const xp = matVec(P, b);
    double norm = 0.0;
    for (double v : x) norm = std::max(norm, std::fabs(v));
    // The reference squares the condition number.
    for (std::size_t i = 0; i < c.n; ++i) EXPECT_NEAR(xp[i], x[i], 1e-9 * norm);
  }
}

TEST(PseudoInverse, BlockLayoutOfATallMatrix) {
  int rank = -1;
  Mat const P = pinv({{1, 0}, {0, 2}, {0, 0}}, rank);
  EXPECT_EQ(rank, 2);
  Mat const expect = {{1, 0, 0}, {0, 0.5, 0}};
  EXPECT_LT(maxDiff(P, expect), 1e-15);
}

// The zero matrix has rank 0 and the zero pseudo-inverse (its largest
// singular value is 0: nothing may be divided by it).
TEST(PseudoInverse, ZeroMatrixGivesZero) {
  for (auto const& shape : {std::pair<std::size_t, std::size_t>{3, 2}, {2, 3}, {4, 4}}) {
    int rank = -1;
    Mat const P = pinv(Mat(shape.first, std::vector<double>(shape.second, 0.0)), rank);
    EXPECT_EQ(rank, 0);
    for (auto const& row : P)
      for (double x : row) EXPECT_EQ(x, 0.0);
  }
}

// A singular value above the rank tolerance but below 1e-10 s_0 counts in
// the rank and is still not inverted.
TEST(PseudoInverse, SmallSingularValuesAreCut) {
  int rank = -1;
  Mat const P = pinv({{1, 0}, {0, 1e-12}}, rank);
  EXPECT_EQ(rank, 2);
  EXPECT_LT(maxDiff(P, {{1, 0}, {0, 0}}), 1e-15);
}
