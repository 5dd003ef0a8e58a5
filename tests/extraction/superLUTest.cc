// Sparse LU wrapper: solutions against a dense reference solve, the factor
// report, condition estimates, fatal paths, growth and repeated cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include <tnt/tnt_vec.h>

#include "extraction/superLU.h"
#include "tests/common/denseSolve.h"
#include "tests/common/testUtil.h"

namespace {

using cplx = std::complex<double>;
using SpMat = rezu::SpColMat<cplx>;
using Vec = TNT::Vector<cplx>;
using testutil::Dense;

using testutil::denseSolve;
using testutil::toDense;

double norm2(std::vector<cplx> const& v) {
  double s = 0;
  for (auto const& z : v) s += std::norm(z);
  return std::sqrt(s);
}

// ||A x - b|| / ||b|| with the product taken from the sparse entries.
double relResidual(SpMat const& A, Vec const& x, std::vector<cplx> const& b) {
  std::vector<cplx> r(b.begin(), b.end());
  for (std::size_t j = 0; j < A.numCol(); ++j)
    for (auto const& e : A.col(j)) r[e.index] -= e.value * x[static_cast<int>(j)];
  return norm2(r) / norm2(b);
}

// Non-symmetric random matrix: a row permutation of a diagonal with
// off-diagonal fill, so that many diagonal entries are zero or tiny and the
// factorisation has to exchange rows. Columns hold their rows shuffled.
SpMat randomMatrix(int n, double density, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_real_distribution<double> p01(0.0, 1.0);
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i) perm[i] = i;
  std::shuffle(perm.begin(), perm.end(), gen);
  SpMat M(n);
  for (int j = 0; j < n; ++j) {
    std::vector<std::pair<int, cplx>> col;
    col.push_back({perm[j], cplx(2.0 + u(gen), u(gen))});
    for (int i = 0; i < n; ++i) {
      if (i == perm[j]) continue;
      if (i == j) {
        if (p01(gen) < 0.3) col.push_back({i, cplx(1e-14 * u(gen), 0.0)});  // tiny diagonal
        continue;                                                           // else zero
      }
      if (p01(gen) < density) col.push_back({i, cplx(u(gen), u(gen))});
    }
    std::shuffle(col.begin(), col.end(), gen);
    for (auto const& e : col) M.insert(e.first, j, e.second);
  }
  return M;
}

std::vector<cplx> randomVector(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cplx> b(n);
  for (auto& z : b) z = cplx(u(gen), u(gen));
  return b;
}

Vec toVec(std::vector<cplx> const& v) {
  Vec x(static_cast<int>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) x[static_cast<int>(i)] = v[i];
  return x;
}

// Factors quietly (the report goes to standard output).
void quietFactor(surf::SuperLU& lu) {
  testing::internal::CaptureStdout();
  lu.factor();
  testing::internal::GetCapturedStdout();
}

// Solves with lu and checks against the dense reference.
void expectSolves(surf::SuperLU& lu, SpMat const& M, unsigned seed, bool sameVector) {
  int const n = static_cast<int>(M.numRow());
  std::vector<cplx> b = randomVector(n, seed);
  std::vector<cplx> ref = denseSolve(toDense(M), b);
  Vec x = toVec(b);
  if (sameVector) {
    lu.solve(x, x);
  } else {
    Vec bv = toVec(b);
    x = Vec(n);
    lu.solve(bv, x);
    for (int i = 0; i < n; ++i) EXPECT_EQ(bv[i], b[i]) << "b changed";
  }
  EXPECT_LT(relResidual(M, x, b), 1e-13) << "n = " << n;
  std::vector<cplx> diff(n);
  for (int i = 0; i < n; ++i) diff[i] = x[i] - ref[i];
  EXPECT_LT(norm2(diff), 1e-10 * norm2(ref)) << "n = " << n;
}

SpMat identity(int n) {
  SpMat M(n);
  for (int i = 0; i < n; ++i) M.insert(i, i, cplx(1.0, 0.0));
  return M;
}

}  // namespace

