// The iterative solve of the formulation's system against its direct
// solution, for every preconditioner and both frames, and its faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <complex>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/extractZ.h"
#include "extraction/formulation.h"
#include "extraction/preconditioner.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"

using surf::Formulation;
using surf::Preconditioner;
using C = std::complex<double>;
using V = rezu::vector3D<double>;
using Vec = TNT::Vector<C>;

namespace {

// Passed both to the geometry and to makeSurfConst; the two uses must agree.
constexpr double kUnit = 1e-6;

struct Solve {
  meshtest::Structure s;
  mesh::Mesh m;
  std::unique_ptr<Formulation> f;
  std::unique_ptr<Preconditioner> p;

  Solve(surf::SimulationType simu, surf::PreconditionerType type, bool global, double freq) {
    s.box(10, 2, 60, 3, 1, 6, kUnit);
    s.bar(V(20, 0, 0), V(28, 0, 0), V(20, 0, 3), V(20, 50, 0), 2, 2, 5, kUnit);
    ::testing::internal::CaptureStdout();
    m.generateMesh(s.list, true, true, false);
    f = std::make_unique<Formulation>(m, s.list, simu, surf::OLD, surf::ITERATIVE,
                                      surf::makeSurfConst(kUnit), global);
    p = std::make_unique<Preconditioner>(*f, type, surf::makeSurfConst(kUnit), global);
    // System first, then the preconditioner built on it, both at the same frequency.
    f->setupSystem(freq);
    p->setup(freq);
    ::testing::internal::GetCapturedStdout();
  }

  int N() const { return static_cast<int>(f->totalNumUnknown()); }

  std::string iterative(Vec const& rhs, Vec& x) {
    GmresResult result{};
    std::string out = iterative(rhs, x, result);
    EXPECT_TRUE(result.converged) << out.substr(out.size() > 400 ? out.size() - 400 : 0);
    return out;
  }

  std::string iterative(Vec const& rhs, Vec& x, GmresResult& result) {
    ::testing::internal::CaptureStdout();
    result = surf::iterativeSolver(p->preCondType(), *f, *p, rhs, x);
    return ::testing::internal::GetCapturedStdout();
  }

  Vec direct(Vec const& rhs) {
    Vec x(N(), C(0.0, 0.0));
    ::testing::internal::CaptureStdout();
    f->LUFactor();
    f->solveDirect(rhs, x);
    ::testing::internal::GetCapturedStdout();
    return x;
  }

  // Every unknown in Cartesian components, so that both frames compare.
  std::vector<C> cartesian(Vec const& x) const {
    // Per panel the order is E0, dEdn0, E1, dEdn1, E2, dEdn2. Any order would do, as long as both
    // vectors being compared come from here.
    std::vector<C> out;
    for (std::size_t i = 0; i < f->numCond(); ++i) {
      for (std::size_t j = 0; j < static_cast<std::size_t>(m.numPanel(i)); ++j) {
        rezu::vector3D<C> e = f->getE(i, j, x), d = f->getdEdn(i, j, x);
        for (std::size_t k = 0; k < 3; ++k) {
          out.push_back(e[k]);
          out.push_back(d[k]);
        }
      }
    }
    // The unknowns from PHI_COL on are copied as they are, without any change of frame.
    for (std::size_t i = f->startIndex(Formulation::PHI_COL); i < f->totalNumUnknown(); ++i)
      out.push_back(x[static_cast<int>(i)]);
    return out;
  }
};

// 2-norm of a - b over that of b, the reference, which must be non-zero and at least as long as a.
// For a = (3, 5) and b = (3, 4): d = 1, n = 25, result 0.2.
double relativeDifference(std::vector<C> const& a, std::vector<C> const& b) {
  double d = 0.0, n = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d += std::norm(a[i] - b[i]);
    n += std::norm(b[i]);
  }
  return std::sqrt(d / n);
}

char const* name(surf::PreconditionerType t) {
  return t == surf::NONE ? "none" : t == surf::LEFT_PRE_CONDITIONER ? "left" : "right";
}

}  // namespace

