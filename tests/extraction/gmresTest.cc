// Restarted GMRES on small dense complex systems against a dense solve:
// preconditioning, restarts, its console layout, the edge cases of the
// iteration and its allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/gmres.h"
#include "tests/common/allocationCount.h"
#include "tests/common/denseSolve.h"

using C = std::complex<double>;
using Vec = TNT::Vector<C>;
using testutil::Dense;

namespace {

int dim(Dense const& A) { return static_cast<int>(A.size()); }

// y = A x without allocating; the operand is spoilt afterwards, as the
// formulation's product in local coordinates overwrites it.
struct DenseOperator {
  Dense A;
  int products = 0;
  void matMultVec(Vec& y, Vec& x) {
    ++products;
    for (int i = 0; i < dim(A); ++i) {
      C s(0.0, 0.0);
      for (int k = 0; k < dim(A); ++k) s += A[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * x[k];
      y[i] = s;
    }
    for (int i = 0; i < x.dim(); ++i) x[i] = C(std::numeric_limits<double>::quiet_NaN(), 0.0);
  }
};

// x = M^-1 b by a dense solve; b and x may be the same vector.
struct DensePreconditioner {
  surf::PreconditionerType type;
  Dense M;
  int solves = 0;
  surf::PreconditionerType preCondType() const { return type; }
  void solve(Vec const& b, Vec& x) {
    ++solves;
    std::vector<C> rhs(static_cast<std::size_t>(b.dim()));
    for (int i = 0; i < b.dim(); ++i) rhs[static_cast<std::size_t>(i)] = b[i];
    std::vector<C> s = testutil::denseSolve(M, rhs);
    for (int i = 0; i < b.dim(); ++i) x[i] = s[static_cast<std::size_t>(i)];
  }
};

// A diagonal preconditioner that allocates nothing.
struct DiagonalPreconditioner {
  surf::PreconditionerType type;
  std::vector<C> d;
  surf::PreconditionerType preCondType() const { return type; }
  void solve(Vec const& b, Vec& x) {
    for (int i = 0; i < b.dim(); ++i) x[i] = b[i] / d[static_cast<std::size_t>(i)];
  }
};

Dense randomMatrix(int n, double diagonal, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense A(static_cast<std::size_t>(n), std::vector<C>(static_cast<std::size_t>(n)));
  for (auto& row : A)
    for (auto& a : row) a = C(u(gen), u(gen)) / std::sqrt(static_cast<double>(n));
  for (int i = 0; i < n; ++i) A[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] += diagonal;
  return A;
}

// D A (rows scaled) or A D (columns scaled) with D from 1 down to 1e-6.
Dense scaled(Dense A, bool rows) {
  std::size_t n = A.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k)
      A[i][k] *= std::pow(10.0, -6.0 * static_cast<double>(rows ? i : k) / static_cast<double>(n - 1));
  return A;
}

// The diagonal of A as a matrix.
Dense diagonalOf(Dense const& A) {
  Dense D(A.size(), std::vector<C>(A.size()));
  for (std::size_t i = 0; i < A.size(); ++i) D[i][i] = A[i][i];
  return D;
}

Dense perturbed(Dense A, double by, unsigned seed) {
  Dense R = randomMatrix(dim(A), 0.0, seed);
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < A.size(); ++k) A[i][k] += by * R[i][k];
  return A;
}

Vec randomVector(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec v(n);
  for (int i = 0; i < n; ++i) v[i] = C(u(gen), u(gen));
  return v;
}

double norm(std::vector<C> const& v) {
  double s = 0.0;
  for (C const& c : v) s += std::norm(c);
  return std::sqrt(s);
}

std::vector<C> toStd(Vec const& v) {
  std::vector<C> s(static_cast<std::size_t>(v.dim()));
  for (int i = 0; i < v.dim(); ++i) s[static_cast<std::size_t>(i)] = v[i];
  return s;
}

std::vector<C> times(Dense const& A, std::vector<C> const& x) {
  std::vector<C> y(A.size());
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < A.size(); ++k) y[i] += A[i][k] * x[k];
  return y;
}