TEST(SuperLU, RandomPivotingMatricesMatchDenseSolve) {
  struct Case {
    int n;
    double density;
  } cases[] = {{1, 0.0}, {2, 0.5}, {5, 0.3}, {17, 0.2}, {60, 0.08}, {200, 0.02}};
  unsigned seed = 1;
  for (auto const& c : cases) {
    SpMat M = randomMatrix(c.n, c.density, seed++);
    surf::SuperLU lu;
    lu.setup(M);
    quietFactor(lu);
    expectSolves(lu, M, seed++, false);
    expectSolves(lu, M, seed++, true);  // b and x the same vector
  }
}

TEST(SuperLU, RepeatedRowsOfAColumnAddUp) {
  // Column 0 holds row 1 twice and column 2 holds row 2 three times.
  SpMat M(3);
  M.insert(1, 0, cplx(1.0, 1.0));
  M.insert(0, 0, cplx(0.5, 0.0));
  M.insert(1, 0, cplx(2.0, -1.0));
  M.insert(0, 1, cplx(3.0, 0.0));
  M.insert(2, 1, cplx(1.0, 0.0));
  M.insert(2, 2, cplx(1.0, 0.0));
  M.insert(2, 2, cplx(0.0, 1.0));
  M.insert(0, 2, cplx(-1.0, 0.0));
  M.insert(2, 2, cplx(1.0, 0.0));
  surf::SuperLU lu;
  lu.setup(M);
  quietFactor(lu);
  expectSolves(lu, M, 7, false);
}

TEST(SuperLU, LongAugmentingPathIsNotSingular) {
  // Column j < n - 1 holds rows j and j + 1, the last column only row 0: the
  // first free row of each column does not give a full matching.
  int const n = 300;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  SpMat M(n);
  for (int j = 0; j + 1 < n; ++j) {
    M.insert(j, j, cplx(u(gen), 0.1));
    M.insert(j + 1, j, cplx(u(gen), -0.2));
  }
  M.insert(0, n - 1, cplx(u(gen), 0.3));
  surf::SuperLU lu;
  lu.setup(M);
  quietFactor(lu);
  expectSolves(lu, M, 4, true);
}

TEST(SuperLU, FactorReport) {
  SpMat M = randomMatrix(30, 0.1, 11);
  std::uint64_t const entries = M.countNnz();
  surf::SuperLU lu;
  lu.setup(M);
  testing::internal::CaptureStdout();
  lu.factor();
  std::string const out = testing::internal::GetCapturedStdout();
  std::string const afterTag = "\tThe number of nonzero's after LU :=  ";
  std::size_t const at = out.find(afterTag);
  ASSERT_NE(at, std::string::npos) << out;
  long const after = std::atol(out.c_str() + at + afterTag.size());
  long const before = static_cast<long>(entries);
  EXPECT_EQ(out,
            "\n\tThe sparse matrix has been LU factored\n"
            "\tThe number of nonzero's before LU :=  " + std::to_string(before) + "\n" +
                afterTag + std::to_string(after) + "\n" +
                "\tThe number of fill-in's :=   " + std::to_string(after - before) + "\n");
  EXPECT_GE(after, before);
}

TEST(SuperLU, NonZeroCache) {
  // A zero cache is filled with the entry count.
  SpMat M = randomMatrix(8, 0.3, 21);
  std::uint64_t const entries = M.countNnz();
  ASSERT_EQ(M.nnz(), 0u);
  surf::SuperLU lu;
  lu.setup(M);
  EXPECT_EQ(M.nnz(), entries);

  // A set cache is used unchanged (and reported), even when it overstates.
  SpMat N = randomMatrix(8, 0.3, 22);
  N.setNnz(N.countNnz() + 5);
  lu.setup(N);
  EXPECT_EQ(N.nnz(), N.countNnz() + 5);
  testing::internal::CaptureStdout();
  lu.factor();
  std::string const out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("before LU :=  " + std::to_string(N.countNnz() + 5) + "\n"),
            std::string::npos)
      << out;
  expectSolves(lu, N, 23, false);

  // A cache below the entry count does not make the arrays too short.
  SpMat S = randomMatrix(40, 0.3, 24);
  S.setNnz(3);
  surf::SuperLU small;
  small.setup(S);
  quietFactor(small);
  expectSolves(small, S, 25, true);
}

