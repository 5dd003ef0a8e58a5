// Additions to the dense vector container: the Hermitian inner product.
#ifndef OMBRIX_INC_VEC_H
#define OMBRIX_INC_VEC_H

#include <tnt/tnt_vec.h>

#include <cassert>
#include <complex>

namespace TNT {

namespace detail {
inline double conjugate(double x) { return x; }
template <class T>
std::complex<T> conjugate(std::complex<T> const& x) { return std::conj(x); }
}  // namespace detail

// Sum of conj(A[i]) * B[i] over two vectors of equal length.
template <class T>
T inner_prod(Vector<T> const& A, Vector<T> const& B) {
  Subscript const N = A.dim();
  assert(N == B.dim());
  T sum = T();
  for (Subscript i = 0; i < N; ++i) sum += detail::conjugate(A[i]) * B[i];
  return sum;
}

}  // namespace TNT

#endif
