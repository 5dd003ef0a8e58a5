// Run control construction: mesh output and exit, the skin-depth check, the
// scaled constants and the status report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/surf.h"
#include "inc/constants.h"
#include "tests/common/conductors.h"
#include "tests/common/meshCheck.h"
#include "tests/common/testUtil.h"

using meshtest::Structure;

namespace {

// The inputs of one Surf construction. The defaults make a plain run: generate the mesh, write no
// file, skip the panel check and sample the single frequency 1e6 Hz, so a test sets only the
// fields it is about.
struct Options {
  std::string outputMesh;  // empty: none
  std::string inputMesh;   // empty: none
  bool checkPanelSize = false;
  surf::SimulationType simuType = surf::MQS;
  surf::SolverType solver = surf::ITERATIVE_WITH_rEZU;
  surf::PreconditionerType preCond = surf::LEFT_PRE_CONDITIONER;
  bool globalCoord = false;
  bool transmissionLine = false;
  // With -1 the status report says nothing about columns; with 1 it announces that only that
  // column is computed.
  int oneCol = -1;
  double fmin = 1e6, fmax = 1e6;
  int num = 1;
};

// Turns Options into the long constructor call. An empty mesh path is passed as a null pointer,
// which is how "none" reaches the constructor. The arguments written out here, such as OLD and
// AUTO, are the same for every test, and the status texts below rely on those two.
std::unique_ptr<surf::Surf> makeSurf(Structure const& s, Options const& o) {
  surf::FrequencySample sample(o.fmin, o.fmax, o.num, surf::LINEAR);
  return std::make_unique<surf::Surf>(
      "structure.str", o.outputMesh.empty() ? nullptr : o.outputMesh.c_str(),
      o.inputMesh.empty() ? nullptr : o.inputMesh.c_str(), o.simuType, o.preCond,
      o.globalCoord, surf::OLD, surf::AUTO, o.solver, true, o.checkPanelSize,
      o.transmissionLine, true, sample, o.oneCol, s.list);
}

// A copper bar of 10 x 10 x 100 micrometres meshed in steps of 10 micrometres.
void copperBar(Structure& s) { s.box(10, 10, 100, 1, 1, 10, 1e-6); }

// Its width steps are twice its length steps: the mesher's aspect-ratio check
// would end the run.
void wideBar(Structure& s) { s.box(20, 10, 100, 1, 1, 10, 1e-6); }

// Skin depth of copper in metres, from the physics: 1 / sqrt(pi f mu0 sigma).
double skinDepth(double f) {
  // At 1e7 Hz this gives about 20.9 um, and at 5.05e8 Hz about 2.94 um; the depth falls with the
  // square root of the frequency.
  return 1.0 / std::sqrt(rezu::kPi * f * rezu::kMu0 * 5.8e7);
}

}  // namespace

TEST(Surf, OutputOfAGeneratedMeshSkipsTheChecksAndExits) {
  Structure s;
  wideBar(s);
  std::string dir = testutil::makeTempDir("ombrix-surf");
  Options o;
  o.outputMesh = dir + "/bar.mesh";
  o.checkPanelSize = true;  // would fail both the aspect-ratio and the skin-depth check
  o.fmin = o.fmax = 1e12;
  // The constructor is expected to end the process itself, so it runs in a child to keep the test
  // program alive. Exit code 7 is reached only if the constructor returns, which makes 0 proof
  // that it exited on its own.
  auto r = testutil::runInChild([&] { makeSurf(s, o); std::exit(7); });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\t Panels and nodes have been generated\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n\t patran mesh file " + o.outputMesh + " has been generated\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Aspect ratio"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("skinDepth"), std::string::npos) << r.out;
  std::string text = testutil::readFile(o.outputMesh);
  // A result of 0 from rfind with start 0 means the text begins with this header. The counts
  // follow from the 1 x 1 x 10 division: 11 cross-sections of 4 corners give 44 nodes, and 4 sides
  // of 10 panels plus 2 end faces give 42 panels.
  EXPECT_EQ(text.rfind("# mesh in patran format output from ombrix\nc 1\nn 44\np 42\nu 1e-06\n", 0),
            0u)
      << text;
}

