// Moore-Penrose pseudo-inverse through the singular value decomposition
// A = U S V^T of LAPACK:
//
//   A+ = V S+ U^T,  S+_i = 1/s_i for s_i >= 1e-10 s_0, else 0.
//
// The zero matrix (s_0 = 0) has the zero pseudo-inverse.
#ifndef OMBRIX_INC_DENSE_H
#define OMBRIX_INC_DENSE_H

namespace rezu {

// a: row pointers to an m x n matrix held in a square block of max(m, n)
// rows of max(m, n) doubles. On return rows 0..n-1, columns 0..m-1 of the
// block hold the n x m pseudo-inverse and every other entry is 0. Returns
// the numerical rank (singular values above 2.22e-16 * s_0 * max(m, n)).
// A failure of the decomposition prints its report on standard output and
// exits with code 1.
int pseudo_inverse(double** a, int m, int n);

}  // namespace rezu

#endif