std::vector<C> minus(std::vector<C> a, std::vector<C> const& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
  return a;
}

struct Outcome {
  bool converged;
  std::string out;
  GmresResult result;
};

template <class Pre>
Outcome runGmres(DenseOperator& A, Vec& x, Vec const& b, Pre& M, int maxIter, int restart,
             double tol) {
  ::testing::internal::CaptureStdout();
  GmresResult r = gmres(A, x, b, M, maxIter, restart, tol);
  return {r.converged, ::testing::internal::GetCapturedStdout(), r};
}

// The iteration count and final residual of the closing lines.
int reportedIterations(std::string const& out) {
  std::string const label = "\n\t Number of Gmres iterations := ";
  std::size_t p = out.find(label);
  EXPECT_NE(p, std::string::npos) << out;
  return p == std::string::npos ? -1 : std::stoi(out.substr(p + label.size()));
}

double reportedResidual(std::string const& out) {
  std::string const label = "\t Final residual := ";
  std::size_t p = out.rfind(label);
  EXPECT_NE(p, std::string::npos) << out;
  EXPECT_EQ(out.back(), '\n');
  return p == std::string::npos ? -1.0 : std::stod(out.substr(p + label.size()));
}

int outerResiduals(std::string const& out) {
  int n = 0;
  for (std::size_t p = out.find("\touter resid = "); p != std::string::npos;
       p = out.find("\touter resid = ", p + 1))
    ++n;
  return n;
}

// The step numbers of the progress output, in order.
std::vector<int> progressSteps(std::string const& out) {
  std::istringstream progress(out.substr(0, out.find("\n\t Number of Gmres")));
  std::vector<int> steps;
  std::string word;
  while (progress >> word) {
    if (word == "inner" || word == "outer") {
      progress >> word >> word >> word;  // "resid", "=" and the residual
      continue;
    }
    steps.push_back(std::stoi(word));
  }
  return steps;
}

}  // namespace

TEST(Givens, RotationZeroesTheSecondEntry) {
  C a(3.0, -1.0), h(0.5, 0.0);
  double d = std::sqrt(std::norm(a) + std::norm(h));
  C c = a / d, s = -h / d;
  C x = a, y = h;
  givensRotate(c, s, x, y);
  EXPECT_NEAR(std::abs(y), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(x - C(d, 0.0)), 0.0, 1e-15);
  // Unitary: lengths are kept for any pair.
  C p(1.0, 2.0), q(-0.5, 0.25);
  double before = std::norm(p) + std::norm(q);
  givensRotate(c, s, p, q);
  EXPECT_NEAR(std::norm(p) + std::norm(q), before, 1e-14);
}