TEST(SuperLU, IdentityConditionEstimates) {
  for (int n : {1, 4, 25}) {
    SpMat M = identity(n);
    surf::SuperLU lu;
    lu.setup(M);
    quietFactor(lu);
    EXPECT_DOUBLE_EQ(lu.estimateCondNum_OneNorm(), 1.0) << n;
    EXPECT_DOUBLE_EQ(lu.estimateCondNum_InfNorm(), 2.0) << n;
  }
}

TEST(SuperLU, ConditionEstimateOfDiagonalMatrix) {
  // diag(1, 1/4, 2): ||A^-1||_1 = ||A^-1||_inf = 4.
  SpMat M(3);
  M.insert(0, 0, cplx(1.0, 0.0));
  M.insert(1, 1, cplx(0.0, 0.25));
  M.insert(2, 2, cplx(2.0, 0.0));
  surf::SuperLU lu;
  lu.setup(M);
  quietFactor(lu);
  EXPECT_NEAR(lu.estimateCondNum_OneNorm(), 4.0, 1e-12);
  EXPECT_NEAR(lu.estimateCondNum_InfNorm(), 8.0, 1e-12);
}

TEST(SuperLU, FatalPaths) {
  SpMat emptyColumn(3);
  emptyColumn.insert(0, 0, cplx(1.0, 0.0));
  emptyColumn.insert(2, 0, cplx(1.0, 0.0));
  emptyColumn.insert(1, 2, cplx(1.0, 0.0));
  SpMat zeroRow(3);
  zeroRow.insert(0, 0, cplx(1.0, 0.0));
  zeroRow.insert(0, 1, cplx(1.0, 0.0));
  zeroRow.insert(2, 2, cplx(1.0, 0.0));
  SpMat rankOne(2);  // [[1, 2], [2, 4]] (1 + i)
  rankOne.insert(0, 0, cplx(1.0, 1.0));
  rankOne.insert(1, 0, cplx(2.0, 2.0));
  rankOne.insert(1, 1, cplx(4.0, 4.0));
  rankOne.insert(0, 1, cplx(2.0, 2.0));
  SpMat sharedRow(3);  // columns 0 and 1 hold only row 2
  sharedRow.insert(2, 0, cplx(1.0, 0.0));
  sharedRow.insert(2, 1, cplx(2.0, 0.0));
  sharedRow.insert(0, 2, cplx(1.0, 0.0));
  sharedRow.insert(1, 2, cplx(1.0, 0.0));
  sharedRow.insert(2, 2, cplx(1.0, 0.0));
  SpMat allZero(4);
  struct Case {
    char const* name;
    SpMat* M;
    int ncol;
  } factorCases[] = {
      {"empty column", &emptyColumn, 3},
      {"zero row", &zeroRow, 3},
      {"rank one", &rankOne, 2},
      {"two columns on one row", &sharedRow, 3},
      {"no entries", &allZero, 4},
  };
  for (auto const& c : factorCases) {
    auto r = testutil::runInChild([&] {
      surf::SuperLU lu;
      lu.setup(*c.M);
      lu.factor();
    });
    EXPECT_EQ(r.exitCode, 1) << c.name;
    int info = 0;
    EXPECT_EQ(std::sscanf(r.err.c_str(), "error #%d", &info), 1) << c.name << ": " << r.err;
    EXPECT_GE(info, 1) << c.name;
    EXPECT_LE(info, c.ncol) << c.name;
    EXPECT_EQ(r.err, "error #" + std::to_string(info) + ", AC.ncol " + std::to_string(c.ncol) + "\n")
        << c.name;
    EXPECT_EQ(r.out,
              "\n\t Error in SuperLU::factor()\n"
              "\t SuperLU fails to factor the sparse matrix\n"
              "\t Exit ... \n")
        << c.name;
  }

  SpMat nonSquare(2, 3);
  nonSquare.insert(0, 0, cplx(1.0, 0.0));
  SpMat badRow(2);
  badRow.insert(0, 0, cplx(1.0, 0.0));
  badRow.insert(2, 1, cplx(1.0, 0.0));
  struct SetupCase {
    SpMat* M;
    char const* message;
  } setupCases[] = {
      {&nonSquare, "The sparse matrix is not square"},
      {&badRow, "Row index out of range in the sparse matrix"},
  };
  for (auto const& c : setupCases) {
    auto r = testutil::runInChild([&] {
      surf::SuperLU lu;
      lu.setup(*c.M);
    });
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_EQ(r.out, std::string("\n\t Error in SuperLU::setup()\n\t ") + c.message +
                         "\n\t Exit ... \n");
  }
}

