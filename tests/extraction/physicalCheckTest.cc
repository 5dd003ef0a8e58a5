// The physical check of a result on matrices whose properties are known:
// reciprocity, passivity (real part, and the imaginary part in MQS) and
// finiteness, with the warning that names the frequency, entries and property.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "extraction/physicalCheck.h"
#include "inc/constants.h"

namespace {

using cplx = std::complex<double>;
using CMat = TNT::Matrix<cplx>;

CMat matrix(std::vector<std::vector<cplx>> const& rows) {
  int n = static_cast<int>(rows.size());
  CMat M(n, static_cast<int>(rows[0].size()), cplx(0, 0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < M.num_cols(); ++j) M[i][j] = rows[i][j];
  return M;
}

// Reactance of L henry at f hertz.
cplx jwL(double f, double L) { return cplx(0, rezu::kTwoPi * f * L); }

struct CheckCase {
  char const* name;
  CMat Z;
  double f;
  surf::SimulationType simuType;
  bool passes;
  std::vector<std::string> named;  // texts the warning must hold
};

std::vector<CheckCase> cases() {
  double const f = 1e3;
  cplx const r = 0.862069, m = cplx(0, 0);
  cplx const nan = std::numeric_limits<double>::quiet_NaN();
  return {
      // Two bars 10 um apart, MQS at 1 kHz.
      {"two bars", matrix({{r + jwL(f, 1.1327e-9), m + jwL(f, 0.7341e-9)},
                           {m + jwL(f, 0.7341e-9), r + jwL(f, 1.1327e-9)}}),
       f, surf::MQS, true, {}},
      // A 0.5 % defect, five times the largest of a sound run, passes; 2 %
      // fails.
      {"0.5 % asymmetry", matrix({{1.0, 0.5}, {0.505, 1.0}}), f, surf::MQS, true, {}},
      {"2 % asymmetry", matrix({{1.0, 0.5}, {0.52, 1.0}}), f, surf::MQS, false,
       {"At f = 1000 Hz, ", "Z[0][1] = (0.5,0)", "Z[1][0] = (0.52,0)", "reciprocity"}},
      // Two bars at 1e30 Hz as filed.
      {"bars at 1e30 Hz", matrix({{2.50e11, 2.46e13}, {4.94e12, 2.50e11}}), 1e30, surf::MQS,
       false, {"At f = 1e+30 Hz, ", "reciprocity", "R[0][1] = 1.477e+13", "passivity"}},
      // A ring whose inner radius exceeds its outer one.
      {"negative resistance", matrix({{cplx(-1.04, 1e-3)}}), 1e6, surf::MQS, false,
       {"At f = 1e+06 Hz, ", "R[0][0] = -1.04", "passivity"}},
      // Every 2 x 2 block positive definite, the whole indefinite: the
      // eigenvalue 1 - 2 a along (1, -1, -1).
      {"indefinite 3 x 3", matrix({{1.0, 0.9, 0.9}, {0.9, 1.0, -0.9}, {0.9, -0.9, 1.0}}), f,
       surf::EMQS, false, {"eigenvalue -0.8", "all entries of R together", "passivity"}},
      // A negative self-inductance breaks passivity in MQS only, where no
      // electric energy can make a reactance capacitive.
      {"negative inductance, MQS", matrix({{r + jwL(1e8, -3.77e-9)}}), 1e8, surf::MQS, false,
       {"imaginary part", "X[0][0] = -2.36", "passivity"}},
      // The 10 x 2 um copper bar on 1 x 1 divisions across at 1 GHz: R is
      // 0.2 % of |Z| and negative.
      {"negative resistance under a large reactance", matrix({{-0.0184 + jwL(1e9, 1.3057e-9)}}),
       1e9, surf::MQS, false, {"R[0][0] = -0.0184", "passivity"}},
      // Ports whose sizes differ by seven orders: each is judged on its own.
      {"ports of very different size, sound",
       matrix({{0.9 + jwL(1e9, 1.1e-9), 1e-3 + jwL(1e9, 0.7e-9)},
               {1e-3 + jwL(1e9, 0.7e-9), 1e7 + jwL(1e9, 1.1e-9)}}),
       1e9, surf::EMQS, true, {}},
      {"ports of very different size, one negative",
       matrix({{-0.0169 + jwL(1e9, 1.3e-9), 1e-3 + jwL(1e9, 0.7e-9)},
               {1e-3 + jwL(1e9, 0.7e-9), 3.36e6 + jwL(1e9, 1.2e-9)}}),
       1e9, surf::EMQS, false, {"R[0][0] = -0.0169", "passivity"}},
      // At 10 Hz the reactance is 1e-7 of R: an indefinite X that small is
      // within the solver's errors and passes.
      {"indefinite reactance below the error level, MQS",
       matrix({{r + jwL(10, 1.1e-9), jwL(10, 1.2e-9)}, {jwL(10, 1.2e-9), r + jwL(10, 1.1e-9)}}),
       10, surf::MQS, true, {}},
      {"capacitive reactance, EMQS", matrix({{r + jwL(1e8, -3.77e-9)}}), 1e8, surf::EMQS, true,
       {}},
      {"not a number", matrix({{r, nan}, {nan, r}}), f, surf::FULL_WAVE, false,
       {"At f = 1000 Hz, ", "Z[0][1] = (nan,", "not finite"}},
  };
}

}  // namespace

TEST(PhysicalCheck, ImpedanceMatrices) {
  for (CheckCase const& c : cases()) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    bool passed = surf::checkImpedance(c.Z, c.f, c.simuType);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(passed, c.passes) << out;
    if (c.passes) EXPECT_EQ(out, "");
    else EXPECT_NE(out.find("Warning in extractZ : physical check"), std::string::npos) << out;
    for (std::string const& text : c.named) EXPECT_NE(out.find(text), std::string::npos) << out;
  }
}

TEST(PhysicalCheck, AdmittanceColumn) {
  CMat Y = matrix({{cplx(1.16, -9.6e-6), 0}, {cplx(-2e-10, -6.2e-6), 0}});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(surf::checkAdmittanceColumn(Y, 0, 1e3));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Row 1 is the driving point when port 1 is excited.
  Y[1][0] = cplx(-0.3, 0.1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(surf::checkAdmittanceColumn(Y, 1, 1e3));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("At f = 1000 Hz, Y[1][0] = (-0.3,0.1)"), std::string::npos) << out;
  EXPECT_NE(out.find("passivity"), std::string::npos) << out;
}