// Converged solutions against a dense solve, with the printed closing lines
// against the residual of the returned x computed here.
TEST(Gmres, SolvesLikeDenseElimination) {
  struct Case {
    char const* name;
    Dense A;
    surf::PreconditionerType type;
    Dense M;
    int restart;
    double tol;
    double error;  // bound on the relative error of x
  };
  int const n = 24;
  Dense well = randomMatrix(n, 3.0, 1);
  Dense rows = scaled(randomMatrix(n, 3.0, 2), true);
  Dense cols = scaled(randomMatrix(n, 3.0, 3), false);
  std::vector<Case> cases = {
      {"well conditioned, none", well, surf::NONE, {}, 30, 1e-10, 1e-9},
      {"well conditioned, left", well, surf::LEFT_PRE_CONDITIONER, perturbed(well, 0.3, 4), 30,
       1e-10, 1e-9},
      {"well conditioned, right", well, surf::RIGHT_PRE_CONDITIONER, perturbed(well, 0.3, 5), 30,
       1e-10, 1e-9},
      {"rows scaled to 1e-6, left diagonal", rows, surf::LEFT_PRE_CONDITIONER, diagonalOf(rows),
       30, 1e-10, 1e-9},
      {"columns scaled to 1e-6, right diagonal", cols, surf::RIGHT_PRE_CONDITIONER,
       diagonalOf(cols), 30, 1e-10, 1e-9},
      {"rows scaled to 1e-6, none", rows, surf::NONE, {}, 30, 1e-10, 1e-3},
      {"well conditioned, restart 4", well, surf::NONE, {}, 4, 1e-10, 1e-9},
      {"well conditioned, right, restart 3", well, surf::RIGHT_PRE_CONDITIONER,
       perturbed(well, 0.3, 6), 3, 1e-10, 1e-9},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    DenseOperator A{c.A};
    DensePreconditioner M{c.type, c.M};
    Vec b = randomVector(n, 9);
    Vec x(n, C(0.0, 0.0));
    Outcome r = runGmres(A, x, b, M, 10 * c.restart, c.restart, c.tol);
    EXPECT_TRUE(r.converged) << r.out;
    std::vector<C> exact = testutil::denseSolve(c.A, toStd(b));
    EXPECT_LE(norm(minus(toStd(x), exact)), c.error * norm(exact));

    std::vector<C> residual = minus(toStd(b), times(c.A, toStd(x)));
    double expected = norm(residual) / norm(toStd(b));
    if (c.type == surf::LEFT_PRE_CONDITIONER)
      expected = norm(testutil::denseSolve(c.M, residual)) / norm(testutil::denseSolve(c.M, toStd(b)));
    double printed = reportedResidual(r.out);
    EXPECT_LT(printed, c.tol);
    EXPECT_NEAR(printed, expected, 1e-5 * expected + 1e-300);

    int j = reportedIterations(r.out);
    std::vector<int> steps = progressSteps(r.out);
    ASSERT_EQ(static_cast<int>(steps.size()), j);
    for (int k = 0; k < j; ++k) EXPECT_EQ(steps[static_cast<std::size_t>(k)], k + 1);
    // One product per step, one per cycle and the initial one; the right
    // preconditioner is applied once more to the returned x instead of in
    // the initial residual.
    int cycles = outerResiduals(r.out);
    EXPECT_EQ(cycles, (j + c.restart - 1) / c.restart);
    EXPECT_EQ(A.products, 1 + j + cycles);
    EXPECT_EQ(M.solves, c.type == surf::NONE ? 0 : A.products);
  }
}

// Four distinct eigenvalues: converged at the fourth step of the first cycle.
TEST(Gmres, ConsoleLayout) {
  Dense A = randomMatrix(4, 1.0, 7);
  DenseOperator op{A};
  DensePreconditioner none{surf::NONE, {}};
  Vec b = randomVector(4, 8), x(4, C(0.0, 0.0));
  Outcome r = runGmres(op, x, b, none, 100, 10, 1e-8);
  EXPECT_TRUE(r.converged);
  std::string const label = "\touter resid = ";
  std::size_t p = r.out.find(label);
  ASSERT_NE(p, std::string::npos) << r.out;
  std::string residual = r.out.substr(p + label.size(), r.out.find('\n', p) - p - label.size());
  EXPECT_EQ(r.out, "\n1 2 3 4 \touter resid = " + residual +
                       "\n\n\t Number of Gmres iterations := 4\n\t Final residual := " +
                       residual + "\n");
  EXPECT_LT(std::stod(residual), 1e-8);
}

