/*
 * Tests a computed impedance matrix or admittance column for finite entries and passivity, and the
 * matrix for reciprocity too, reporting a failure by a warning and a false return. checkImpedance
 * rejects non-finite entries first, then splits Z into two Part objects whose entries and port
 * scales the reciprocity and passivity tests share. Those tests don't stop each other, so one call
 * can give several warnings. The solver type picks the error level, which decides how small a part
 * may be beside its full entry before its sign or asymmetry stops counting.
 */
#include "extraction/physicalCheck.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "driver/condInfo.h"
#include "driver/service.h"

// LAPACK's eigenvalues of a real symmetric matrix; the two trailing
// arguments are the hidden lengths of the character arguments jobz and uplo.
extern "C" void dsyev_(char const* jobz, char const* uplo, int const* n, double* a,
                       int const* lda, double* w, double* work, int const* lwork, int* info,
                       std::size_t jobzLength, std::size_t uploLength);

namespace surf {

namespace {

char const* const kImpedanceWhere = "physicalCheck : checkImpedance";
char const* const kColumnWhere = "physicalCheck : checkAdmittanceColumn";

double errorLevel(SolverType solverType) {
  return solverType == DIRECT ? kDirectErrorLevel : kIterativeErrorLevel;
}

std::string entryName(char const* matrix, int i, int j) {
  return std::string(matrix) + "[" + std::to_string(i) + "][" + std::to_string(j) + "]";
}

// "name = value" in the stream's default format.
template <class T>
std::string shown(std::string const& name, T const& value) {
  // A fresh stream keeps the default six significant digits and prints a complex value as (re,im);
  // 1e9 becomes 1e+09.
  std::ostringstream s;
  s << name << " = " << value;
  return s.str();
}

std::string atFrequency(double f) { return shown("At f", f) + " Hz, "; }

// Has to run before the other tests: comparisons with NaN are false, so checkReciprocity would
// skip such a pair as if it matched. Stops at the first bad entry, so it warns at most once.
bool checkFinite(TNT::Matrix<std::complex<double>> const& M, char const* matrix, double f,
                 char const* where) {
  for (int i = 0; i < M.num_rows(); ++i)
    for (int j = 0; j < M.num_cols(); ++j)
      if (!std::isfinite(M[i][j].real()) || !std::isfinite(M[i][j].imag())) {
        warningMessage(where, atFrequency(f) + shown(entryName(matrix, i, j), M[i][j]) +
                                  " is not finite: the result is not a number");
        return false;
      }
  return true;
}

// The real part (R) or the imaginary part (X) of the square matrix Z, row
// by row, with the scale of each port (see the header).
struct Part {
  Part(TNT::Matrix<std::complex<double>> const& Z, bool realPart, double errorLevel)
      : real(realPart), n(Z.num_rows()), a(static_cast<std::size_t>(n) * n), scale(n) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] = real ? Z[i][j].real() : Z[i][j].imag();
    // With this floor, kPhysicalCheckTol times the scale is never below errorLevel * |Z[i][i]|. If
    // the level were 1e-3 and the tolerance 1e-2, minScale would be 0.1, and Z[i][i] = 0.001 + 5j
    // would give R a scale of about 0.5 instead of 0.001.
    double const minScale = errorLevel / kPhysicalCheckTol;
    for (int i = 0; i < n; ++i)
      scale[i] = std::max(std::fabs(a[i * n + i]), minScale * std::abs(Z[i][i]));
  }
  char const* name() const { return real ? "R" : "X"; }
  char const* word() const { return real ? "real" : "imaginary"; }

  bool real;
  // Must stay declared before a and scale, whose initializers use it for their sizes.
  int n;
  std::vector<double> a;
  std::vector<double> scale;
};

// Both parts of every mutual pair equal within the tolerance of their scale.
bool checkReciprocity(TNT::Matrix<std::complex<double>> const& Z, double f,
                      Part const (&parts)[2]) {
  Part const* worstPart = nullptr;
  int worstI = 0, worstJ = 0;
  double worst = 0.0, worstDefect = 0.0, worstScale = 0.0;
  for (Part const& p : parts)
    for (int i = 0; i < p.n; ++i)
      for (int j = i + 1; j < p.n; ++j) {
        double const pij = p.a[i * p.n + j], pji = p.a[j * p.n + i];
        // Port scales 4 and 9 give 6. Including the two entries keeps the test relative even where
        // both diagonal entries are zero.
        double const scale = std::max({std::sqrt(p.scale[i]) * std::sqrt(p.scale[j]),
                                       std::fabs(pij), std::fabs(pji)});
        double const defect = std::fabs(pij - pji);
        // Also skips a pair of zeros with zero scale (0 > 0 is false), so the division below never
        // has a zero divisor.
        if (!(defect > kPhysicalCheckTol * scale)) continue;
        double const ratio = defect / (kPhysicalCheckTol * scale);
        if (ratio > worst) {
          worst = ratio;
          worstPart = &p;
          worstI = i;
          worstJ = j;
          worstDefect = defect;
          worstScale = scale;
        }
      }
  if (worstPart == nullptr) return true;
  warningMessage(kImpedanceWhere,
                 atFrequency(f) + shown(entryName("Z", worstI, worstJ), Z[worstI][worstJ]) +
                     " and " + shown(entryName("Z", worstJ, worstI), Z[worstJ][worstI]) +
                     ": their " + worstPart->word() + " parts differ by " +
                     numberText(worstDefect) + ", more than " + numberText(kPhysicalCheckTol) +
                     " times their scale " + numberText(worstScale) +
                     ": the result breaks reciprocity");
  return false;
}