// GMRES from x = 0 with the tolerance of the preconditioner's type reaches
// the direct solution.
TEST(IterativeSolve, AgreesWithDirectSolve) {
  struct Case {
    surf::SimulationType simu;
    surf::PreconditionerType type;
    bool global;
    // Bound on the relative difference from the direct solution, a thousand times wider for left
    // preconditioning than for right.
    double error;
  };
  Case const cases[] = {
      {surf::MQS, surf::RIGHT_PRE_CONDITIONER, false, 1e-8},
      {surf::MQS, surf::RIGHT_PRE_CONDITIONER, true, 1e-8},
      {surf::MQS, surf::LEFT_PRE_CONDITIONER, false, 1e-5},
      {surf::MQS, surf::LEFT_PRE_CONDITIONER, true, 1e-5},
      {surf::EMQS, surf::RIGHT_PRE_CONDITIONER, false, 1e-8},
      {surf::EMQS, surf::LEFT_PRE_CONDITIONER, true, 1e-5},
      {surf::FULL_WAVE, surf::RIGHT_PRE_CONDITIONER, true, 1e-8},
      {surf::FULL_WAVE, surf::LEFT_PRE_CONDITIONER, false, 1e-5},
  };
  // Cartesian direct solutions, one per simulation type, so eight cases need three factorizations.
  std::map<surf::SimulationType, std::vector<C>> reference;
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(name(c.type)) + (c.global ? ", global, " : ", local, ") +
                 std::to_string(c.simu));
    Solve s(c.simu, c.type, c.global, 1e9);
    // x is handed over non-zero, so the agreement cannot rely on the caller clearing it.
    Vec rhs(s.N(), C(0.0, 0.0)), x(s.N(), C(1.0, 1.0));
    s.f->setupRHS(1, 1.0, 0.0, rhs);
    std::string out = s.iterative(rhs, x);
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\t Number of Gmres iterations := "), std::string::npos);
    // The direct path works in global coordinates.
    if (!reference.count(c.simu)) {
      Solve d(c.simu, surf::NONE, true, 1e9);
      // The rhs set up by s is reused here. The first MQS and EMQS cases are local while d is
      // global, so setupRHS has to give the same vector in both frames.
      reference[c.simu] = d.cartesian(d.direct(rhs));
    }
    EXPECT_LT(relativeDifference(s.cartesian(x), reference[c.simu]), c.error);
  }
}

// A zero right-hand side: x = 0 at once, converged, no NaN.
TEST(IterativeSolve, ZeroRightHandSideGivesZero) {
  Solve s(surf::EMQS, surf::RIGHT_PRE_CONDITIONER, false, 1e8);
  // Starts at 3 - i, so the zeros checked below must have been written by the solver.
  Vec rhs(s.N(), C(0.0, 0.0)), x(s.N(), C(3.0, -1.0));
  std::string out = s.iterative(rhs, x);
  EXPECT_NE(out.find("\n\t Number of Gmres iterations := 0\n\t Final residual := 0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Warning"), std::string::npos);
  for (int i = 0; i < s.N(); ++i) ASSERT_EQ(x[i], C(0.0, 0.0)) << i;
}

// Without a preconditioner the plain iteration stalls: not converged, the
// true count and residual, and the last iterate is what comes back.
TEST(IterativeSolve, NotConvergingKeepsLastIterate) {
  Solve s(surf::MQS, surf::NONE, true, 1e9);
  Vec rhs(s.N(), C(0.0, 0.0)), x(s.N(), C(0.0, 0.0));
  s.f->setupRHS(0, 1.0, 0.0, rhs);
  GmresResult result{};
  std::string out = s.iterative(rhs, x, result);
  int restart = s.f->getRestart();
  EXPECT_FALSE(result.converged);
  EXPECT_EQ(result.steps, 10 * restart);
  EXPECT_EQ(result.tol, surf::kGmresTol);
  EXPECT_NE(out.find("\n\t Number of Gmres iterations := " + std::to_string(10 * restart) + "\n"),
            std::string::npos)
      << out.substr(out.size() > 400 ? out.size() - 400 : 0);

  Vec y(s.N()), copy = x;
  ::testing::internal::CaptureStdout();
  s.f->matMultVec(y, copy);
  ::testing::internal::GetCapturedStdout();
  double r = 0.0, b = 0.0;
  for (int i = 0; i < s.N(); ++i) {
    r += std::norm(rhs[i] - y[i]);
    b += std::norm(rhs[i]);
  }
  std::size_t at = out.find("\t Final residual := ");
  ASSERT_NE(at, std::string::npos);
  double printed = std::stod(out.substr(at + 20));
  EXPECT_GT(printed, surf::kGmresTol);
  EXPECT_NEAR(printed, std::sqrt(r / b), 1e-5 * printed);
  EXPECT_NEAR(result.residual, std::sqrt(r / b), 1e-8 * printed);
}