TEST(SuperLU, CallsOutOfOrderThrow) {
  surf::SuperLU lu;
  Vec b(2), x(2);
  EXPECT_THROW(lu.factor(), std::domain_error);
  EXPECT_THROW(lu.solve(b, x), std::domain_error);
  EXPECT_THROW(lu.estimateCondNum_OneNorm(), std::domain_error);
  SpMat M = identity(3);
  lu.setup(M);
  quietFactor(lu);
  EXPECT_THROW(lu.solve(b, x), std::domain_error);  // vectors shorter than the matrix
}

TEST(SuperLU, LaterSetupsGrowTheArrays) {
  surf::SuperLU lu;
  SpMat small = randomMatrix(4, 0.3, 31);
  lu.setup(small);
  quietFactor(lu);
  expectSolves(lu, small, 32, false);

  // Same order, many more non-zeros.
  SpMat denser = randomMatrix(4, 1.0, 33);
  ASSERT_GT(denser.countNnz(), small.countNnz());
  lu.setup(denser);
  quietFactor(lu);
  expectSolves(lu, denser, 34, true);

  // More rows, columns and non-zeros.
  SpMat larger = randomMatrix(120, 0.05, 35);
  lu.setup(larger);
  quietFactor(lu);
  expectSolves(lu, larger, 36, false);

  // Back to a small one on the grown arrays.
  lu.setup(small);
  quietFactor(lu);
  expectSolves(lu, small, 37, true);
}

TEST(SuperLU, RepeatedCyclesGiveIdenticalResults) {
  SpMat M = randomMatrix(50, 0.1, 41);
  std::vector<cplx> b = randomVector(50, 42);
  surf::SuperLU lu;
  std::string firstReport;
  Vec first;
  for (int cycle = 0; cycle < 20; ++cycle) {
    lu.setup(M);
    testing::internal::CaptureStdout();
    lu.factor();
    std::string const report = testing::internal::GetCapturedStdout();
    Vec x = toVec(b);
    lu.solve(x, x);
    double const c1 = lu.estimateCondNum_OneNorm();
    EXPECT_GT(c1, 0.0);
    if (cycle == 0) {
      firstReport = report;
      first = x;
      EXPECT_LT(relResidual(M, x, b), 1e-13);
      continue;
    }
    EXPECT_EQ(report, firstReport) << cycle;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(x[i], first[i]) << cycle;
  }
  // Several right-hand sides on one factorisation.
  for (unsigned s = 50; s < 55; ++s) expectSolves(lu, M, s, s % 2 == 0);
}

// Stale factors can be freed early: solves and estimates refuse until the
// matrix of the latest setup is factored again, which gives the same solve.
TEST(SuperLU, ReleasedFactorsRefuseUntilFactoredAgain) {
  surf::SuperLU lu;
  lu.releaseFactors();  // nothing to free yet
  SpMat M = randomMatrix(40, 0.1, 61);
  std::vector<cplx> b = randomVector(40, 62);
  lu.setup(M);
  quietFactor(lu);
  Vec first = toVec(b);
  lu.solve(first, first);
  lu.releaseFactors();
  lu.releaseFactors();
  Vec x = toVec(b);
  EXPECT_THROW(lu.solve(x, x), std::domain_error);
  EXPECT_THROW(lu.estimateCondNum_OneNorm(), std::domain_error);
  EXPECT_THROW(lu.estimateCondNum_InfNorm(), std::domain_error);
  quietFactor(lu);
  lu.solve(x, x);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(x[i], first[i]) << i;
}
