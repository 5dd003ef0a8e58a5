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

char const* const kCheckWhere = "extractZ : physical check";

std::string entryName(char const* matrix, int i, int j) {
  return std::string(matrix) + "[" + std::to_string(i) + "][" + std::to_string(j) + "]";
}

// "name = value" in the stream's default format.
template <class T>
std::string shown(std::string const& name, T const& value) {
  std::ostringstream s;
  s << name << " = " << value;
  return s.str();
}

std::string atFrequency(double f) { return shown("At f", f) + " Hz, "; }

bool checkFinite(TNT::Matrix<std::complex<double>> const& M, char const* matrix, double f) {
  for (int i = 0; i < M.num_rows(); ++i)
    for (int j = 0; j < M.num_cols(); ++j)
      if (!std::isfinite(M[i][j].real()) || !std::isfinite(M[i][j].imag())) {
        warningMessage(kCheckWhere, atFrequency(f) + shown(entryName(matrix, i, j), M[i][j]) +
                                        " is not finite: the result is not a number");
        return false;
      }
  return true;
}

bool checkReciprocity(TNT::Matrix<std::complex<double>> const& Z, double f) {
  int n = Z.num_rows(), worstI = 0, worstJ = 0;
  double worst = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double scale = std::sqrt(std::abs(Z[i][i]) * std::abs(Z[j][j]));
      double defect = std::abs(Z[i][j] - Z[j][i]);
      double ratio = scale > 0.0 ? defect / scale : (defect > 0.0 ? HUGE_VAL : 0.0);
      if (ratio > worst) {
        worst = ratio;
        worstI = i;
        worstJ = j;
      }
    }
  if (!(worst > kPhysicalCheckTol)) return true;
  warningMessage(kCheckWhere,
                 atFrequency(f) + shown(entryName("Z", worstI, worstJ), Z[worstI][worstJ]) +
                     " and " + shown(entryName("Z", worstJ, worstI), Z[worstJ][worstI]) +
                     " differ by " + numberText(worst) + " times sqrt(|" +
                     entryName("Z", worstI, worstI) + "| |" + entryName("Z", worstJ, worstJ) +
                     "|): the result breaks reciprocity");
  return false;
}

// The smallest eigenvalue of the symmetric part of the n x n matrix a
// (row by row).
double smallestEigenvalue(std::vector<double> a, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      a[i * n + j] = a[j * n + i] = 0.5 * (a[i * n + j] + a[j * n + i]);
  std::vector<double> w(static_cast<std::size_t>(n));
  int lwork = -1, info = 0;
  double size = 0.0;
  dsyev_("N", "U", &n, a.data(), &n, w.data(), &size, &lwork, &info, 1, 1);
  lwork = static_cast<int>(size);
  std::vector<double> work(static_cast<std::size_t>(lwork > 1 ? lwork : 1));
  dsyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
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
      double excess = m * m - a[i * n + i] * a[j * n + j];
      if (excess > worst) {
        worst = excess;
        mutual = m;
        worstI = i;
        worstJ = j;
      }
    }
  if (worst == 0.0) return std::string("all entries of ") + part + " together";
  return shown(entryName(part, worstI, worstJ), mutual) + " (symmetric part) against " +
         shown(entryName(part, worstI, worstI), a[worstI * n + worstI]) + " and " +
         shown(entryName(part, worstJ, worstJ), a[worstJ * n + worstJ]);
}

// The real part (R) or the imaginary part (X) of Z without a negative
// eigenvalue beyond the tolerance.
bool checkPassivity(TNT::Matrix<std::complex<double>> const& Z, double f, bool realPart) {
  char const* const part = realPart ? "R" : "X";
  int n = Z.num_rows();
  if (n == 0) return true;
  std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i * n + j] = realPart ? Z[i][j].real() : Z[i][j].imag();
  // Each port on its own scale (a congruence, which keeps the signs of the
  // eigenvalues), so that ports of very different impedance are judged
  // alike; a part far below |Z[i][i]| counts at the error level of Z.
  std::vector<double> weight(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    weight[i] = 1.0 / std::sqrt(std::max(std::abs(a[i * n + i]),
                                         kPhysicalErrorLevel * std::abs(Z[i][i])));
  std::vector<double> scaled(a);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) scaled[i * n + j] *= weight[i] * weight[j];
  double lambda = smallestEigenvalue(scaled, n);
  if (!(lambda < -kPhysicalCheckTol)) return true;
  lambda = smallestEigenvalue(a, n);
  warningMessage(kCheckWhere, atFrequency(f) + "the " +
                                  (realPart ? "real" : "imaginary") +
                                  " part of Z has the eigenvalue " + numberText(lambda) + " (" +
                                  indefiniteEntries(a, n, part) +
                                  "): the result breaks passivity");
  return false;
}

}  // namespace

bool checkImpedance(TNT::Matrix<std::complex<double>> const& Z, double f,
                    SimulationType simuType) {
  if (!checkFinite(Z, "Z", f)) return false;
  bool reciprocal = checkReciprocity(Z, f);
  bool passive = checkPassivity(Z, f, true);
  if (simuType == MQS) passive = checkPassivity(Z, f, false) && passive;
  return reciprocal && passive;
}

bool checkAdmittanceColumn(TNT::Matrix<std::complex<double>> const& Y, int port, double f) {
  if (!checkFinite(Y, "Y", f)) return false;
  std::complex<double> y = Y[port][0];
  if (!(y.real() < -kPhysicalCheckTol * std::abs(y))) return true;
  warningMessage(kCheckWhere, atFrequency(f) + shown(entryName("Y", port, 0), y) +
                                  " has a negative real part: the result breaks passivity");
  return false;
}

}  // namespace surf
