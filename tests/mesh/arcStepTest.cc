// Panels along the arc of rings and spirals: up to 45 degrees silently, up
// to 90 degrees with a warning that gives the errors such panels make,
// beyond it refused, alike for a run and for -o. The warned errors hold
// against the closed-form resistance of an annular sector and a fine mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/condInfo.h"
#include "driver/ring.h"
#include "inc/constants.h"
#include "tests/common/testUtil.h"

namespace {

std::string point(double x, double y, double z) {
  char text[200];
  std::snprintf(text, sizeof text, "{p\n%.17g\n%.17g\n%.17g\n}p\n", x, y, z);
  return text;
}

// A ring or spiral of 2 x 1 divisions across in the plane z = 0, lengths in
// micrometres.
std::string ring(double outer, double inner, double gap, double thickness, int nLength) {
  char values[200];
  std::snprintf(values, sizeof values, "%.17g\n%.17g\n%.17g\n2\n1\n%d\n5.8e7\n", outer, inner,
                gap, nLength);
  return "{File\n1e-6\n1\n{ring\n2\n" + point(0, 0, 0) + point(0, 0, thickness) +
         point(1, 0, 0) + values + "}ring\n}File\n";
}

std::string spiral(double turns, int nLength) {
  return "{File\n1e-6\n1\n{spiral\n3\n" + point(0, 0, 0) + point(0, 0, 2) + point(1, 0, 0) +
         "50\n60\n80\n" + std::to_string(turns) + "\n2\n1\n" + std::to_string(nLength) +
         "\n5.8e7\n}spiral\n}File\n";
}

struct Outcome {
  testutil::RunResult result;
  testutil::ZMatrix Z;
};

Outcome run(std::string const& structure, std::vector<std::string> const& options) {
  std::string dir = testutil::makeTempDir("ombrix-arc");
  testutil::writeFile(dir + "/s.str", structure);
  std::vector<std::string> args = {"-i", "s.str"};
  args.insert(args.end(), options.begin(), options.end());
  Outcome o;
  o.result = testutil::runOmbrix(args, dir);
  auto all = testutil::readZm(testutil::readFile(dir + "/Zm.dat"));
  if (!all.empty()) o.Z = all.begin()->second;
  return o;
}

}  // namespace

TEST(ArcStep, RefusedBeyondAQuarterTurnWarnedBeyondAnEighth) {
  const std::string coarse = "\t Warning in condInfo:\n\t Coarse ";
  struct Case {
    const char* name;
    std::string structure;
    std::string message;  // empty: neither warned nor refused
    bool refused;
  } cases[] = {
      {"half ring, 1 division (180 degrees)", ring(2, 1, 0.5, 1, 1),
       "Illegal ring (conductor 0) in input file: nLength is 1, which gives each panel 180 "
       "degrees of the arc; it should give each at most 90 degrees (4 divisions per full turn): "
       "coarser panels give R and L far from their values, or negative (line 26 of file s.str)",
       true},
      {"half ring, 2 divisions (90 degrees)", ring(2, 1, 0.5, 1, 2),
       coarse + "ring (conductor 0) in input file: nLength is 2, which gives each panel 90 "
                "degrees of the arc (line 26 of file s.str). Panels of more than 45 and up to "
                "90 degrees gave R up to 48 % too high and L up to 59 % off; 8 divisions per full "
                "turn gave R up to 10 % too high.\n",
       false},
      {"half ring, 3 divisions (60 degrees)", ring(2, 1, 0.5, 1, 3),
       coarse + "ring (conductor 0) in input file: nLength is 3, which gives each panel 60 "
                "degrees of the arc (line 26 of file s.str). Panels of more than 45 and up to "
                "60 degrees gave R up to 17 % too high and L up to 39 % off",
       false},
      {"half ring, 4 divisions (45 degrees)", ring(2, 1, 0.5, 1, 4), "", false},
      {"0.9 turn, 3 divisions (108 degrees)", ring(100, 90, 0.1, 2, 3),
       "nLength is 3, which gives each panel 108 degrees of the arc; it should give each at most "
       "90 degrees",
       true},
      {"0.9 turn, 4 divisions (81 degrees)", ring(100, 90, 0.1, 2, 4),
       "degrees of the arc (line 26 of file s.str). Panels of more than 45 and up to 90 degrees",
       false},
      {"0.9 turn, 5 divisions (64.8 degrees)", ring(100, 90, 0.1, 2, 5),
       "up to 72 degrees gave R up to 24 % too high and L up to 45 % off", false},
      {"spiral of 2 turns, 6 divisions (120 degrees)", spiral(2, 6),
       "Illegal spiral (conductor 0) in input file: nLength is 6, which gives each panel 120 "
       "degrees of the arc; it should give each at most 90 degrees",
       true},
      {"spiral of 2 turns, 8 divisions (90 degrees)", spiral(2, 8),
       coarse + "spiral (conductor 0) in input file: nLength is 8, which gives each panel 90 "
                "degrees",
       false},
      {"spiral of 2 turns, 16 divisions (45 degrees)", spiral(2, 16), "", false},
  };
  for (auto const& c : cases) {
    // A run and a mesh written with -o take the same decision.
    for (std::vector<std::string> options :
         {std::vector<std::string>{"-d", "0", "-b", "1e9", "-e", "1e9"},
          std::vector<std::string>{"-o", "m.mesh"}}) {
      std::string name = std::string(c.name) + " " + options[0];
      Outcome o = run(c.structure, options);
      EXPECT_EQ(o.result.exitCode, c.refused ? 1 : 0) << name << "\n" << o.result.out;
      if (c.message.empty()) {
        EXPECT_EQ(o.result.out.find("Coarse"), std::string::npos) << name << "\n" << o.result.out;
      } else {
        EXPECT_NE(o.result.out.find(c.message), std::string::npos) << name << "\n" << o.result.out;
      }
    }
  }
}

