// The run control seen from the command line: status reports, panel-size
// checks and the choice of the extraction driver.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/testUtil.h"

namespace {

// One bar given by its corner, sizes, divisions, unit and conductivity.
std::string barStructure(double unit, double w, double t, double l, int nw, int nt, int nl,
                         double sigma, int count = 1) {
  std::string s = "{File\n" + std::to_string(unit) + "\n" + std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) {
    double x = i * 3 * w;
    auto point = [&](double a, double b, double c) {
      return "{p\n" + std::to_string(a) + "\n" + std::to_string(b) + "\n" + std::to_string(c) + "\n}p\n";
    };
    s += "{bar\n1\n" + point(x, 0, 0) + point(x + w, 0, 0) + point(x, 0, t) + point(x, l, 0) +
         std::to_string(nw) + "\n" + std::to_string(nt) + "\n" + std::to_string(nl) + "\n" +
         std::to_string(sigma) + "\n}bar\n";
  }
  return s + "}File\n";
}

testutil::RunResult runWith(std::string const& structure, std::vector<std::string> options) {
  std::string dir = testutil::makeTempDir("ombrix-run");
  testutil::writeFile(dir + "/s.str", structure);
  std::vector<std::string> args = {"-i", "s.str"};
  args.insert(args.end(), options.begin(), options.end());
  return testutil::runOmbrix(args, dir);
}

}  // namespace

TEST(RunControl, StatusReportOfADirectRun) {
  auto r = runWith(barStructure(1e-6, 10, 2, 100, 2, 1, 4, 5.8e7), {"-d", "0", "-b", "2e6", "-e", "2e6"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\n\t Sampling frequency := 2e+06\n"
                       "\t Simulation Type is MQS\n"
                       "\t Formulation Type used is OLD\n"
                       "\t Current Computation mode is AUTO\n"
                       "\t A direct solver is used\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\tTotal time for extraction at one frequency point := "), std::string::npos);
}

// -b -0 -e -0 is the direct-current run of -b 0 -e 0 on every path: it once
// ended in "Singular matrix" (-d 0) or with Y = NaN (-l 0). Two bars 10 x 2
// x 100 um apart, each of DC resistance l / (sigma w t) = 0.0862069 ohm.
TEST(RunControl, NegativeZeroFrequencyIsDirectCurrent) {
  std::string structure = barStructure(1e-6, 10, 2, 100, 2, 1, 4, 5.8e7, 2);
  std::vector<std::vector<std::string>> paths = {{"-l", "0"}, {"-t", "1"}};
  for (const char* d : {"0", "1", "2"})
    for (const char* s : {"0", "1", "2"}) paths.push_back({"-d", d, "-s", s});
  for (auto const& path : paths) {
    std::string name;
    for (auto const& p : path) name += p + " ";
    auto resultOf = [&](const char* zero) {
      std::string dir = testutil::makeTempDir("ombrix-run");
      testutil::writeFile(dir + "/s.str", structure);
      std::vector<std::string> args = {"-i", "s.str", "-b", zero, "-e", zero};
      if (path[0] != "-d") args.insert(args.end(), {"-d", "0"});
      args.insert(args.end(), path.begin(), path.end());
      auto r = testutil::runOmbrix(args, dir);
      EXPECT_EQ(r.exitCode, 0) << name << zero << "\n" << r.out;
      return testutil::readFile(dir + (path[0] == "-t" ? "/z.dat" : "/Zm.dat"));
    };
    std::string positive = resultOf("0");
    EXPECT_EQ(resultOf("-0"), positive) << name;
    if (path[0] == "-d") {
      auto Z = testutil::readZm(positive);
      ASSERT_EQ(Z.count(0.0), 1u) << name << positive;
      EXPECT_NEAR(Z.at(0.0).at({0, 0}).real(), 0.0862069, 1e-3 * 0.0862069) << name;
    }
  }
}

// The column option wins over the transmission-line switch; both are reported.
TEST(RunControl, ColumnOptionWinsOverTransmissionLine) {
  std::string dir = testutil::makeTempDir("ombrix-run");
  testutil::writeFile(dir + "/s.str", barStructure(1e-6, 10, 2, 100, 2, 1, 4, 5.8e7, 2));
  auto r = testutil::runOmbrix({"-i", "s.str", "-d", "0", "-l", "1", "-t", "1", "-b", "1e6", "-e", "1e6"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\t The two conductors are shorted at one end\n"), std::string::npos);
  EXPECT_NE(r.out.find("\t Only 1th column of admmitance matrix will be computed\n"), std::string::npos);
  EXPECT_EQ(testutil::readFile(dir + "/z.dat"), "");
  EXPECT_NE(testutil::readFile(dir + "/Zm.dat").find("\t Zm[1, 1] = (0,0)"), std::string::npos);
  // One solve, no condition estimate in one-column mode.
  EXPECT_EQ(r.out.find("Condition number"), std::string::npos);
  // The closing lines name the matrix files in every mode.
  EXPECT_NE(r.out.find("\tAll impedance matrices dumped to file Zm.dat\n"), std::string::npos);
}

// Full wave at 1 GHz (wavelength 0.3 m) with panels of about 5 cm: a
// warning, and the run goes on. A poor conductor keeps the skin depth above
// the mesh steps, so the fatal check of the generated mesh passes.
TEST(RunControl, FewerThanEightPanelsPerWavelengthWarns) {
  auto r = runWith(barStructure(1.0, 0.01, 0.002, 0.4, 1, 1, 8, 1.0),
                   {"-d", "0", "-s", "2", "-w", "1", "-b", "1e9", "-e", "1e9"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\n\t wave length := 0.3, max panel size := 0.05"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n\t Warning in surf : checkPanelSize\n"
                       "\t Less than 8 panels per wave length!! Please modefy your input file. \n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\t Zm[0, 0] = "), std::string::npos);
}

// A mesh read from a file is checked against the skin depth at every
// frequency, as a warning.
TEST(RunControl, SkinDepthWarningForAReadMesh) {
  std::string dir = testutil::makeTempDir("ombrix-run");
  auto r = testutil::runOmbrix({"-i", testutil::sourcePath("examples/cshape.str"), "-r",
                                testutil::sourcePath("examples/cshape.mesh"), "-d", "0", "-w", "1",
                                "-b", "1e10", "-e", "1e10"},
                               dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\n\t skinDepth := "), std::string::npos);
  EXPECT_NE(r.out.find("\t Warning in surf : checkPanelSize\n"
                       "\t min panel size is bigger than skinDepth!! Please check the input file. \n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\t Zm[0, 0] = "), std::string::npos);
}

// A generated mesh with -w 1 is checked before anything is set up: fatal.
TEST(RunControl, SkinDepthCheckOfAGeneratedMeshIsFatal) {
  auto r = runWith(barStructure(1e-6, 10, 2, 100, 2, 1, 4, 5.8e7),
                   {"-d", "0", "-w", "1", "-b", "1e12", "-e", "1e12"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(" at 1e+12 Hz, min panel size := "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t Error in surf : checkPanelSize\n"), std::string::npos);
  EXPECT_EQ(r.out.find("The whole system has"), std::string::npos);
}
