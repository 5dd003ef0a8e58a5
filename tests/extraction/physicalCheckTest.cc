// The physical check of a result on matrices whose properties are known:
// reciprocity, passivity (real part, and the imaginary part in MQS) and
// finiteness, with the warning that names the frequency, entries and property.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <sstream>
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
  surf::SolverType solverType;
  bool passes;
  std::vector<std::string> named;  // texts the warning must hold
};

std::vector<CheckCase> cases() {
  double const f = 1e3;
  cplx const r = 0.862069, m = cplx(0, 0);
  cplx const nan = std::numeric_limits<double>::quiet_NaN();
  auto const direct = surf::DIRECT, gmres = surf::ITERATIVE_WITH_rEZU;
  return {
      // Two bars 10 um apart, MQS at 1 kHz.
      {"two bars", matrix({{r + jwL(f, 1.1327e-9), m + jwL(f, 0.7341e-9)},
                           {m + jwL(f, 0.7341e-9), r + jwL(f, 1.1327e-9)}}),
       f, surf::MQS, direct, true, {}},
      // A 0.5 % defect, five times the largest of a sound run, passes; 2 %
      // fails.
      {"0.5 % asymmetry", matrix({{1.0, 0.5}, {0.505, 1.0}}), f, surf::MQS, gmres, true, {}},
      {"2 % asymmetry", matrix({{1.0, 0.5}, {0.52, 1.0}}), f, surf::MQS, gmres, false,
       {"At f = 1000 Hz, ", "Z[0][1] = (0.5,0)", "Z[1][0] = (0.52,0)",
        ": their real parts differ by 0.02, more than 0.01 times their scale 1: ",
        "reciprocity"}},
      // The real parts of a mutual entry 2 % apart under a reactance a
      // hundred times larger: judged on the scale of the real parts.
      {"asymmetric real part under a large reactance",
       matrix({{cplx(0.9, 20), cplx(0.1, 10)}, {cplx(0.118, 10), cplx(0.9, 20)}}), 1e9,
       surf::EMQS, gmres, false, {"their real parts differ by 0.018", "reciprocity"}},
      // Two bars at 1e30 Hz as filed.
      {"bars at 1e30 Hz", matrix({{2.50e11, 2.46e13}, {4.94e12, 2.50e11}}), 1e30, surf::MQS,
       direct, false, {"At f = 1e+30 Hz, ", "reciprocity", "R[0][1] = 1.477e+13", "passivity"}},
      // A ring whose inner radius exceeds its outer one.
      {"negative resistance", matrix({{cplx(-1.04, 1e-3)}}), 1e6, surf::MQS, gmres, false,
       {"At f = 1e+06 Hz, ", "R[0][0] = -1.04", "passivity"}},
      // Every 2 x 2 block positive definite, the whole indefinite: the
      // eigenvalue 1 - 2 a along (1, -1, -1).
      {"indefinite 3 x 3", matrix({{1.0, 0.9, 0.9}, {0.9, 1.0, -0.9}, {0.9, -0.9, 1.0}}), f,
       surf::EMQS, direct, false, {"eigenvalue -0.8", "all entries of R together", "passivity"}},
      // A negative self-inductance breaks passivity in MQS only, where no
      // electric energy can make a reactance capacitive.
      {"negative inductance, MQS", matrix({{r + jwL(1e8, -3.77e-9)}}), 1e8, surf::MQS, gmres,
       false, {"imaginary part", "X[0][0] = -2.36", "passivity"}},
      // The 10 x 2 um copper bar on 1 x 1 divisions across at 1 GHz: R is
      // 0.2 % of |Z| and negative.
      {"negative resistance under a large reactance", matrix({{-0.0184 + jwL(1e9, 1.3057e-9)}}),
       1e9, surf::MQS, gmres, false, {"R[0][0] = -0.0184", "passivity"}},
      // A part below zero by more than the solver's error level fails
      // however small against |Z|; within it, it passes (-d 1 and -d 2
      // resolve 5e-7 of |Z|, the direct solver 1e-10).
      {"resistance at -1e-6 |Z|, GMRES", matrix({{cplx(-1e-4, 100)}}), 1e11, surf::EMQS, gmres,
       false, {"R[0][0] = -0.0001", "passivity"}},
      {"resistance at -2e-7 |Z|, GMRES", matrix({{cplx(-2e-5, 100)}}), 1e11, surf::EMQS, gmres,
       true, {}},
      {"resistance at -2e-7 |Z|, direct", matrix({{cplx(-2e-5, 100)}}), 1e11, surf::EMQS, direct,
       false, {"R[0][0] = -2e-05", "passivity"}},
      {"reactance at -2e-6 |Z|, MQS, GMRES", matrix({{cplx(0.5, -1e-6)}}), 10, surf::MQS, gmres,
       false, {"X[0][0] = -1e-06", "passivity"}},
      // Ports whose sizes differ by seven orders: each is judged on its own.
      {"ports of very different size, sound",
       matrix({{0.9 + jwL(1e9, 1.1e-9), 1e-3 + jwL(1e9, 0.7e-9)},
               {1e-3 + jwL(1e9, 0.7e-9), 1e7 + jwL(1e9, 1.1e-9)}}),
       1e9, surf::EMQS, gmres, true, {}},
      {"ports of very different size, one negative",
       matrix({{-0.0169 + jwL(1e9, 1.3e-9), 1e-3 + jwL(1e9, 0.7e-9)},
               {1e-3 + jwL(1e9, 0.7e-9), 3.36e6 + jwL(1e9, 1.2e-9)}}),
       1e9, surf::EMQS, gmres, false, {"R[0][0] = -0.0169", "passivity"}},
      // A copper bar beside a 1 S/m bar, 20 um apart, 37.3 kHz, MQS: GMRES
      // (-d 1 and -d 2 alike) stops where the current induced in the copper
      // bar by the other is still lost, and gives Z[0][1] a thousand times
      // the mutual reactance that the direct solver finds on both sides.
      {"copper beside 1 S/m, GMRES",
       matrix({{cplx(0.258621, 6.49481e-05), cplx(0.00667508, -0.00605743)},
               {cplx(-3.29919e-08, 3.05934e-05), cplx(1.5e7, 7.90219e-07)}}),
       37300, surf::MQS, gmres, false,
       {"At f = 37300 Hz, Z[0][1] = (0.00667508,-0.00605743) and Z[1][0] = "
        "(-3.29919e-08,3.05934e-05): their imaginary parts differ by 0.00608802, more than "
        "0.01 times their scale 0.220706: the result breaks reciprocity"}},
      {"copper beside 1 S/m, direct",
       matrix({{cplx(0.258621, 6.49485e-05), cplx(6.38114e-09, 3.05537e-05)},
               {cplx(-3.41088e-08, 3.05934e-05), cplx(1.5e7, -2.36711e-12)}}),
       37300, surf::MQS, direct, true, {}},
      // Copper beside a 5 S/m bar on 1 x 1 divisions across at 1 GHz: the
      // mutual reactances differ by a factor of three (GMRES) and by 15 %
      // (direct), both under the far larger resistance of the 5 S/m bar.
      {"copper beside 5 S/m, GMRES",
       matrix({{cplx(0.917664, 8.07708), cplx(2.77275, 16.0457)},
               {cplx(0.080394, 5.33691), cplx(1e7, 9.10386)}}),
       1e9, surf::MQS, gmres, false, {"their imaginary parts differ by 10.7088", "reciprocity"}},
      {"copper beside 5 S/m, direct",
       matrix({{cplx(0.91767, 8.07708), cplx(0.568819, 4.63352)},
               {cplx(0.0803942, 5.33691), cplx(1e7, 7.35517)}}),
       1e9, surf::MQS, direct, false, {"their imaginary parts differ by 0.70339", "reciprocity"}},
      // At 10 Hz the reactance is 8e-8 of |Z|: an indefinite X that small is
      // within GMRES's error level and passes, while the direct solver
      // resolves it.
      {"indefinite reactance below the error level, MQS, GMRES",
       matrix({{r + jwL(10, 1.1e-9), jwL(10, 1.2e-9)}, {jwL(10, 1.2e-9), r + jwL(10, 1.1e-9)}}),
       10, surf::MQS, gmres, true, {}},
      {"indefinite reactance at 10 Hz, MQS, direct",
       matrix({{r + jwL(10, 1.1e-9), jwL(10, 1.2e-9)}, {jwL(10, 1.2e-9), r + jwL(10, 1.1e-9)}}),
       10, surf::MQS, direct, false, {"imaginary part", "passivity"}},
      // Full wave near the self-resonance of port 0 (X[0][0] near 0) with a
      // large mutual reactance, 0.3 % apart: judged on the mutual's size.
      {"mutual reactance beside a resonant port, full wave",
       matrix({{cplx(1.0, 1e-3), cplx(0.01, 5.0)}, {cplx(0.01, 5.015), cplx(1.0, 50.0)}}), 1e11,
       surf::FULL_WAVE, gmres, true, {}},
      {"capacitive reactance, EMQS", matrix({{r + jwL(1e8, -3.77e-9)}}), 1e8, surf::EMQS, gmres,
       true, {}},
      {"not a number", matrix({{r, nan}, {nan, r}}), f, surf::FULL_WAVE, direct, false,
       {"At f = 1000 Hz, ", "Z[0][1] = (nan,", "not finite"}},
  };
}

}  // namespace