// The count runs on across cycles, with the inner residual at every tenth
// step; the cycle that reaches the limit ends there.
TEST(Gmres, IterationCountAcrossCycles) {
  DenseOperator A{scaled(randomMatrix(40, 1.0, 3), true)};
  DensePreconditioner none{surf::NONE, {}};
  Vec b = randomVector(40, 4), x(40, C(0.0, 0.0));
  Outcome r = runGmres(A, x, b, none, 14, 4, 1e-14);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(reportedIterations(r.out), 14);
  EXPECT_EQ(r.result.steps, 14);
  EXPECT_NE(r.out.find("\n1 2 3 4 \touter resid = "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n5 6 7 8 \touter resid = "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n9 10  inner resid = "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n11 12 \touter resid = "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n13 14 \touter resid = "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("inner resid"), r.out.rfind("inner resid"));

  // With the limit at ten restart lengths and no early stop: ten cycles.
  Vec y(40, C(0.0, 0.0));
  Outcome ten = runGmres(A, y, b, none, 40, 4, 1e-14);
  EXPECT_EQ(reportedIterations(ten.out), 40);
  EXPECT_EQ(outerResiduals(ten.out), 10);
}

// Not converged: false, the limit of steps, also where it ends a cycle
// early, and the closing lines and the result give the true step count and
// the residual of the x that is returned.
TEST(Gmres, NotConvergedReportsTrueCountAndResidual) {
  Dense dense = scaled(randomMatrix(30, 1.0, 5), true);
  for (surf::PreconditionerType type : {surf::NONE, surf::RIGHT_PRE_CONDITIONER}) {
    for (int maxIter : {5, 6}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", limit " << maxIter);
      DenseOperator A{dense};
      DensePreconditioner M{type, diagonalOf(randomMatrix(30, 2.0, 6))};
      Vec b = randomVector(30, 7), x(30, C(0.0, 0.0));
      Outcome r = runGmres(A, x, b, M, maxIter, 2, 1e-12);
      EXPECT_FALSE(r.converged);
      EXPECT_EQ(reportedIterations(r.out), maxIter);
      EXPECT_EQ(r.result.steps, maxIter);
      EXPECT_EQ(progressSteps(r.out).size(), static_cast<std::size_t>(maxIter));
      EXPECT_EQ(outerResiduals(r.out), (maxIter + 1) / 2);
      double expected = norm(minus(toStd(b), times(dense, toStd(x)))) / norm(toStd(b));
      EXPECT_NEAR(reportedResidual(r.out), expected, 1e-5 * expected);
      EXPECT_NEAR(r.result.residual, expected, 1e-12 * expected);
      EXPECT_EQ(r.result.tol, 1e-12);
      EXPECT_GT(expected, 1e-12);
      std::string last = r.out.substr(r.out.rfind("\touter resid = "));
      EXPECT_EQ(std::stod(last.substr(15)), reportedResidual(r.out));
    }
  }
}

// The identity until the first cycle has ended, then a cyclic shift, on
// which restarted GMRES stalls: the estimate ends the first cycle after one
// step while the true residual stays, as when rounding parts the two in a
// run that does not converge. The limit holds all the same.
TEST(Gmres, LimitHoldsAfterAnEarlyFirstCycle) {
  struct SwitchingOperator {
    int products = 0;
    void matMultVec(Vec& y, Vec& x) {
      ++products;
      int const n = x.dim();
      for (int i = 0; i < n; ++i) y[i] = products <= 2 ? x[i] : x[(i + n - 1) % n];
    }
  };
  for (int maxIter : {6, 7}) {
    SCOPED_TRACE(maxIter);
    SwitchingOperator A;
    DensePreconditioner none{surf::NONE, {}};
    Vec b(5, C(0.0, 0.0)), x(5, C(0.0, 0.0));
    b[0] = C(1.0, 0.0);
    ::testing::internal::CaptureStdout();
    GmresResult r = gmres(A, x, b, none, maxIter, 2, 1e-14);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.steps, maxIter);
    EXPECT_EQ(reportedIterations(out), maxIter);
    EXPECT_EQ(out.find("\n1 \touter resid = "), 0u) << out;
    EXPECT_GT(r.residual, 0.1);
  }
}