TEST(Surf, OutputOfAReadMeshIsPelzor) {
  Structure s;
  s.other(1e-6);
  std::string dir = testutil::makeTempDir("ombrix-surf");
  Options o;
  o.inputMesh = testutil::sourcePath("examples/cshape.mesh");
  // Options has no field for the output format. With an input mesh set, Pelzor text is expected
  // here, where the generated bar above gives patran text.
  o.outputMesh = dir + "/cshape.pelzor";
  auto r = testutil::runInChild([&] { makeSurf(s, o); std::exit(7); });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\t Panels and nodes have been read from file  " + o.inputMesh + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n\tmesh file in Pelzor format " + o.outputMesh + " has been generated\n"),
            std::string::npos)
      << r.out;
  std::string text = testutil::readFile(o.outputMesh);
  EXPECT_EQ(text.rfind("0 mesh in Pelzor format output from Ombrix\nQ 1  ", 0), 0u) << text;
}

TEST(Surf, SkinDepthCheckOfAGeneratedMesh) {
  Structure s;
  copperBar(s);
  Options o;
  o.checkPanelSize = true;
  // 1e7 Hz passes (skin depth 20.9 um against steps of 10 um); 5.05e8 Hz fails first.
  o.fmin = 1e7;
  o.fmax = 1e9;
  // Three linear samples from 1e7 to 1e9 Hz put the middle one at (1e7 + 1e9) / 2 = 5.05e8 Hz, the
  // frequency the message must name.
  o.num = 3;
  auto r = testutil::runInChild([&] { makeSurf(s, o); });
  EXPECT_EQ(r.exitCode, 1) << r.out;
  std::string head = "\n\t skinDepth := ";
  std::size_t at = r.out.find(head);
  ASSERT_NE(at, std::string::npos) << r.out;
  double delta = 0, f = 0, step = 0;
  // The count is 3 only if the wording between the numbers matches too. This has to be an ASSERT,
  // since the values compared below would otherwise still be 0.
  ASSERT_EQ(std::sscanf(r.out.c_str() + at + head.size(), "%lf at %lf Hz, min panel size := %lf",
                        &delta, &f, &step),
            3)
      << r.out;
  EXPECT_EQ(f, 5.05e8);
  // The depth is read back from printed text, so the relative tolerance leaves room for the digits
  // lost in printing.
  EXPECT_NEAR(delta, skinDepth(5.05e8), 1e-5 * delta);
  EXPECT_NEAR(step, 1e-5, 1e-11);
  EXPECT_NE(r.out.find("\n\t Error in surf : checkPanelSize\n"
                       "\t min panel size is bigger than skinDepth!! Please check the input file. \n"
                       "\t Exit ... \n"),
            std::string::npos)
      << r.out;
  // Only one check line: the run ends at the first failing frequency.
  EXPECT_EQ(r.out.find(head, at + 1), std::string::npos);

  // Below the limit, or without the switch, the run goes on.
  for (bool check : {true, false}) {
    Options ok = o;
    ok.checkPanelSize = check;
    // With the switch off, the sweep goes up to 1e12 Hz, where the depth is only about 0.066 um.
    // Reaching exit code 7 there shows that the check was skipped, not that it passed.
    ok.fmax = check ? 1e8 : 1e12;
    auto pass = testutil::runInChild([&] { makeSurf(s, ok); std::exit(7); });
    EXPECT_EQ(pass.exitCode, 7) << pass.out;
    EXPECT_EQ(pass.out.find("skinDepth"), std::string::npos) << pass.out;
  }
}