// The ring of radii 2 and 1, gap fraction 0.5 and 3 divisions along the arc
// reads, with the arc term 3 x 3.14 x 0.5 / 3 = 1.57 of its panel size.
TEST(ArcStep, TheSixtyDegreeRingReads) {
  std::string path = testutil::makeTempDir("ombrix-arc") + "/s.str";
  testutil::writeFile(path, ring(2, 1, 0.5, 0.1, 3));
  std::vector<surf::CondInfo*> list;
  ::testing::internal::CaptureStdout();
  surf::readCondInfo(path.c_str(), list);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NEAR(list[0]->maxPanelSize, 1.57, 1e-12);
  EXPECT_NE(out.find("Coarse ring (conductor 0)"), std::string::npos) << out;
  for (auto* c : list) delete c;
}

// The half ring of radii 2 and 1 um, 1 um thick, at 1 GHz (skin depth 2.1
// um): with 2, 3 and 4 divisions (90, 60 and 45 degrees) every solver gives
// R above the direct-current resistance of the annular sector,
// pi / (sigma t ln(2)) = 0.078144 ohm, by no more than the warning says,
// and L within the warned error of 32 divisions.
TEST(ArcStep, CoarseArcsStayWithinTheWarnedErrors) {
  const double rdc = rezu::kPi / (5.8e7 * 1e-6 * std::log(2.0));
  const double f = 1e9;
  auto inductance = [f](std::complex<double> z) { return z.imag() / (rezu::kTwoPi * f); };
  Outcome fine = run(ring(2, 1, 0.5, 1, 32), {"-d", "0", "-b", "1e9", "-e", "1e9"});
  ASSERT_EQ(fine.result.exitCode, 0) << fine.result.out;
  double lFine = inductance(fine.Z.at({0, 0}));
  EXPECT_NEAR(fine.Z.at({0, 0}).real(), rdc, 0.005 * rdc);
  struct Case {
    int nLength;
    double rError, lError;  // as warned; 45 degrees: R as the warning says of it
  } cases[] = {{2, 0.48, 0.59}, {3, 0.17, 0.39}, {4, 0.10, 0.12}};
  for (auto const& c : cases)
    for (const char* d : {"0", "1", "2"}) {
      std::string name = std::to_string(c.nLength) + " divisions, -d " + d;
      Outcome o = run(ring(2, 1, 0.5, 1, c.nLength), {"-d", d, "-b", "1e9", "-e", "1e9"});
      ASSERT_EQ(o.result.exitCode, 0) << name << "\n" << o.result.out;
      std::complex<double> z = o.Z.at({0, 0});
      EXPECT_GT(z.real(), rdc) << name;
      EXPECT_LT(z.real(), (1 + c.rError) * rdc) << name;
      EXPECT_NEAR(inductance(z), lFine, c.lError * lFine) << name;
    }
}