// b = e1 spans a three-dimensional invariant space: the third step finds
// h(3, 2) = 0 exactly, the residual 0, and the exact solution.
TEST(Gmres, ExhaustedKrylovSpace) {
  Dense A(6, std::vector<C>(6));
  A[1][0] = C(0.0, 2.0);   // A e1 = 2i e2
  A[2][1] = C(-3.0, 0.0);  // A e2 = -3 e3
  A[0][2] = C(0.5, 0.0);   // A e3 = 0.5 e1
  for (std::size_t i = 3; i < 6; ++i) A[i][i] = C(5.0, 1.0);
  DenseOperator op{A};
  DensePreconditioner none{surf::NONE, {}};
  Vec b(6, C(0.0, 0.0)), x(6, C(0.0, 0.0));
  b[0] = C(1.0, 0.0);
  Outcome r = runGmres(op, x, b, none, 100, 10, 1e-14);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(reportedIterations(r.out), 3);
  EXPECT_EQ(reportedResidual(r.out), 0.0);
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(std::abs(x[i] - C(i == 2 ? 2.0 : 0.0, 0.0)), 0.0, 1e-15);
}

TEST(Gmres, NoStepWhenTheLimitIsNotPositive) {
  for (int maxIter : {0, -3}) {
    DenseOperator A{randomMatrix(8, 2.0, 1)};
    DensePreconditioner none{surf::NONE, {}};
    Vec b = randomVector(8, 2), x(8, C(0.5, 0.0));
    Outcome r = runGmres(A, x, b, none, maxIter, 10, 1e-6);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.out, "\n\n\t Number of Gmres iterations := 0\n\t Final residual := 1\n");
    EXPECT_EQ(A.products, 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(x[i], C(0.5, 0.0));
  }
}

// A zero right-hand side gives x = 0 at once, converged, without NaN.
TEST(Gmres, ZeroRightHandSide) {
  for (surf::PreconditionerType type :
       {surf::NONE, surf::LEFT_PRE_CONDITIONER, surf::RIGHT_PRE_CONDITIONER}) {
    Dense dense = randomMatrix(8, 2.0, 1);
    DenseOperator A{dense};
    DensePreconditioner M{type, dense};
    Vec b(8, C(0.0, 0.0)), x(8, C(0.0, 0.0));
    Outcome r = runGmres(A, x, b, M, 100, 10, 1e-6);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.out, "\n\n\t Number of Gmres iterations := 0\n\t Final residual := 0\n");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(x[i], C(0.0, 0.0));
  }
}

// Right preconditioning iterates on u = M x; what comes back is x. With
// M = A one step suffices; a non-zero initial guess is kept and corrected.
TEST(Gmres, RightPreconditionedIterateIsMappedBack) {
  Dense dense = randomMatrix(10, 1.0, 2);
  Vec b = randomVector(10, 3);
  std::vector<C> exact = testutil::denseSolve(dense, toStd(b));
  for (bool zeroGuess : {true, false}) {
    SCOPED_TRACE(zeroGuess ? "x0 = 0" : "x0 random");
    DenseOperator A{dense};
    DensePreconditioner M{surf::RIGHT_PRE_CONDITIONER, dense};
    Vec x = zeroGuess ? Vec(10, C(0.0, 0.0)) : randomVector(10, 4);
    Outcome r = runGmres(A, x, b, M, 100, 10, 1e-10);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(reportedIterations(r.out), 1);
    EXPECT_LE(norm(minus(toStd(x), exact)), 1e-12 * norm(exact));
  }
}

// The basis and work vectors are allocated once per call: the number of
// allocations does not grow with the number of steps.
TEST(Gmres, StepsAllocateNothing) {
  Dense dense = scaled(randomMatrix(30, 1.0, 5), true);
  std::vector<C> d(30);
  for (std::size_t i = 0; i < 30; ++i) d[i] = dense[i][i];
  long counts[2];
  int steps[2] = {3, 60};
  for (int k = 0; k < 2; ++k) {
    DenseOperator A{dense};
    DiagonalPreconditioner M{surf::RIGHT_PRE_CONDITIONER, d};
    Vec b = randomVector(30, 7), x(30, C(0.0, 0.0));
    ::testing::internal::CaptureStdout();
    testutil::startCountingAllocations();
    gmres(A, x, b, M, steps[k], 10, 1e-14);
    counts[k] = testutil::stopCountingAllocations();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(reportedIterations(out), steps[k]);
  }
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_LE(counts[0], 11 + 12);  // the basis of 11 vectors, H, small and work vectors
}