TEST(Surf, ReadMeshIsNotCheckedAndConstantsFollowTheUnit) {
  Structure s;
  s.other(1e-6);
  Options o;
  o.inputMesh = testutil::sourcePath("examples/cshape.mesh");
  o.checkPanelSize = true;
  o.fmin = o.fmax = 1e12;
  testing::internal::CaptureStdout();
  // This construction runs in the test process itself, with the check switched on at 1e12 Hz. If a
  // read mesh were checked and failed, the exit would end the whole test program.
  auto surf = makeSurf(s, o);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("skinDepth"), std::string::npos);
  EXPECT_FALSE(surf->meshGenerated);
  EXPECT_TRUE(testutil::isConsistentClosedMesh(surf->mesh));
  // mu0 = 4 pi 1e-7, eps0 = 1 / (mu0 c^2) with c = 3e8, both times the unit.
  double mu0 = 4e-7 * rezu::kPi;
  double eps0 = 1.0 / (mu0 * rezu::kSpeedOfLight * rezu::kSpeedOfLight);
  // The tolerances are scaled by the expected values because these are tiny: scaledEps0 is about
  // 8.84e-18, so a fixed tolerance of 1e-15 would accept even zero.
  EXPECT_NEAR(surf->surfConst.scaledMu0, mu0 * 1e-6, 1e-15 * mu0 * 1e-6);
  EXPECT_NEAR(surf->surfConst.scaledEps0, eps0 * 1e-6, 1e-14 * eps0 * 1e-6);
  EXPECT_DOUBLE_EQ(surf->surfConst.invUnit, 1e6);
  // Equal ends with a count of 1 must give exactly one point.
  EXPECT_EQ(surf->freqSample.points, std::vector<double>{1e12});

  Structure g;
  copperBar(g);
  // Default options name no input mesh, so this second run takes the generating path, in contrast
  // to the read mesh above.
  Options go;
  testing::internal::CaptureStdout();
  auto generated = makeSurf(g, go);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(generated->meshGenerated);
  EXPECT_EQ(generated->mesh.numCond_, 1);
  EXPECT_EQ(generated->condInfo, g.list);
}

TEST(Surf, StatusReport) {
  Structure s;
  copperBar(s);
  struct Case {
    Options o;
    std::string text;
  } cases[3];
  // A direct solver leaves out both preconditioner lines, although preCond still holds its default
  // here.
  cases[0].o.solver = surf::DIRECT;
  cases[0].o.simuType = surf::EMQS;
  cases[0].text =
      "\n\t Sampling frequency := 1e+09"
      "\n\t Simulation Type is EMQS"
      "\n\t Formulation Type used is OLD"
      "\n\t Current Computation mode is AUTO"
      "\n\t A direct solver is used\n";
  cases[1].o.solver = surf::ITERATIVE;
  // NONE is still reported, and the line on the coordinate system still follows it.
  cases[1].o.preCond = surf::NONE;
  cases[1].o.globalCoord = true;
  cases[1].text =
      "\n\t Sampling frequency := 1e+09"
      "\n\t Simulation Type is MQS"
      "\n\t Formulation Type used is OLD"
      "\n\t Current Computation mode is AUTO"
      "\n\t An iterative solver is used"
      "\n\t Pre-condtioner is NONE"
      "\n\t Pre-conditioner is generated in global coord.\n";
  // The solver stays at its default, which gives the rEZU wording. This case also turns on the two
  // optional lines at the end, on the shorted conductors and the single column.
  cases[2].o.simuType = surf::FULL_WAVE;
  cases[2].o.preCond = surf::RIGHT_PRE_CONDITIONER;
  cases[2].o.transmissionLine = true;
  cases[2].o.oneCol = 1;
  cases[2].text =
      "\n\t Sampling frequency := 1e+09"
      "\n\t Simulation Type is FULL_WAVE"
      "\n\t Formulation Type used is OLD"
      "\n\t Current Computation mode is AUTO"
      "\n\t An iterative solver with rEZU is used"
      "\n\t Pre-condtioner is RIGHT_PRE_CONDITIONER"
      "\n\t Pre-conditioner is generated in local coord.\n"
      "\n\t The two conductors are shorted at one end\n"
      "\n\t Only 1th column of admmitance matrix will be computed\n";
  for (auto const& c : cases) {
    // The first capture swallows what construction prints. It must be closed before the second one
    // starts, as gtest allows one stdout capture at a time; the second then holds the report
    // alone.
    testing::internal::CaptureStdout();
    auto surf = makeSurf(s, c.o);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    // The frequency reported is this argument, 1e9, and not the 1e6 Hz sample the object was built
    // with. The whole text is compared, so spacing, spelling and line breaks all count.
    surf->statusReport(1e9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
}