TEST(PhysicalCheck, ImpedanceMatrices) {
  for (CheckCase const& c : cases()) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    bool passed = surf::checkImpedance(c.Z, c.f, c.simuType, c.solverType);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(passed, c.passes) << out;
    if (c.passes) EXPECT_EQ(out, "");
    else EXPECT_NE(out.find("Warning in physicalCheck : checkImpedance"), std::string::npos) << out;
    for (std::string const& text : c.named) EXPECT_NE(out.find(text), std::string::npos) << out;
  }
}

// The driving-point admittance of the excited port: its real part not below
// the solver's error level times |Y|.
TEST(PhysicalCheck, AdmittanceColumn) {
  struct Case {
    cplx y;
    int port;
    surf::SolverType solverType;
    bool passes;
  };
  Case const cases[] = {
      {cplx(1.16, -9.6e-6), 0, surf::DIRECT, true},
      {cplx(-0.3, 0.1), 1, surf::ITERATIVE_WITH_rEZU, false},
      {cplx(-2e-7, 1.0), 0, surf::ITERATIVE, true},
      {cplx(-2e-7, 1.0), 1, surf::DIRECT, false},
      {cplx(-1e-6, 1.0), 0, surf::ITERATIVE, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " in row " << c.port << ", -d " << c.solverType);
    // Row 1 is the driving point when port 1 is excited.
    CMat Y = matrix({{cplx(1.16, -9.6e-6), 0}, {cplx(-2e-10, -6.2e-6), 0}});
    Y[c.port][0] = c.y;
    testing::internal::CaptureStdout();
    EXPECT_EQ(surf::checkAdmittanceColumn(Y, c.port, 1e3, c.solverType), c.passes);
    std::string out = testing::internal::GetCapturedStdout();
    if (c.passes) {
      EXPECT_EQ(out, "");
    } else {
      std::ostringstream entry;
      entry << "Warning in physicalCheck : checkAdmittanceColumn\n\t At f = 1000 Hz, Y["
            << c.port << "][0] = " << c.y << " has a negative real part";
      EXPECT_NE(out.find(entry.str()), std::string::npos) << out;
      EXPECT_NE(out.find("passivity"), std::string::npos) << out;
    }
  }
}
