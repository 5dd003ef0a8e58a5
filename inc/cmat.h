// Additions to the dense matrix container: the in-place inverse.
#ifndef OMBRIX_INC_CMAT_H
#define OMBRIX_INC_CMAT_H

#include "inc/tntMatrix.h"

#include <cfloat>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "driver/service.h"

namespace TNT {

// Replaces the square matrix mat by its inverse: Gauss-Jordan elimination
// in place with partial pivoting (row exchanges, undone on the columns of
// the inverse at the end). A pivot counts as zero when its magnitude is not
// above n * DBL_EPSILON times the largest magnitude in mat; a singular or
// non-square matrix is a fatal error.
template <class T>
void invert(Matrix<T>& mat) {
  using std::abs;
  if (mat.num_rows() != mat.num_cols())
    surf::errorMessage("TNT::invert()",
                       "Cannot invert a " + std::to_string(mat.num_rows()) + " x " +
                           std::to_string(mat.num_cols()) +
                           " matrix: mat.num_rows() == mat.num_cols() fails");
  Subscript const n = mat.num_rows();
  if (n == 0) return;

  double scale = 0.0;
  for (Subscript i = 0; i < n; ++i)
    for (Subscript j = 0; j < n; ++j) {
      double const a = abs(mat[i][j]);
      if (std::isfinite(a) && a > scale) scale = a;
    }
  double const tiny = static_cast<double>(n) * DBL_EPSILON * scale;

  std::vector<Subscript> pivotRow(static_cast<std::size_t>(n));
  for (Subscript k = 0; k < n; ++k) {
    Subscript best = k;
    double bestAbs = -1.0;
    for (Subscript i = k; i < n; ++i) {
      double const a = abs(mat[i][k]);
      if (a > bestAbs) {
        bestAbs = a;
        best = i;
      }
    }
    if (!(bestAbs > tiny))
      surf::errorMessage("TNT::invert()",
                         "Singular matrix: no pivot in column " + std::to_string(k) +
                             " satisfies abs(mat[i][k]) > n * DBL_EPSILON * max abs(mat[i][j])");
    pivotRow[static_cast<std::size_t>(k)] = best;
    if (best != k)
      for (Subscript l = 0; l < n; ++l) std::swap(mat[k][l], mat[best][l]);

    T const p = T(1) / mat[k][k];
    for (Subscript i = 0; i < n; ++i) mat[i][k] *= p;
    mat[k][k] = p;
    for (Subscript l = 0; l < n; ++l) {
      if (l == k) continue;
      T const c = -mat[k][l];
      for (Subscript i = 0; i < n; ++i) {
        if (i == k)
          mat[k][l] = c * mat[k][k];
        else
          mat[i][l] += c * mat[i][k];
      }
    }
  }
  // Row k was exchanged with row pivotRow[k]: exchange the columns back.
  for (Subscript k = n - 1; k >= 0; --k) {
    Subscript const r = pivotRow[static_cast<std::size_t>(k)];
    if (r != k)
      for (Subscript i = 0; i < n; ++i) std::swap(mat[i][k], mat[i][r]);
  }
}

}  // namespace TNT

#endif
