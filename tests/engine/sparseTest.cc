// Sparse containers, grid arrays and their products, against dense products.
// GCC reports TNT's matrix destructor (it deletes a pointer it had
// offset by one) as freeing a non-heap object when inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "inc/TArray.h"
#include "inc/myArray.h"
#include "inc/spMat.h"

using C = std::complex<double>;

namespace {

using GridArray = rezu::TArray<fftw_complex, rezu::GridDataTag>;

// Builds a std::complex from the two fields of an entry, so a test can compare grid values with ==
// against ordinary complex arithmetic.
C at(GridArray const& g, std::size_t n) { return C(g[n].re, g[n].im); }

void fill(GridArray& g, C v) {
  for (std::size_t n = 0; n < g.size(); ++n) {
    g[n].re = v.real();
    g[n].im = v.imag();
  }
}

}  // namespace

TEST(SpMat, SizesAndAppendOrder) {
  // A second argument of 0 makes the matrix square: the row count reads back as 5, the column
  // count.
  rezu::SpColMat<double> c(5, 0);
  EXPECT_EQ(c.numCol(), 5u);
  EXPECT_EQ(c.numRow(), 5u);
  EXPECT_EQ(c.nnz(), 0u);
  rezu::SpRowMat<C> r(3, 7);
  EXPECT_EQ(r.numRow(), 3u);
  EXPECT_EQ(r.numCol(), 7u);
  // Entries keep the order of insertion, here 6, 2, 6. Nothing is sorted or merged, and the
  // explicit zero in column 2 still counts as one of the three.
  r.insert(1, 6, C(1, 2));
  r.insert(1, 2, C(0, 0));
  r.insert(1, 6, C(3, 0));
  ASSERT_EQ(r.row(1).size(), 3u);
  EXPECT_EQ(r.row(1)[0].index, 6u);
  EXPECT_EQ(r.row(1)[1].index, 2u);
  EXPECT_EQ(r.row(1)[2].value, C(3, 0));
  EXPECT_EQ(r.countNnz(), 3u);
  // The stored count is separate from the entries: insert() leaves it at 0 until setNnz() is given
  // the result of countNnz().
  EXPECT_EQ(r.nnz(), 0u);
  r.setNnz(r.countNnz());
  EXPECT_EQ(r.nnz(), 3u);
  rezu::SpRowMat<C> copy = r;
  r.row(1).clear();
  EXPECT_EQ(copy.row(1).size(), 3u);
}

TEST(SpMat, ProjectionAccumulatesAndClearsOnlyItsRows) {
  GridArray g;
  g.resize(1, 2, 2);  // 16 entries
  // The fill value exposes both mistakes: the 10 entries that P covers must be cleared before
  // accumulating, and the 6 beyond them must still hold 9 + 9i.
  fill(g, C(9, 9));
  rezu::SpColMat<double> P(3, 10);  // 3 columns, 10 rows
  P.insert(4, 0, 0.5);
  P.insert(4, 0, 0.25);  // same index twice
  P.insert(9, 1, -1.0);
  P.insert(4, 2, 2.0);
  std::vector<C> x = {C(1, 2), C(-3, 1), C(0.5, -1)};
  rezu::matMultVec(g, P, x.data());
  std::vector<C> dense(10, C(0));
  for (std::size_t c = 0; c < 3; ++c) {
    for (auto const& e : P.col(c)) dense[e.index] += e.value * x[c];
  }
  // Exact comparison works because every value and weight is a short binary fraction. Entry 4 is
  // 0.75 * (1 + 2i) + 2 * (0.5 - i) = 1.75 - 0.5i.
  for (std::size_t n = 0; n < 10; ++n) EXPECT_EQ(at(g, n), dense[n]) << n;
  EXPECT_EQ(at(g, 4), 0.75 * x[0] + 2.0 * x[2]);
  for (std::size_t n = 10; n < 16; ++n) EXPECT_EQ(at(g, n), C(9, 9)) << n;
}

TEST(SpMat, InterpolationLeavesTheTailOfY) {
  GridArray g;
  g.resize(1, 1, 2);
  for (std::size_t n = 0; n < g.size(); ++n) {
    g[n].re = 1.0 + n;
    g[n].im = -0.5 * n;
  }
  rezu::SpRowMat<double> I(2, 8);
  I.insert(0, 3, 2.0);
  I.insert(0, 1, -1.0);
  // y is longer than the 2 rows of I. Row 0 gives 2 * (4 - 1.5i) - (2 - 0.5i) = 6 - 2.5i, the
  // empty row 1 must overwrite its 7 + 7i with zero, and the last two elements stay as they are.
  std::vector<C> y(4, C(7, 7));
  rezu::matMultVec(y, I, g);
  EXPECT_EQ(y[0], 2.0 * at(g, 3) - at(g, 1));
  EXPECT_EQ(y[1], C(0));  // empty row
  EXPECT_EQ(y[2], C(7, 7));
  EXPECT_EQ(y[3], C(7, 7));
}

TEST(SpMat, DenseByOrderedSparseUsesOnlyTheOrder) {
  TNT::Matrix<C> M(3, 2);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 2; ++k) M[i][k] = C(i + 1, k - i);
  }
  rezu::SpVec<double> a, b;
  // The n-th entry of the sparse vector multiplies column n of M, whatever index it carries.
  // Indices 7 and 3 would lie outside the 2 columns, yet a gives the same product as b. Row 0 is
  // 1.5 * 1 - 2 * (1 + i) = -0.5 - 2i.
  a.append(7, 1.5);
  a.append(3, -2.0);
  b.append(0, 1.5);
  b.append(1, -2.0);
  TNT::Vector<C> ya(3), yb(3);
  rezu::matMultVec(ya, M, a);
  rezu::matMultVec(yb, M, b);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ya[i], yb[i]);
    EXPECT_EQ(ya[i], M[i][0] * 1.5 + M[i][1] * -2.0);
  }
  rezu::SpVec<double> empty;
  // ya still holds the earlier product, so the zero shows that the result is overwritten even when
  // there is nothing to add.
  rezu::matMultVec(ya, M, empty);
  EXPECT_EQ(ya[1], C(0));
}