// The smallest eigenvalue of the symmetric part of the n x n matrix a
// (row by row).
double smallestEigenvalue(std::vector<double> a, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      a[i * n + j] = a[j * n + i] = 0.5 * (a[i * n + j] + a[j * n + i]);
  std::vector<double> w(static_cast<std::size_t>(n));
  // lwork = -1 makes the first call a query that only stores the best workspace length in size.
  int lwork = -1, info = 0;
  double size = 0.0;
  dsyev_("N", "U", &n, a.data(), &n, w.data(), &size, &lwork, &info, 1, 1);
  lwork = static_cast<int>(size);
  std::vector<double> work(static_cast<std::size_t>(lwork > 1 ? lwork : 1));
  dsyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
  // dsyev_ returns eigenvalues in ascending order, so w[0] is the smallest. A LAPACK failure
  // yields -HUGE_VAL, which checkPassivity treats as not passive.
  return info == 0 ? w[0] : -HUGE_VAL;
}

// The entries that show a negative eigenvalue of the symmetric matrix a:
// a negative diagonal entry, or else the pair whose 2 x 2 block is the most
// indefinite.
std::string indefiniteEntries(std::vector<double> const& a, int n, char const* part) {
  int worstI = 0, worstJ = 0;
  double worst = HUGE_VAL;
  for (int i = 0; i < n; ++i)
    if (a[i * n + i] < worst) {
      worst = a[i * n + i];
      worstI = i;
    }
  if (worst < 0.0) return shown(entryName(part, worstI, worstI), worst);
  worst = 0.0;
  double mutual = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double m = 0.5 * (a[i * n + j] + a[j * n + i]);
      // Minus the determinant of the 2 x 2 block. No diagonal entry is negative here, so a
      // positive excess means one negative eigenvalue: diagonal 1 and 4 with mutual 3 gives 9 - 4
      // = 5.
      double excess = m * m - a[i * n + i] * a[j * n + j];
      if (excess > worst) {
        worst = excess;
        mutual = m;
        worstI = i;
        worstJ = j;
      }
    }
  // Every pair can pass while the whole matrix fails: a 3 x 3 matrix with diagonal 1 and mutuals
  // -0.6 has the eigenvalue 1 - 1.2 = -0.2.
  if (worst == 0.0) return std::string("all entries of ") + part + " together";
  return shown(entryName(part, worstI, worstJ), mutual) + " (symmetric part) against " +
         shown(entryName(part, worstI, worstI), a[worstI * n + worstI]) + " and " +
         shown(entryName(part, worstJ, worstJ), a[worstJ * n + worstJ]);
}

// The part without an eigenvalue below -tolerance once each port is scaled
// to its own scale (a congruence, which keeps the signs of the
// eigenvalues).
bool checkPassivity(double f, Part const& p) {
  int const n = p.n;
  // An empty matrix passes; smallestEigenvalue would otherwise read w[0] of an empty vector.
  if (n == 0) return true;
  std::vector<double> weight(static_cast<std::size_t>(n));
  // Scales 4 and 9 give weights 1/2 and 1/3, so a mutual entry of 3 becomes 0.5. This keeps a port
  // with large entries from setting the tolerance for a small one. A zero scale gets weight 0,
  // which clears that port's row and column.
  for (int i = 0; i < n; ++i) weight[i] = p.scale[i] > 0.0 ? 1.0 / std::sqrt(p.scale[i]) : 0.0;
  std::vector<double> scaled(p.a);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) scaled[i * n + j] *= weight[i] * weight[j];
  double lambda = smallestEigenvalue(scaled, n);
  if (lambda >= -kPhysicalCheckTol) return true;
  // The decision used the scaled matrix; the eigenvalue is computed again from the unscaled part
  // so that the message matches the entries it quotes.
  lambda = smallestEigenvalue(p.a, n);
  warningMessage(kImpedanceWhere, atFrequency(f) + "the " + p.word() +
                                      " part of Z has the eigenvalue " + numberText(lambda) +
                                      " (" + indefiniteEntries(p.a, n, p.name()) +
                                      "): the result breaks passivity");
  return false;
}

}  // namespace

bool checkImpedance(TNT::Matrix<std::complex<double>> const& Z, double f,
                    SimulationType simuType, SolverType solverType) {
  if (!checkFinite(Z, "Z", f, kImpedanceWhere)) return false;
  double const level = errorLevel(solverType);
  Part const parts[2] = {Part(Z, true, level), Part(Z, false, level)};
  bool const reciprocal = checkReciprocity(Z, f, parts);
  bool passive = checkPassivity(f, parts[0]);
  // The imaginary part is tested for MQS only. The call stands left of && so that it still runs,
  // and warns, when the real part has already failed.
  if (simuType == MQS) passive = checkPassivity(f, parts[1]) && passive;
  return reciprocal && passive;
}

bool checkAdmittanceColumn(TNT::Matrix<std::complex<double>> const& Y, int port, double f,
                           SolverType solverType) {
  if (!checkFinite(Y, "Y", f, kColumnWhere)) return false;
  std::complex<double> y = Y[port][0];
  // The limit is relative to |y|: at a level of 1e-3, -0.002 + 1j fails and -0.0005 + 1j passes. A
  // zero entry passes too.
  if (!(y.real() < -errorLevel(solverType) * std::abs(y))) return true;
  warningMessage(kColumnWhere, atFrequency(f) + shown(entryName("Y", port, 0), y) +
                                   " has a negative real part: the result breaks passivity");
  return false;
}

}  // namespace surf
