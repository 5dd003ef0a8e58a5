// Dense inverse with partial pivoting and the Hermitian inner product.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

#include "inc/cmat.h"
#include "inc/vec.h"
#include "tests/common/testUtil.h"

namespace {

using cplx = std::complex<double>;
using CMat = TNT::Matrix<cplx>;

// Takes the entries row by row, so v must hold at least rows * cols of them; in a 2 x 3 matrix,
// element (1, 0) is v[3].
CMat makeMatrix(int rows, int cols, std::vector<cplx> const& v) {
  CMat M(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) M[i][j] = v[static_cast<std::size_t>(i * cols + j)];
  return M;
}

// max |(A B - I)_ij|
template <class T>
double distanceFromIdentity(TNT::Matrix<T> const& A, TNT::Matrix<T> const& B) {
  // The size comes from A alone, so both matrices must be square and of the same order.
  int const n = A.num_rows();
  double d = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      T s = T();
      for (int k = 0; k < n; ++k) s += A[i][k] * B[k][j];
      // Converting the 1 or 0 to T lets one template serve real and complex matrices; std::abs
      // then gives a real magnitude for either.
      d = std::max(d, std::abs(s - T(i == j ? 1.0 : 0.0)));
    }
  return d;
}

}  // namespace

TEST(Invert, SmallClosedForms) {
  // The inverses are worked out by hand: {4, 2, 2, 3} has determinant 8, giving 3/8, -2/8 and 4/8.
  // In the anti-diagonal case 2 and 8 trade places as 1/8 and 1/2, so a row exchange that is not
  // carried into the result shows up.
  struct Case {
    int n;
    std::vector<cplx> a, inv;
  } cases[] = {
      {1, {2.0}, {0.5}},
      {2, {4.0, 2.0, 2.0, 3.0}, {0.375, -0.25, -0.25, 0.5}},
      {2, {0.0, 1.0, 1.0, 0.0}, {0.0, 1.0, 1.0, 0.0}},  // zero leading pivot
      {2, {cplx(0, 1), 0.0, 0.0, cplx(0, -2)}, {cplx(0, -1), 0.0, 0.0, cplx(0, 0.5)}},
      {3, {0.0, 0.0, 2.0, 0.0, 4.0, 0.0, 8.0, 0.0, 0.0},  // anti-diagonal
       {0.0, 0.0, 0.125, 0.0, 0.25, 0.0, 0.5, 0.0, 0.0}},
  };
  for (auto const& c : cases) {
    CMat M = makeMatrix(c.n, c.n, c.a);
    TNT::invert(M);
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j)
        EXPECT_NEAR(std::abs(M[i][j] - c.inv[static_cast<std::size_t>(i * c.n + j)]), 0.0, 1e-15)
            << "n = " << c.n << " (" << i << ", " << j << ")";
  }
  // A default matrix has no rows; inverting it must return normally instead of ending the process
  // as a singular one does.
  CMat empty;
  TNT::invert(empty);
  EXPECT_EQ(empty.num_rows(), 0);
}

TEST(Invert, RandomComplexMatrices) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {1, 2, 3, 6, 13, 40}) {
    // Small scales must not count as singular.
    for (double scale : {1.0, 1e-20, 1e9}) {
      for (bool zeroDiagonal : {false, true}) {
        CMat A(n, n);
        // A zero diagonal forces a row exchange at the first column. The n > 1 guard is needed
        // because a 1 x 1 zero matrix has no inverse.
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j)
            A[i][j] = (zeroDiagonal && i == j && n > 1) ? cplx(0.0)
                                                         : scale * cplx(u(gen), u(gen));
        // invert() works in place, so A is kept for the products below.
        CMat inv = A;
        TNT::invert(inv);
        // Scale-free check: A * inv(A) = I and inv(A) * A = I.
        EXPECT_LT(distanceFromIdentity(A, inv), 1e-11) << n << " " << scale << " " << zeroDiagonal;
        EXPECT_LT(distanceFromIdentity(inv, A), 1e-11) << n << " " << scale << " " << zeroDiagonal;
      }
    }
  }
}