TEST(SpMat, RowMatrixTimesVectorAgainstDense) {
  rezu::SpRowMat<double> A(4, 5);
  double dense[4][5] = {};
  int seed = 3;
  for (int i = 0; i < 4; ++i) {
    if (i == 2) continue;  // an empty row
    for (int j = 0; j < 5; ++j) {
      // A fixed recurrence gives the same pattern on each run. From seed 3 it yields 21, 81, 79:
      // the first two are multiples of 3 and leave gaps, the third puts 7.9 - 5 = 2.9 in column 2.
      seed = (seed * 37 + 11) % 101;
      if (seed % 3 == 0) continue;
      double v = seed / 10.0 - 5.0;
      A.insert(i, j, v);
      dense[i][j] += v;
    }
  }
  A.insert(0, 1, 0.5);  // repeated index
  dense[0][1] += 0.5;
  TNT::Vector<C> x(5);
  for (int j = 0; j < 5; ++j) x[j] = C(j - 2, 0.5 * j);
  TNT::Vector<C> y = A * x;
  ASSERT_EQ(y.dim(), 4);
  for (int i = 0; i < 4; ++i) {
    C ref(0);
    for (int j = 0; j < 5; ++j) ref += dense[i][j] * x[j];
    // A tolerance is needed here, since tenths are not exact in binary and the sparse row may be
    // summed in another order than the dense one.
    EXPECT_NEAR(std::abs(y[i] - ref), 0.0, 1e-13) << i;
  }
  EXPECT_EQ(y[2], C(0));
}

TEST(MyArray, ResizeKeepsStorageUnlessItGrows) {
  rezu::MyArray<double> a;
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  a.resize(10);
  for (int i = 0; i < 10; ++i) a[i] = i;
  // Kept to show that shrinking, or resizing to the same length, neither moves the block nor loses
  // the leading elements.
  double* p = a.data();
  a.resize(4);
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a.data(), p);
  EXPECT_EQ(a[3], 3.0);
  a.resize(4);
  EXPECT_EQ(a.data(), p);
  a.resize(6);  // grows past the current length: new storage
  EXPECT_EQ(a.size(), 6u);
  a[5] = 1.0;
  rezu::MyArray<double> b(a);
  EXPECT_NE(b.data(), a.data());
  EXPECT_EQ(b[5], 1.0);
  rezu::MyArray<double> c;
  c = b;
  b[5] = 2.0;
  EXPECT_EQ(c[5], 1.0);
}

TEST(MyArray, AssertionsOnZeroLengthAndIndex) {
#ifdef NDEBUG
  // Without assertions the statements below would not abort, and the death tests would fail.
  GTEST_SKIP() << "assertions are compiled out";
#else
  // The second argument is matched against the assertion's printed text, so renaming n or N_ in
  // the asserted conditions breaks these tests.
  EXPECT_DEATH({ rezu::MyArray<double> a; a.resize(0); }, "n > 0");
  EXPECT_DEATH({ rezu::MyArray<double> a; a.resize(3); a[3] = 1.0; }, "i < N_");
#endif
}

TEST(TArray, LayoutsAndSizes) {
  rezu::TArray<fftw_complex, rezu::GridDataTag> g;
  g.resize(2, 3, 4);
  // The numbers fit a 2 x 6 x 8 layout, with y and z doubled but not x: 96 entries, and (1, 2, 3)
  // lands at 67.
  EXPECT_EQ(g.size(), 4u * 2 * 3 * 4);
  EXPECT_EQ(g.index(1, 2, 3), (1u * 6 + 2) * 8 + 3);
  rezu::TArray<fftw_complex, rezu::KernelTag> kc;
  kc.resize(2, 3, 4);
  EXPECT_EQ(kc.size(), 8u * 2 * 3 * 4);
  // A kernel doubles all three axes, 4 x 6 x 8, so (3, 5, 7) is its last entry, 191.
  EXPECT_EQ(kc.index(3, 5, 7), (3u * 6 + 5) * 8 + 7);
  rezu::TArray<double, rezu::KernelTag> kr;
  kr.resize(2, 3, 4);
  EXPECT_EQ(kr.size(), 8u * 2 * 3 * 4);
  // speq() has one complex value for each of the 4 * 6 rows, outside the main block. The complex
  // view pairs two reals, so its rows are 4 long and (3, 5, 3) is entry 95 of 96.
  EXPECT_EQ(kr.speqSize(), 4u * 2 * 3);
  EXPECT_EQ(kr.complexIndex(3, 5, 3), (3u * 6 + 5) * 4 + 3);
  kr(3, 5, 7) = 2.5;
  EXPECT_EQ(kr[kr.index(3, 5, 7)], 2.5);
  // The complex view covers the same storage.
  EXPECT_EQ(reinterpret_cast<double*>(kr.complexData()), kr.data());
  kr.speq()[0].re = 1.0;
  rezu::TArray<double, rezu::KernelTag> copy(kr);
  // A copy must duplicate both blocks, the main data and speq(); nz() still reports the undoubled
  // 4.
  EXPECT_NE(copy.speq(), kr.speq());
  EXPECT_EQ(copy.speq()[0].re, 1.0);
  EXPECT_EQ(copy(3, 5, 7), 2.5);
  EXPECT_EQ(copy.nz(), 4u);
}
