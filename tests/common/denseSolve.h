// An independent dense reference for the sparse solvers in the tests.
#ifndef OMBRIX_TESTS_COMMON_DENSESOLVE_H
#define OMBRIX_TESTS_COMMON_DENSESOLVE_H

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

#include "inc/spMat.h"

namespace testutil {

using Dense = std::vector<std::vector<std::complex<double>>>;

// Dense copy of a column matrix; repeated entries add up.
inline Dense toDense(rezu::SpColMat<std::complex<double>> const& M) {
  Dense D(M.numRow(), std::vector<std::complex<double>>(M.numCol()));
  for (std::size_t j = 0; j < M.numCol(); ++j)
    for (auto const& e : M.col(j)) D[e.index][j] += e.value;
  return D;
}

// Gaussian elimination with partial pivoting.
inline std::vector<std::complex<double>> denseSolve(Dense A, std::vector<std::complex<double>> b) {
  using C = std::complex<double>;
  std::size_t const n = A.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(A[i][k]) > std::abs(A[p][k])) p = i;
    std::swap(A[k], A[p]);
    std::swap(b[k], b[p]);
    for (std::size_t i = k + 1; i < n; ++i) {
      C const m = A[i][k] / A[k][k];
      if (m == C(0)) continue;
      for (std::size_t j = k; j < n; ++j) A[i][j] -= m * A[k][j];
      b[i] -= m * b[k];
    }
  }
  std::vector<C> x(n);
  for (std::size_t k = n; k-- > 0;) {
    C s = b[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= A[k][j] * x[j];
    x[k] = s / A[k][k];
  }
  return x;
}

}  // namespace testutil

#endif
