// Sparse LU factorisation of one square complex matrix, with solves and
// condition estimates (a wrapper around the SuperLU library).
#ifndef OMBRIX_EXTRACTION_SUPERLU_H
#define OMBRIX_EXTRACTION_SUPERLU_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "inc/spMat.h"

namespace surf {

class SuperLU {
 public:
  SuperLU();
  ~SuperLU();
  SuperLU(SuperLU const&) = delete;
  SuperLU& operator=(SuperLU const&) = delete;

  // Converts M to compressed columns. Uses M's cached non-zero count; a zero
  // cache is filled with the number of entries. The arrays grow when M needs
  // more room than an earlier matrix. Drops the factors of an earlier matrix.
  void setup(rezu::SpColMat<std::complex<double>>& M);

  // Factorises the matrix of the latest setup and prints the fill-in report.
  void factor();
  // Frees the factors once they are stale; the arrays and the matrix of the
  // latest setup stay, and solve or an estimate needs a new factor.
  void releaseFactors();

  // Solves A x = b with the factors; b and x may be the same vector. x must
  // already hold at least as many entries as A has rows.
  template <class VecB, class VecX>
  void solve(VecB const& b, VecX& x);

  // y = A x with the matrix of the latest setup (the matrix the factors
  // belong to); x and y hold at least as many entries as A has rows and
  // columns and are not the same vector.
  void multiply(std::complex<double> const* x, std::complex<double>* y) const;

  // Estimate of the one-norm of the inverse (anorm 1).
  double estimateCondNum_OneNorm();
  // Twice the estimate of the infinity-norm of the inverse (anorm 2).
  double estimateCondNum_InfNorm();

  // Allocates the arrays for the stored counts (setup does this itself).
  void allocate();

  // Memory for a square matrix of n columns and nnz stored entries, in
  // bytes. The wrapper's arrays: the compressed copy (20 bytes an entry),
  // the permutations, the work vector and the rank check's lists.
  static std::uint64_t arrayBytes(std::uint64_t n, std::uint64_t nnz);
  // The address space that factor() has the library reserve for L and U
  // before their size is known: F nnz values and row indices for each (F
  // the library's fill guess) and F/4 nnz row indices of L's structure.
  // The pages the fill does not reach stay untouched, so only a limit on
  // the address space feels the difference.
  static std::uint64_t factorReserveBytes(std::uint64_t n, std::uint64_t nnz);
  // The library's work space while factor() runs: the integer and complex
  // work arrays of its column panels and the pattern of A^T + A that the
  // column ordering builds.
  static std::uint64_t factorWorkBytes(std::uint64_t n, std::uint64_t nnz);

 private:
  struct Impl;

  std::complex<double>* workVector();
  void solveWorkVector();  // solves in place in the work vector
  bool hasFactors() const;

  bool allocated_;
  int numRow_;
  int numCol_;
  int nnz_;
  std::unique_ptr<Impl> impl_;  // library descriptors, factors and arrays
};

template <class VecB, class VecX>
void SuperLU::solve(VecB const& b, VecX& x) {
  if (!hasFactors())
    throw std::domain_error("SuperLU::solve(): no LU factors (setup and factor first)");
  if (static_cast<std::size_t>(b.dim()) < static_cast<std::size_t>(numRow_) ||
      static_cast<std::size_t>(x.dim()) < static_cast<std::size_t>(numRow_))
    throw std::domain_error("SuperLU::solve(): vector shorter than the matrix");
  std::complex<double>* w = workVector();
  for (int i = 0; i < numRow_; ++i) w[i] = b[i];
  solveWorkVector();
  for (int i = 0; i < numRow_; ++i) x[i] = w[i];
}

}  // namespace surf

#endif
