// The default solver gives a conductor whose skin depth exceeds four times
// its thinnest extent the finer stencils in its own operator. That extent
// is the conductor's own: turning or shifting the conductor changes neither
// it, nor the stencils, nor the impedance.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>

#include "extraction/formulation.h"
#include "inc/constants.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"

namespace {

using V = rezu::vector3D<double>;
constexpr double kUnit = 1e-6;
constexpr double kSigma = 5.8e7;

// 30 degrees about x, then 45 degrees about z.
V turn(V const& v) {
  double const cx = std::cos(rezu::kPi / 6), sx = std::sin(rezu::kPi / 6);
  double const cz = std::cos(rezu::kPi / 4), sz = std::sin(rezu::kPi / 4);
  V const a(v.x, cx * v.y - sx * v.z, sx * v.y + cx * v.z);
  return V(cz * a.x - sz * a.y, sz * a.x + cz * a.y, a.z);
}

// Points of a conductor, as given or turned and then shifted.
struct Placement {
  bool turned;
  V point(V const& p) const { return turned ? turn(p) + V(300, -200, 50) : p; }
  V direction(V const& d) const { return turned ? turn(d) : d; }
};

// A bar of width w (x), thickness t (z) and length l (y).
void addBar(meshtest::Structure& s, Placement const& at, double w, double t, double l, int nw,
            int nt, int nl) {
  s.bar(at.point(V(0, 0, 0)), at.point(V(w, 0, 0)), at.point(V(0, 0, t)), at.point(V(0, l, 0)),
        nw, nt, nl, kUnit);
}

double skinDepth(double f) { return 1.0 / std::sqrt(rezu::kPi * f * rezu::kMu0 * kSigma) / kUnit; }

struct Conductor {
  const char* name;
  double thinnest;  // micrometres, from the description
  std::function<void(meshtest::Structure&, Placement const&)> add;
};

}  // namespace

// The thinnest extent is the bar's thinnest side, the ring's and the flat
// spiral's thickness, turned or not (the box around a turned spiral would
// measure its turns); the stencils follow it at frequencies on either side
// of the threshold.
TEST(LowFrequencyStencils, ChosenByTheConductorsOwnThinnestExtent) {
  Conductor const conductors[] = {
      {"bar 10 x 2 x 100", 2.0,
       [](meshtest::Structure& s, Placement const& at) { addBar(s, at, 10, 2, 100, 2, 1, 6); }},
      {"square bar 20 x 20 x 200", 20.0,
       [](meshtest::Structure& s, Placement const& at) { addBar(s, at, 20, 20, 200, 2, 2, 6); }},
      {"ring 2 thick", 2.0,
       [](meshtest::Structure& s, Placement const& at) {
         s.ring(20, 15, 0.5, 2, 2, 1, 8, kUnit, at.point(V(0, 0, 0)), at.direction(V(0, 0, 1)),
                at.direction(V(1, 0, 0)));
       }},
      {"rectangular spiral 2 thick", 2.0,
       [](meshtest::Structure& s, Placement const& at) {
         s.rectSpiral(2, 0, 0, 10, 5, 2, 50, 2, 1, 2, kUnit, at.point(V(0, 0, 0)),
                      at.direction(V(1, 0, 0)), at.direction(V(0, 0, 1)));
       }},
  };
  for (Conductor const& c : conductors)
    for (bool turned : {false, true}) {
      std::string const label = std::string(c.name) + (turned ? ", turned" : "");
      meshtest::Structure s;
      c.add(s, Placement{turned});
      auto m = meshtest::generate(s);
      ::testing::internal::CaptureStdout();
      surf::Formulation f(*m, s.list, surf::MQS, surf::OLD, surf::ITERATIVE_WITH_rEZU,
                          surf::makeSurfConst(kUnit), false);
      EXPECT_NEAR(f.thinnestExtent_[0], c.thinnest, 1e-9 * c.thinnest) << label;
      for (double freq : {1e5, 1e6, 1e9}) {
        f.setupSystem(freq);
        EXPECT_EQ(f.equa1LowFrequency_[0], skinDepth(freq) > 4 * c.thinnest)
            << label << " at " << freq << " Hz";
      }
      ::testing::internal::GetCapturedStdout();
    }
}

// A 10 x 2 um bar 1000 um long at 1 MHz, where its skin depth is 33
// thicknesses, turned and shifted, has the impedance of the bar as given.
// With the stencils chosen from the box around it, the turned bar got the
// coarser ones and an inductance 0.43 % low.
TEST(LowFrequencyStencils, TurnedBarKeepsItsImpedance) {
  std::complex<double> z[2];
  for (bool turned : {false, true}) {
    Placement const at{turned};
    auto p = [&at](double x, double y, double zc) {
      V const v = at.point(V(x, y, zc));
      return "{p\n" + std::to_string(v.x) + "\n" + std::to_string(v.y) + "\n" +
             std::to_string(v.z) + "\n}p\n";
    };
    std::string const dir = testutil::makeTempDir("ombrix-turned");
    testutil::writeFile(dir + "/s.str", "{File\n1e-6\n1\n{bar\n1\n" + p(0, 0, 0) + p(10, 0, 0) +
                                            p(0, 0, 2) + p(0, 1000, 0) +
                                            "8\n4\n40\n5.8e7\n}bar\n}File\n");
    testutil::RunResult r = testutil::runOmbrix({"-i", "s.str", "-b", "1e6", "-e", "1e6"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    z[turned] = testutil::readZm(testutil::readFile(dir + "/Zm.dat")).at(1e6).at({0, 0});
  }
  EXPECT_NEAR(z[1].real() / z[0].real(), 1.0, 1e-3) << z[0] << " " << z[1];
  EXPECT_NEAR(z[1].imag() / z[0].imag(), 1.0, 1e-3) << z[0] << " " << z[1];
}