// A whole run whose solves do not converge: a grounded bar beside the port's
// bar, full wave at 1e14 Hz (some 330 wavelengths along the bar) on GMRES.
// Each solve warns with the frequency, the port and its conductor, the
// excitation and the residual; the run stays within the step limit, writes
// its result (which passes the physical check) and ends with exit code 3.
TEST(IterativeSolve, UnconvergedRunWarnsWritesAndFails) {
  std::ostringstream structure;
  structure << "{File\n1e-6\n2\n";
  for (int type : {4, 1}) {
    double x0 = type == 4 ? 0.0 : 40.0;
    structure << "{bar\n" << type << "\n";
    for (V const& p : {V(x0, 0, 0), V(x0 + 10, 0, 0), V(x0, 0, 2), V(x0, 1000, 0)})
      structure << "{p\n" << p[0] << "\n" << p[1] << "\n" << p[2] << "\n}p\n";
    structure << "3\n1\n6\n5.8e7\n}bar\n";
  }
  structure << "}File\n";
  std::string dir = testutil::makeTempDir("ombrix-unconverged");
  testutil::writeFile(dir + "/s.str", structure.str());
  testutil::RunResult r =
      testutil::runOmbrix({"-i", "s.str", "-s", "2", "-d", "1", "-b", "1e14", "-e", "1e14"}, dir);
  EXPECT_EQ(r.exitCode, 3) << r.out;
  std::string const& out = r.out;
  EXPECT_EQ(out.find("Warning in physicalCheck"), std::string::npos) << out;
  EXPECT_EQ(testutil::readZm(testutil::readFile(dir + "/Zm.dat")).at(1e14).size(), 1u);
  EXPECT_NE(out.find("All impedance matrices dumped to file Zm.dat"), std::string::npos);

  std::string const restartLabel = "\tAssumed restart in Gmres :=   ";
  std::size_t at = out.find(restartLabel);
  ASSERT_NE(at, std::string::npos) << out;
  int const limit = 10 * std::stoi(out.substr(at + restartLabel.size()));
  char const* const excitations[] = {"left contact at 1 V, right at 1 V",
                                     "left contact at 0.5 V, right at -0.5 V"};
  std::size_t from = 0;
  for (char const* excitation : excitations) {
    SCOPED_TRACE(excitation);
    std::string const stepsLabel = "\n\t Number of Gmres iterations := ";
    std::size_t steps = out.find(stepsLabel, from);
    ASSERT_NE(steps, std::string::npos);
    int const n = std::stoi(out.substr(steps + stepsLabel.size()));
    EXPECT_LE(n, limit);
    // The warning gives the residual the solution is left with after its
    // correction solves, still short of the tolerance, and the steps of the
    // solve that stagnated.
    std::string const head =
        "\t Warning in extractZ : solve\n\t gmres fails to converge! At f = 1e+14 Hz, the solve "
        "for port 0 (conductor 1, " + std::string(excitation) + ") stops at the relative "
        "residual ";
    std::size_t w = out.find(head, steps);
    ASSERT_NE(w, std::string::npos) << out.substr(steps, 600);
    std::size_t res = w + head.size();
    EXPECT_GT(std::stod(out.substr(res)), 1e-8);
    std::string const tail = " after " + std::to_string(n) + " steps, not below 1e-08: the "
                             "result is written but cannot be trusted\n";
    EXPECT_NE(out.find(tail, res), std::string::npos) << out.substr(res, 300);
    from = w == std::string::npos ? res : w;
  }
}

// The shipped three-bar example with its grounded middle bar, full wave at
// 1 GHz: three solves stagnate near 1e-7 and are refined. A correction that
// itself stopped short of its own tolerance made the run fail (exit 3),
// although the refined solution met the tolerance; only the residual left
// counts. About 200 s; runs when OMBRIX_LONG_TESTS is set.
TEST(IterativeSolve, RefinedStagnatedSolvesConverge) {
  if (std::getenv("OMBRIX_LONG_TESTS") == nullptr)
    GTEST_SKIP() << "set OMBRIX_LONG_TESTS=1 to run examples/grounded.str in full wave";
  std::string dir = testutil::makeTempDir("ombrix-refined");
  testutil::RunResult r = testutil::runOmbrix(
      {"-i", testutil::sourcePath("examples/grounded.str"), "-s", "2", "-b", "1e9", "-e", "1e9"},
      dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("fails to converge"), std::string::npos) << r.out;
}
