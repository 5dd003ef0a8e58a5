#include "inc/dense.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "inc/constants.h"

// LAPACK's singular value decomposition; the two trailing arguments are
// the hidden lengths of the Fortran character arguments jobu and jobvt.
extern "C" void dgesvd_(char const* jobu, char const* jobvt, int const* m, int const* n, double* a,
                        int const* lda, double* s, double* u, int const* ldu, double* vt,
                        int const* ldvt, double* work, int const* lwork, int* info,
                        std::size_t jobuLength, std::size_t jobvtLength);

namespace rezu {

namespace {
const char* const kName = "pinv_new";
// Singular values below this fraction of the largest are not inverted.
const double kInversionCut = 1e-10;

// Prints the report (its first argument is kName) and exits with code 1.
[[noreturn]] __attribute__((format(printf, 1, 2))) void svdFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
  std::exit(1);
}

// Exits unless the singular values are non-negative and non-increasing.
void checkSingularValues(double const* s, int k) {
  if (k > 0 && s[0] < 0.0) {
    svdFailure("%s: ERROR: First singular value returned by clapack \n   is negative: %16.6e.\n",
               kName, s[0]);
  }
  for (int i = 1; i < k; ++i) {
    if (s[i] > s[i - 1]) {
      svdFailure(
          "%s: ERROR: Singular values returned by clapack \n  are not approprately "
          "ordered!\n  svals[%d] = %16.6e > svals[%d] = %16.6e",
          kName, i, s[i], i - 1, s[i - 1]);
    }
  }
}
}  // namespace

int pseudo_inverse(double** a, int m, int n) {
  std::size_t const M = static_cast<std::size_t>(m), N = static_cast<std::size_t>(n);
  std::size_t const block = std::max(M, N);
  int const lwork = 100 * (m + n);

  std::vector<double> amatStore(M * N + 1), svalStore(M + N), uStore(M * M + 1),
      vStore(N * N + 1), workStore(static_cast<std::size_t>(lwork));
  double* const amat = amatStore.data();
  double* const svals = svalStore.data();
  double* const U = uStore.data();
  double* const V = vStore.data();
  double* const work = workStore.data();

  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < M; ++j) amat[j + i * M] = a[j][i];

  int info = 0;
  dgesvd_("A", "A", &m, &n, amat, &m, svals, U, &m, V, &n, work, &lwork, &info, 1, 1);
  if (info < 0) {
    svdFailure(
        "%s: ERROR: clapack routine 'dgesvd_' complained about\n    illegal value of "
        "argument # %d\n",
        kName, -info);
  }
  if (info > 0) {
    svdFailure(
        "%s: ERROR: clapack routine 'dgesvd_' complained that\n    %d superdiagonals "
        "didn't converge.\n",
        kName, info);
  }

  int const k = std::min(m, n);
  checkSingularValues(svals, k);
  double const s0 = k > 0 ? svals[0] : 0.0;
  double const tolerance = kMachineEpsilon * s0 * static_cast<double>(std::max(m, n));
  int rank = 0;
  while (rank < k && svals[rank] > tolerance) ++rank;

  // A zero s_0 would make every cut value 0 and invert zeros: such values,
  // like all below the cut, give 0 (the zero matrix's pseudo-inverse is 0).
  for (int i = 0; i < k; ++i) {
    double const s = svals[i];
    svals[i] = (s > 0.0 && !(s < kInversionCut * s0)) ? 1.0 / s : 0.0;
  }
  for (int l = 0; l < k; ++l)
    for (std::size_t j = 0; j < M; ++j) U[j + static_cast<std::size_t>(l) * M] *= svals[l];

  for (std::size_t i = 0; i < block; ++i) std::fill(a[i], a[i] + block, 0.0);
  std::size_t const K = static_cast<std::size_t>(k);
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < M; ++j) {
      double sum = 0.0;
      for (std::size_t l = 0; l < K; ++l) sum += V[l + i * N] * U[j + l * M];
      a[i][j] = sum;
    }

  return rank;
}

}  // namespace rezu