TEST(Invert, RealMatrix) {
  TNT::Matrix<double> A(3, 3);
  double const v[9] = {0, 2, 1, 1, 0, 3, 4, 1, 0};
  // Fills row by row: i = 5 is row 1, column 2. The leading entry is 0, so the real version has to
  // pivot too.
  for (int i = 0; i < 9; ++i) A[i / 3][i % 3] = v[i];
  TNT::Matrix<double> inv = A;
  TNT::invert(inv);
  EXPECT_LT(distanceFromIdentity(A, inv), 1e-14);
}

TEST(Invert, SingularAndNonSquareAreFatal) {
  // The column in each message is where elimination runs out of pivots. For {1, 2, 2, 4} the
  // second column cancels to 0, hence column 1. For the zero matrix the threshold is itself 0, and
  // the strict comparison 0 > 0 already fails in column 0.
  struct Case {
    int rows, cols;
    std::vector<cplx> a;
    std::string message;
  } cases[] = {
      {2, 2, {1.0, 2.0, 2.0, 4.0},
       "Singular matrix: no pivot in column 1 satisfies abs(mat[i][k]) > n * DBL_EPSILON * "
       "max abs(mat[i][j])"},
      {2, 2, {0.0, 0.0, 0.0, 0.0},
       "Singular matrix: no pivot in column 0 satisfies abs(mat[i][k]) > n * DBL_EPSILON * "
       "max abs(mat[i][j])"},
      {3, 3, {cplx(1, 2), 3.0, 4.0, 0.0, 0.0, 0.0, 5.0, 6.0, cplx(7, 1)},  // zero row
       "Singular matrix: no pivot in column 2 satisfies abs(mat[i][k]) > n * DBL_EPSILON * "
       "max abs(mat[i][j])"},
      {3, 3, {1.0, 2.0, 3.0, 0.0, 1.0, 5.0, 1.0, 2.0, 3.0},  // two equal rows
       "Singular matrix: no pivot in column 2 satisfies abs(mat[i][k]) > n * DBL_EPSILON * "
       "max abs(mat[i][j])"},
      {2, 3, {1.0, 0.0, 0.0, 0.0, 1.0, 0.0},
       "Cannot invert a 2 x 3 matrix: mat.num_rows() == mat.num_cols() fails"},
      {3, 1, {1.0, 2.0, 3.0},
       "Cannot invert a 3 x 1 matrix: mat.num_rows() == mat.num_cols() fails"},
  };
  for (auto const& c : cases) {
    // A fatal error ends the process with code 1, so each case runs in a child and the loop can go
    // on.
    auto r = testutil::runInChild([&] {
      CMat M = makeMatrix(c.rows, c.cols, c.a);
      TNT::invert(M);
    });
    EXPECT_EQ(r.exitCode, 1) << c.message;
    // The whole output is compared, so changing the wording or spacing of the message, or printing
    // anything more, fails the test.
    EXPECT_EQ(r.out, "\n\t Error in TNT::invert()\n\t " + c.message + "\n\t Exit ... \n");
  }
}

TEST(InnerProd, ConjugatesTheFirstArgument) {
  TNT::Vector<cplx> a(2), b(2);
  a[0] = cplx(1, 2);
  a[1] = cplx(3, -1);
  b[0] = cplx(2, 0);
  b[1] = cplx(0, 1);
  // conj(1 + 2i) * 2 + conj(3 - i) * i = (2 - 4i) + (-1 + 3i) = 1 - i. Swapping the arguments
  // conjugates the result, and a vector with itself gives the real sum 5 + 10.
  EXPECT_EQ(TNT::inner_prod(a, b), cplx(1, -1));
  EXPECT_EQ(TNT::inner_prod(b, a), cplx(1, 1));
  EXPECT_EQ(TNT::inner_prod(a, a), cplx(15, 0));

  TNT::Vector<double> x(3), y(3);
  for (int i = 0; i < 3; ++i) {
    x[i] = i + 1;
    y[i] = i + 4;
  }
  // 1 * 4 + 2 * 5 + 3 * 6 = 32; for real elements conjugation changes nothing.
  EXPECT_EQ(TNT::inner_prod(x, y), 32.0);
  EXPECT_EQ(TNT::inner_prod(TNT::Vector<cplx>(), TNT::Vector<cplx>()), cplx(0, 0));
}
