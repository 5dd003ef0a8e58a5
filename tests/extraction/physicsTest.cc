// Whole runs of the program on copper bars, checked against closed forms of
// resistance and inductance, reciprocity and the consistency of the modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "inc/constants.h"
#include "tests/common/denseSolve.h"
#include "tests/common/filamentReference.h"
#include "tests/common/inductance.h"
#include "tests/common/testUtil.h"

namespace {

using C = std::complex<double>;

constexpr double kSigma = 5.8e7;
using rezu::kEps0;
using testutil::barInductance;
using testutil::inductance;
using rezu::kMu0;
using rezu::kPi;

struct Bar {
  double x0, w, t, l;  // corner at (x0, 0, 0); width along x, thickness z, length y
  int nw, nt, nl;
  int type = 1;
};

std::string structureFile(std::vector<Bar> const& bars) {
  std::ostringstream s;
  s << "{File\n1e-6\n" << bars.size() << "\n";
  for (Bar const& b : bars) {
    auto point = [&](double x, double y, double z) {
      s << "{p\n" << x << "\n" << y << "\n" << z << "\n}p\n";
    };
    s << "{bar\n" << b.type << "\n";
    point(b.x0, 0, 0);
    point(b.x0 + b.w, 0, 0);
    point(b.x0, 0, b.t);
    point(b.x0, b.l, 0);
    s << b.nw << "\n" << b.nt << "\n" << b.nl << "\n" << kSigma << "\n}bar\n";
  }
  s << "}File\n";
  return s.str();
}

// Impedance entries (i, j) of one frequency read from "Zm.dat".
using Matrix = testutil::ZMatrix;

struct Outcome {
  testutil::RunResult result;
  std::string dir;
  std::map<double, Matrix> Z;  // by frequency

  int size(double f) const {
    int n = 0;
    for (auto const& e : Z.at(f)) n = std::max(n, e.first.first + 1);
    return n;
  }
};

Outcome run(std::vector<Bar> const& bars, std::vector<std::string> options) {
  Outcome r;
  r.dir = testutil::makeTempDir("ombrix-physics");
  testutil::writeFile(r.dir + "/s.str", structureFile(bars));
  std::vector<std::string> args = {"-i", "s.str"};
  args.insert(args.end(), options.begin(), options.end());
  r.result = testutil::runOmbrix(args, r.dir);
  r.Z = testutil::readZm(testutil::readFile(r.dir + "/Zm.dat"));
  return r;
}

// The meshes these tests were sized for: the shipped examples' geometry on
// a mesh small enough for the direct solver.
std::map<std::string, int> testMesh(std::string const& name) {
  if (name == "ring.str") return {{"nWidth", 2}, {"nThickness", 2}, {"nLength", 20}};
  if (name == "spiral.str") return {{"nWidth", 2}, {"nThickness", 2}, {"nLength", 40}};
  if (name == "thickbar.str") return {{"nWidth", 10}, {"nThickness", 10}, {"nLength", 4}};
  if (name == "rectspiral.str") return {{"nwinc", 2}, {"nhinc", 1}, {"nFirstLength", 4}};
  if (name == "cshape.str") return {};
  return {{"nWidth", 4}, {"nThickness", 2}, {"nLength", 10}};
}

// A run on a shipped example file, on its test mesh.
Outcome runExample(std::string const& name, std::vector<std::string> options) {
  Outcome r;
  r.dir = testutil::makeTempDir("ombrix-physics");
  std::vector<std::string> args = {"-i", testutil::exampleOnTestMesh(name, r.dir, testMesh(name))};
  args.insert(args.end(), options.begin(), options.end());
  r.result = testutil::runOmbrix(args, r.dir);
  r.Z = testutil::readZm(testutil::readFile(r.dir + "/Zm.dat"));
  return r;
}

// Mutual inductance of two parallel filaments of length l at distance d.
double filamentMutual(double l, double d) {
  return kMu0 * l / (2 * kPi) *
         (std::log(l / d + std::sqrt(1 + l * l / (d * d))) - std::sqrt(1 + d * d / (l * l)) + d / l);
}

}  // namespace

// examples/bar.str, a long thin bar, at low frequency (skin depth 209 um
// against 2 um).
TEST(Physics, BarResistanceAndPartialInductance) {
  Outcome r = runExample("bar.str", {"-d", "0", "-b", "1e5", "-e", "1e5"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  C z = r.Z.at(1e5).at({0, 0});
  double rdc = 1000e-6 / (kSigma * 10e-6 * 2e-6);
  EXPECT_NEAR(z.real(), rdc, 0.02 * rdc);
  double l = barInductance(1000e-6, 10e-6, 2e-6);  // about 1.124 nH
  EXPECT_NEAR(inductance(z, 1e5), l, 0.03 * l);
  // R.dat and L.dat hold the same numbers.
  double f, rr, ll;
  ASSERT_EQ(std::sscanf(testutil::readFile(r.dir + "/R.dat").c_str(), "%lf\t%lf", &f, &rr), 2);
  ASSERT_EQ(std::sscanf(testutil::readFile(r.dir + "/L.dat").c_str(), "%lf\t%lf", &f, &ll), 2);
  EXPECT_NEAR(rr, z.real(), 1e-5 * rdc);
  EXPECT_NEAR(ll, inductance(z, 1e5), 1e-5 * l);
}

// examples/twobars.str: two bars at a centre spacing of two widths.
TEST(Physics, ParallelBarsAreReciprocalWithFilamentMutual) {
  double d = 20;
  Outcome r = runExample("twobars.str", {"-d", "0", "-b", "1e5", "-e", "1e5"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  Matrix const& z = r.Z.at(1e5);
  ASSERT_EQ(r.size(1e5), 2);
  EXPECT_NEAR(std::abs(z.at({0, 1}) - z.at({1, 0})), 0.0, 0.01 * std::abs(z.at({0, 1})));
  EXPECT_NEAR(std::abs(z.at({0, 0}) - z.at({1, 1})), 0.0, 0.01 * std::abs(z.at({0, 0})));
  double m = filamentMutual(1000e-6, d * 1e-6);
  EXPECT_NEAR(inductance(z.at({0, 1}), 1e5), m, 0.05 * m);
  EXPECT_LT(inductance(z.at({0, 1}), 1e5), inductance(z.at({0, 0}), 1e5));
}

// examples/thickbar.str well inside the skin-effect regime (skin depth
// 1.2 um and 0.38 um against a 20 um square section): R grows as sqrt(f)
// and L falls towards its external part; the mesh passes the skin-depth
// check of -w 1.
TEST(Physics, SkinEffect) {
  Outcome r = runExample("thickbar.str", {"-d", "0", "-w", "1", "-b", "3e9", "-e", "3e10", "-n", "2"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  C z1 = r.Z.at(3e9).at({0, 0});
  C z2 = r.Z.at(3e10).at({0, 0});
  EXPECT_NEAR(z2.real() / z1.real(), std::sqrt(10.0), 0.1 * std::sqrt(10.0));
  // The current flows in a skin-depth layer around the perimeter; corner
  // crowding adds a few tens of per cent.
  double delta = std::sqrt(1.0 / (kPi * 3e9 * kMu0 * kSigma));
  double skin = 100e-6 / (kSigma * 4 * 20e-6 * delta);
  EXPECT_GT(z1.real(), skin);
  EXPECT_LT(z1.real(), 1.4 * skin);
  EXPECT_LT(inductance(z2, 3e10), inductance(z1, 3e9));
}

// EMQS and full wave reduce to MQS for a short bar far below any resonance.
TEST(Physics, SimulationTypesAgreeAtLowFrequency) {
  std::vector<Bar> bars = {{0, 10, 2, 100, 3, 1, 6}, {20, 10, 2, 100, 3, 1, 6}};
  std::map<std::string, Matrix> z;
  for (const char* s : {"0", "1", "2"}) {
    Outcome r = run(bars, {"-d", "0", "-s", s, "-b", "1e6", "-e", "1e6"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    z[s] = r.Z.at(1e6);
  }
  for (const char* s : {"1", "2"})
    for (auto const& e : z["0"])
      EXPECT_NEAR(std::abs(z[s].at(e.first) - e.second), 0.0, 0.005 * std::abs(e.second))
          << "simulation type " << s << " entry " << e.first.first << e.first.second;
}

// EMQS and full wave reduce to MQS at low frequency, where the common mode
// of a conductor (both contacts at one potential) carries only a charging
// current, about 1e-10 of the conduction current at 1 kHz: two 1000 um bars
// 10 um apart, in the whole-matrix, transmission-line and one-column modes,
// against MQS on the direct solver, with every solver.
namespace {

struct LowFrequencyCase {
  char const* solver;
  std::vector<std::string> range;
  std::vector<std::string> mode;
};

std::ostream& operator<<(std::ostream& out, LowFrequencyCase const& c) {
  out << "-d " << c.solver;
  for (auto const& o : c.range) out << " " << o;
  for (auto const& o : c.mode) out << " " << o;
  return out;
}

// The written matrices by frequency, or the line impedance as entry (0, 0).
std::map<double, Matrix> resultMatrices(Outcome const& r) {
  std::map<double, Matrix> out = r.Z;
  std::istringstream in(testutil::readFile(r.dir + "/z.dat"));
  std::string line;
  double f, re, im;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "%lf\t(%lf,%lf)", &f, &re, &im) == 3) out[f][{0, 0}] = C(re, im);
  return out;
}

class LowFrequencyLimit : public ::testing::TestWithParam<LowFrequencyCase> {};

}  // namespace

TEST_P(LowFrequencyLimit, EmqsAndFullWaveGiveMqs) {
  LowFrequencyCase const& c = GetParam();
  std::vector<Bar> bars = {{0, 10, 2, 1000, 3, 1, 6}, {20, 10, 2, 1000, 3, 1, 6}};
  auto options = [&](char const* solver, char const* s) {
    std::vector<std::string> o = {"-d", solver, "-s", s};
    o.insert(o.end(), c.range.begin(), c.range.end());
    o.insert(o.end(), c.mode.begin(), c.mode.end());
    return o;
  };
  Outcome mqs = run(bars, options("0", "0"));
  ASSERT_EQ(mqs.result.exitCode, 0) << mqs.result.out;
  std::map<double, Matrix> ref = resultMatrices(mqs);
  ASSERT_FALSE(ref.empty());
  for (char const* s : {"1", "2"}) {
    SCOPED_TRACE(std::string("-s ") + s);
    Outcome r = run(bars, options(c.solver, s));
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    std::map<double, Matrix> got = resultMatrices(r);
    ASSERT_EQ(got.size(), ref.size());
    for (auto const& fz : ref) {
      double f = fz.first;
      double rScale = 0.0, largest = 0.0;
      for (auto const& e : fz.second) rScale = std::max(rScale, std::fabs(e.second.real()));
      for (auto const& e : got.at(f)) largest = std::max(largest, std::abs(e.second));
      for (auto const& e : fz.second) {
        C z = got.at(f).at(e.first);
        SCOPED_TRACE(testing::Message() << f << " Hz, entry " << e.first.first << e.first.second);
        EXPECT_LE(std::fabs(z.real() - e.second.real()), 0.005 * rScale);
        EXPECT_LE(std::fabs(z.imag() - e.second.imag()), 0.005 * std::fabs(e.second.imag()));
        C transposed = got.at(f).at({e.first.second, e.first.first});
        if (c.mode.empty()) {
          EXPECT_LE(std::abs(z - transposed), 1e-3 * largest);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    TwoBars, LowFrequencyLimit,
    ::testing::Values(
        LowFrequencyCase{"0", {"-b", "10", "-e", "1e3", "-n", "3"}, {}},
        LowFrequencyCase{"0", {"-b", "10", "-e", "1e3", "-n", "3"}, {"-t", "1"}},
        LowFrequencyCase{"0", {"-b", "10", "-e", "1e3", "-n", "3"}, {"-l", "1"}},
        LowFrequencyCase{"2", {"-b", "10", "-e", "1e3", "-n", "3"}, {}},
        LowFrequencyCase{"2", {"-b", "10", "-e", "1e3", "-n", "3"}, {"-t", "1"}},
        LowFrequencyCase{"2", {"-b", "10", "-e", "1e3", "-n", "3"}, {"-l", "1"}}));

// Down to DC the impedance of conductors far thinner than the skin depth is
// R + i omega L with R and L those of DC: the inductive part, 1e-10 of the
// resistive one at 0.1 Hz, comes out of every solver, simulation type and
// mode as at 10 kHz (two 1000 um bars 10 um apart).
TEST(Physics, InductanceDownToDc) {
  std::vector<Bar> bars = {{0, 10, 2, 1000, 3, 1, 6}, {20, 10, 2, 1000, 3, 1, 6}};
  std::vector<double> const low = {0.1, 1.0};
  for (char const* solver : {"0", "2"})
    for (char const* s : {"0", "1"})
      for (std::vector<std::string> mode : std::vector<std::vector<std::string>>{{}, {"-l", "0"}, {"-t", "1"}}) {
        std::vector<std::string> o = {"-d", solver, "-s", s, "-b", "0.1", "-e", "1e4", "-n", "6"};
        o.insert(o.end(), mode.begin(), mode.end());
        SCOPED_TRACE(testing::Message() << "-d " << solver << " -s " << s << " "
                                        << (mode.empty() ? "" : mode[0]));
        Outcome r = run(bars, o);
        ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
        std::map<double, Matrix> z = resultMatrices(r);
        ASSERT_EQ(z.size(), 6u);
        Matrix const& ref = z.rbegin()->second;  // 10 kHz
        for (double f : low) {
          Matrix const& got = z.lower_bound(0.999 * f)->second;
          for (auto const& e : ref) {
            SCOPED_TRACE(testing::Message() << f << " Hz, entry " << e.first.first << e.first.second);
            C g = got.at(e.first);
            EXPECT_NEAR(g.real(), e.second.real(), 1e-3 * std::abs(e.second));
            EXPECT_NEAR(g.imag() / f, e.second.imag() / 1e4, 0.005 * std::fabs(e.second.imag() / 1e4));
          }
        }
      }
}

// A bar much shorter than the wavelength: EMQS, whose charges carry no
// power, gives the MQS resistance and reactance; the full-wave resistance
// exceeds the MQS one (ohmic loss) by the radiation eta (k0 l)^2 / (4 pi)
// of the current the contacts inject, which grows as f^2 (0.013 ohm for
// 1 mm at 1 GHz, 1.3 ohm at 10 GHz), and its reactance stays. Below, inside
// and above the band of the terminal-current estimates, on a coarse and a
// finer cross-section (the direct and the default solver).
TEST(Physics, SimulationTypesOfAShortBar) {
  for (auto const& m : std::vector<std::tuple<int, int, int, char const*>>{{3, 1, 8, "0"},
                                                                          {6, 4, 20, "2"}}) {
    std::vector<Bar> bar = {{0, 10, 2, 1000, std::get<0>(m), std::get<1>(m), std::get<2>(m)}};
    SCOPED_TRACE(testing::Message() << std::get<0>(m) << " x " << std::get<1>(m));
    std::vector<std::string> sweep = {"-d", std::get<3>(m), "-b", "1e8", "-e", "1e10", "-n", "3"};
    std::map<std::string, Outcome> r;
    for (const char* s : {"0", "1", "2"}) {
      std::vector<std::string> opts = sweep;
      opts.insert(opts.end(), {"-s", s});
      r[s] = run(bar, opts);
      ASSERT_EQ(r[s].result.exitCode, 0) << r[s].result.out;
    }
    double eta = std::sqrt(kMu0 / kEps0);
    for (double f : {1e8, 1e9, 1e10}) {
      SCOPED_TRACE(f);
      C mqs = r["0"].Z.at(f).at({0, 0});
      C emqs = r["1"].Z.at(f).at({0, 0});
      C fullwave = r["2"].Z.at(f).at({0, 0});
      double k0l = 2 * kPi * f * std::sqrt(kEps0 * kMu0) * 1000e-6;
      double radiation = eta * k0l * k0l / (4 * kPi);
      EXPECT_NEAR(emqs.real(), mqs.real(), 0.01 * mqs.real());
      EXPECT_NEAR(emqs.imag(), mqs.imag(), 0.01 * mqs.imag());
      EXPECT_GT(fullwave.real(), mqs.real());
      EXPECT_NEAR(fullwave.real() - mqs.real(), radiation, 0.1 * radiation);
      EXPECT_NEAR(fullwave.imag(), mqs.imag(), 0.01 * mqs.imag());
    }
  }
}

TEST(Physics, InductanceConvergesUnderRefinement) {
  double l = barInductance(1000e-6, 10e-6, 2e-6);
  std::vector<double> error;
  for (auto const& m : std::vector<std::tuple<int, int, int>>{{2, 1, 5}, {4, 2, 10}, {6, 3, 16}}) {
    Outcome r = run({{0, 10, 2, 1000, std::get<0>(m), std::get<1>(m), std::get<2>(m)}},
                {"-d", "0", "-b", "1e5", "-e", "1e5"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    error.push_back(std::fabs(inductance(r.Z.at(1e5).at({0, 0}), 1e5) - l));
  }
  EXPECT_LT(error[1], error[0]);
  EXPECT_LT(error[2], error[1]);
  EXPECT_LT(error[2], 0.01 * l);
}

// A grounded bar between two ports: a 2 x 2 matrix, reciprocal, with the
// outer bars' mutual impedance of the same structure with three ports.
TEST(Physics, GroundedMiddleBar) {
  Outcome example = runExample("grounded.str", {"-d", "0", "-b", "1e6", "-e", "1e6"});
  ASSERT_EQ(example.result.exitCode, 0) << example.result.out;
  ASSERT_EQ(example.size(1e6), 2);
  Matrix const& ze = example.Z.at(1e6);
  EXPECT_NEAR(std::abs(ze.at({0, 1}) - ze.at({1, 0})), 0.0, 0.01 * std::abs(ze.at({0, 1})));

  std::vector<Bar> bars = {{0, 10, 2, 200, 3, 1, 6}, {20, 10, 2, 200, 3, 1, 6, 4},
                           {40, 10, 2, 200, 3, 1, 6}};
  std::vector<Bar> ports = bars;
  ports[1].type = 1;
  Outcome three = run(ports, {"-d", "0", "-b", "1e6", "-e", "1e6"});
  ASSERT_EQ(three.result.exitCode, 0) << three.result.out;
  for (const char* s : {"0", "1"}) {
    Outcome g = run(bars, {"-d", "0", "-s", s, "-b", "1e6", "-e", "1e6"});
    ASSERT_EQ(g.result.exitCode, 0) << g.result.out;
    Matrix const& z = g.Z.at(1e6);
    ASSERT_EQ(g.size(1e6), 2);
    EXPECT_EQ(z.size(), 4u);
    EXPECT_NEAR(std::abs(z.at({0, 1}) - z.at({1, 0})), 0.0, 0.01 * std::abs(z.at({0, 1})));
    // At 1 MHz the grounded bar carries almost no eddy current.
    C m3 = three.Z.at(1e6).at({0, 2});
    EXPECT_NEAR(std::abs(z.at({0, 1}) - m3), 0.0, 0.01 * std::abs(m3));
    EXPECT_NEAR(std::abs(z.at({0, 0}) - three.Z.at(1e6).at({0, 0})), 0.0,
                0.01 * std::abs(z.at({0, 0})));
  }
}

// At high frequency a grounded bar next to a port carries eddy currents that
// lower the port's inductance and raise its resistance.
TEST(Physics, GroundedBarShieldsAtHighFrequency) {
  std::vector<Bar> alone = {{0, 10, 4, 200, 3, 2, 6}};
  std::vector<Bar> shielded = {{0, 10, 4, 200, 3, 2, 6}, {14, 10, 4, 200, 3, 2, 6, 4}};
  Outcome a = run(alone, {"-d", "0", "-b", "1e10", "-e", "1e10"});
  Outcome s = run(shielded, {"-d", "0", "-b", "1e10", "-e", "1e10"});
  ASSERT_EQ(a.result.exitCode, 0) << a.result.out;
  ASSERT_EQ(s.result.exitCode, 0) << s.result.out;
  C za = a.Z.at(1e10).at({0, 0}), zs = s.Z.at(1e10).at({0, 0});
  EXPECT_LT(zs.imag(), za.imag());
  EXPECT_GT(zs.real(), za.real());
}

// The transmission-line and one-column modes agree with the whole matrix.
TEST(Physics, TransmissionLineAndOneColumnModes) {
  std::vector<Bar> bars = {{0, 10, 2, 300, 3, 1, 6}, {30, 10, 2, 300, 3, 1, 6}};
  Outcome whole = run(bars, {"-d", "0", "-b", "1e7", "-e", "1e7"});
  ASSERT_EQ(whole.result.exitCode, 0) << whole.result.out;
  Matrix const& z = whole.Z.at(1e7);
  C loop = z.at({0, 0}) + z.at({1, 1}) - z.at({0, 1}) - z.at({1, 0});

  Outcome line = run(bars, {"-d", "0", "-b", "1e7", "-e", "1e7", "-t", "1"});
  ASSERT_EQ(line.result.exitCode, 0) << line.result.out;
  EXPECT_TRUE(line.Z.empty());
  double f, re, im, mag;
  std::string zdat = testutil::readFile(line.dir + "/z.dat");
  ASSERT_EQ(std::sscanf(zdat.c_str(), "%lf\t(%lf,%lf)\t%lf", &f, &re, &im, &mag), 4) << zdat;
  EXPECT_EQ(f, 1e7);
  EXPECT_NEAR(std::abs(C(re, im) - loop), 0.0, 0.01 * std::abs(loop));
  EXPECT_NEAR(mag, std::abs(C(re, im)), 1e-5 * mag);
  double mag2;
  ASSERT_EQ(std::sscanf(testutil::readFile(line.dir + "/zplot.dat").c_str(), "%lf\t%lf", &f, &mag2), 2);
  EXPECT_EQ(mag2, mag);
  EXPECT_NE(line.result.out.find("\t The two conductors are shorted at one end"), std::string::npos);

  // Column 1 of the admittance matrix, as column 0 of a 2 x 2 matrix.
  Outcome col = run(bars, {"-d", "0", "-b", "1e7", "-e", "1e7", "-l", "1"});
  ASSERT_EQ(col.result.exitCode, 0) << col.result.out;
  Matrix const& y = col.Z.at(1e7);
  C det = z.at({0, 0}) * z.at({1, 1}) - z.at({0, 1}) * z.at({1, 0});
  C y01 = -z.at({0, 1}) / det, y11 = z.at({0, 0}) / det;  // column 1 of Z^-1
  EXPECT_NEAR(std::abs(y.at({0, 0}) - y01), 0.0, 0.01 * std::abs(y01));
  EXPECT_NEAR(std::abs(y.at({1, 0}) - y11), 0.0, 0.01 * std::abs(y11));
  EXPECT_EQ(y.at({0, 1}), C(0, 0));
  EXPECT_EQ(y.at({1, 1}), C(0, 0));
}

// Conductors with every node on a contact (one division along the
// current) carry no charging current: in EMQS and full wave their common
// mode stays at 0 V and one ring of panels gives both contacts' current.
// A copper cube of 1 um on 1 x 1 x 1 divisions at 1 MHz, and a bar of
// 1000 um with one step along at 1 and 10 GHz, against MQS, every solver.
TEST(Physics, OneDivisionAlongInEveryType) {
  struct Case {
    Bar bar;
    char const* f;
  } cases[] = {{{0, 1, 1, 1, 1, 1, 1}, "1e6"},
               {{0, 10, 2, 1000, 3, 1, 1}, "1e9"},
               {{0, 10, 2, 1000, 3, 1, 1}, "1e10"}};
  for (auto const& c : cases) {
    double const f = std::atof(c.f);
    Outcome mqs = run({c.bar}, {"-d", "0", "-b", c.f, "-e", c.f});
    ASSERT_EQ(mqs.result.exitCode, 0) << mqs.result.out;
    C const ref = mqs.Z.at(f).at({0, 0});
    for (char const* s : {"1", "2"})
      for (char const* d : {"0", "1", "2"}) {
        SCOPED_TRACE(testing::Message() << c.bar.l << " um at " << c.f << " Hz, -s " << s
                                        << " -d " << d);
        Outcome r = run({c.bar}, {"-d", d, "-s", s, "-b", c.f, "-e", c.f});
        ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
        EXPECT_EQ(r.result.out.find("cannot be formed"), std::string::npos) << r.result.out;
        C const z = r.Z.at(f).at({0, 0});
        // Full wave adds the radiation of a 1 mm bar, 1.3 ohm at 10 GHz.
        double const radiation = *s == '2' ? std::sqrt(kMu0 / kEps0) *
                                                 std::pow(2 * kPi * f * 1e-3 / 3e8, 2) /
                                                 (4 * kPi) * (c.bar.l / 1000.0) *
                                                 (c.bar.l / 1000.0)
                                           : 0.0;
        EXPECT_NEAR(z.real() - radiation, ref.real(), 0.02 * ref.real());
        EXPECT_NEAR(z.imag(), ref.imag(), 0.02 * std::fabs(ref.imag()));
      }
  }
}

// The default solver down to DC on the fine cross-section of
// examples/bar.str (24 x 8 across, whose panels crowd onto few grid
// points): the precorrected-FFT operator's error in its 1/r part would
// reach L through the constant term of the conductor's kernel, amplified
// by skin depth / length (L twice its value at 0.1 Hz), unless that term
// is applied exactly.
TEST(Physics, DefaultSolverInductanceDownToDcOnAFineMesh) {
  testutil::RunResult r;
  std::string dir = testutil::makeTempDir("ombrix-physics");
  r = testutil::runOmbrix({"-i", testutil::sourcePath("examples/bar.str"), "-b", "0.1", "-e", "1e6",
                           "-n", "3"},
                          dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::map<double, Matrix> z = testutil::readZm(testutil::readFile(dir + "/Zm.dat"));
  ASSERT_EQ(z.size(), 3u);
  C const high = z.at(1e6).at({0, 0});
  for (auto const& fz : z) {
    double const f = fz.first;
    SCOPED_TRACE(f);
    C const got = fz.second.at({0, 0});
    EXPECT_NEAR(got.real(), high.real(), 1e-4 * high.real());
    EXPECT_NEAR(inductance(got, f), inductance(high, 1e6), 0.005 * inductance(high, 1e6));
  }
}

// Bars about one skin depth thick: 10 x 2 um copper, 1000 um long, 20 um
// apart, at 1 GHz (skin depth 2.09 um), where the reactance is eight times
// the resistance. The whole matrix against the independent volume-filament
// solution: R, a small part of Z, comes from the cross power of the port
// solutions; it approaches the reference from below as the cross-section is
// refined, and the mutual resistance, a few milliohms, keeps its sign.
namespace {

struct NearSkinDepthCase {
  int bars, nw, nt, nl;
  char const* solver;
  double selfR;    // relative tolerance of R[i][i]
  double mutualR;  // ohms, of R[i][j]
};

std::ostream& operator<<(std::ostream& out, NearSkinDepthCase const& c) {
  return out << c.bars << " bars " << c.nw << " x " << c.nt << " x " << c.nl << " -d " << c.solver;
}

class NearSkinDepth : public ::testing::TestWithParam<NearSkinDepthCase> {};

std::vector<Bar> barRow(int n, int nw, int nt, int nl) {
  std::vector<Bar> bars;
  for (int i = 0; i < n; ++i) bars.push_back({20.0 * i, 10, 2, 1000, nw, nt, nl});
  return bars;
}

// The reference Z of the row of bars at f, on the filament cut n x n/2.
testutil::Dense rowReference(int n, double f, int cut) {
  std::vector<testutil::FilamentBar> bars;
  for (int i = 0; i < n; ++i) bars.push_back({{20e-6 * i, 20e-6 * i + 10e-6, 0, 2e-6, 0, 1000e-6}});
  return testutil::filamentImpedance(bars, f, cut, cut / 2);
}

}  // namespace

TEST_P(NearSkinDepth, ResistanceAndReactanceAgreeWithFilaments) {
  NearSkinDepthCase const& c = GetParam();
  double const f = 1e9;
  testutil::Dense ref = rowReference(c.bars, f, c.bars > 2 ? 16 : 24);
  Outcome r = run(barRow(c.bars, c.nw, c.nt, c.nl), {"-d", c.solver, "-b", "1e9", "-e", "1e9"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  ASSERT_EQ(r.result.out.find("Warning in physicalCheck"), std::string::npos) << r.result.out;
  Matrix const& z = r.Z.at(f);
  for (int i = 0; i < c.bars; ++i)
    for (int j = 0; j < c.bars; ++j) {
      SCOPED_TRACE(testing::Message() << "entry " << i << j);
      C got = z.at({i, j}), want = ref[i][j];
      EXPECT_NEAR(got.imag(), want.imag(), 0.01 * std::fabs(want.imag()));
      if (i == j) {
        EXPECT_NEAR(got.real(), want.real(), c.selfR * want.real());
        EXPECT_LT(got.real(), 1.002 * want.real());  // from below, not past it
      } else {
        EXPECT_NEAR(got.real(), want.real(), c.mutualR);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneSkinDepth, NearSkinDepth,
    ::testing::Values(NearSkinDepthCase{2, 6, 2, 10, "0", 0.02, 0.005},
                      NearSkinDepthCase{2, 6, 2, 10, "2", 0.02, 0.005},
                      NearSkinDepthCase{2, 12, 4, 10, "2", 0.01, 0.002},
                      NearSkinDepthCase{2, 24, 8, 10, "2", 0.003, 0.001},
                      NearSkinDepthCase{8, 8, 4, 20, "2", 0.01, 0.002}));

// The same bars: the one-column and transmission-line modes give what the
// whole matrix gives, in every simulation type (full wave adds the same
// radiation to every mode).
TEST(Physics, ModesAgreeNearOneSkinDepth) {
  std::vector<Bar> bars = barRow(2, 3, 1, 6);
  for (char const* s : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("-s ") + s);
    std::vector<std::string> o = {"-d", "0", "-s", s, "-b", "1e9", "-e", "1e9"};
    Outcome whole = run(bars, o);
    ASSERT_EQ(whole.result.exitCode, 0) << whole.result.out;
    Matrix const& z = whole.Z.at(1e9);
    testutil::Dense Z = {{z.at({0, 0}), z.at({0, 1})}, {z.at({1, 0}), z.at({1, 1})}};
    std::vector<C> y = testutil::denseSolve(Z, {C(1, 0), C(0, 0)});  // column 0 of Z^-1

    std::vector<std::string> col = o;
    col.insert(col.end(), {"-l", "0"});
    Outcome one = run(bars, col);
    ASSERT_EQ(one.result.exitCode, 0) << one.result.out;
    for (int i = 0; i < 2; ++i)
      EXPECT_NEAR(std::abs(one.Z.at(1e9).at({i, 0}) - y[i]), 0.0, 0.01 * std::abs(y[0])) << i;

    std::vector<std::string> tl = o;
    tl.insert(tl.end(), {"-t", "1"});
    Outcome line = run(bars, tl);
    ASSERT_EQ(line.result.exitCode, 0) << line.result.out;
    C loop = z.at({0, 0}) + z.at({1, 1}) - z.at({0, 1}) - z.at({1, 0});
    C got = resultMatrices(line).at(1e9).at({0, 0});
    EXPECT_NEAR(std::abs(got - loop), 0.0, 0.01 * std::abs(loop));
  }
}

// A stub: a 10 x 10 um bar 1 um long, thin against the skin depth along the
// current, so that its kernel's constant term is applied apart, while its
// contact is about a skin depth across. R lies above DC (the DC current
// dissipates least) and below the skin-effect rise of a long round wire
// around the cross-section, 1 + (r / delta)^4 / 48 for r the half diagonal
// (the stub's own field is weaker, the square lies inside the circle); L is
// that of a tenth of the frequency. The high-frequency estimate gave R 18 %
// and L 42 % high on 4 x 4 across at 44 MHz, and R 1.6 % below DC on 16 x 16.
TEST(Physics, StubAboutASkinDepthAcross) {
  struct Case {
    int n;
    char const* solver;
    double f;
  } const cases[] = {{4, "0", 44e6}, {12, "0", 44e6}, {12, "2", 44e6}, {8, "0", 2e7},
                     {8, "0", 1e8}};
  double const dc = 1e-6 / (kSigma * 1e-10);
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " x " << c.n << " -d " << c.solver << " at "
                                    << c.f);
    auto z = [&](double f) {
      std::string const text = std::to_string(f);
      Outcome r = run({{0, 10, 10, 1, c.n, c.n, 5}}, {"-d", c.solver, "-b", text, "-e", text});
      EXPECT_EQ(r.result.exitCode, 0) << r.result.out;
      return r.Z.empty() ? C(0.0) : r.Z.begin()->second.at({0, 0});
    };
    C const got = z(c.f), tenth = z(c.f / 10);
    double const delta = 1.0 / std::sqrt(kPi * c.f * kMu0 * kSigma);
    double const x = std::sqrt(50.0) * 1e-6 / delta;
    EXPECT_GT(got.real(), dc);
    EXPECT_LT(got.real(), dc * (1 + std::pow(x, 4) / 48));
    EXPECT_NEAR(got.imag(), 10 * tenth.imag(), 0.03 * got.imag());
  }
}

TEST(Run, ResultFilesAccumulate) {
  std::vector<Bar> bars = {{0, 10, 2, 100, 2, 1, 4}};
  Outcome r = run(bars, {"-d", "0", "-b", "1e6", "-e", "1e7", "-n", "2"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  auto again = testutil::runOmbrix({"-i", "s.str", "-d", "0", "-b", "1e6", "-e", "1e7", "-n", "2"},
                                   r.dir);
  ASSERT_EQ(again.exitCode, 0);
  for (const char* name : {"Zm.dat", "R.dat", "L.dat"}) {
    std::string text = testutil::readFile(r.dir + "/" + name);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 4u) << name;  // two runs of two frequencies
  }
  std::string out = again.out;
  EXPECT_NE(out.find("\t Sampling frequency := 1e+06\n"), std::string::npos);
  EXPECT_NE(out.find("\t Sampling frequency := 1e+07\n"), std::string::npos);
  EXPECT_NE(out.find("\tTotal run time of ombrix := "), std::string::npos);
  std::string closing =
      "\n\n\tAll impedance matrices dumped to file Zm.dat\n"
      "\tReal and imaginary parts dumped to file R.dat and L.dat\n";
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

// The default solver (-d 2, GMRES on the precorrected-FFT operators) runs:
// its set-up reports, and the frequency-independent part once per run.
TEST(Run, DefaultSolverRuns) {
  std::vector<Bar> bars = {{0, 10, 2, 200, 2, 1, 16}};
  Outcome r = run(bars, {"-b", "1e6", "-e", "1e7", "-n", "2"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  EXPECT_EQ(r.Z.size(), 2u);
  std::string const& out = r.result.out;
  EXPECT_NE(out.find("An iterative solver with rEZU is used"), std::string::npos);
  EXPECT_NE(out.find("\tEstimated memory usage by rezu := "), std::string::npos);
  auto count = [&out](std::string const& text) {
    std::size_t n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("setup kernel Independent part of rezu for each conductor surface"), 1u);
  EXPECT_EQ(count("Total time for setting up frequency-independent part of rezu := "), 1u);
  EXPECT_EQ(count("setup kernel dependent part of rezu for each conductor surface"), 2u);
  EXPECT_EQ(count("Total time for setting up frequency-dependent part of rezu := "), 2u);
  EXPECT_EQ(count("setup kernel dependent part of rezu for the union of all conductor surface"),
            0u);  // MQS: no equation-3 operator
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
}

// A bar too short for any grid: no operator accepts one, and the estimate
// is that of the default grid the operators fall back to, a few megabytes,
// not a saturated figure with a false 2 GB warning.
TEST(Run, OperatorWithoutGridEstimatesItsFallbackGrid) {
  std::vector<Bar> bars = {{0, 10, 2, 100, 2, 1, 4}};
  Outcome r = run(bars, {"-b", "1e6", "-e", "1e6"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  std::string const& out = r.result.out;
  EXPECT_NE(out.find("\t Fail to find the optimal grid! Use the default setting."),
            std::string::npos);
  std::string const head = "\tEstimated memory usage by rezu := ";
  std::size_t const at = out.find(head);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LE(std::stoull(out.substr(at + head.size())), 10u) << out;
  EXPECT_EQ(out.find("Estimated total memory usage has exceeded 2Gb!"), std::string::npos);
  EXPECT_EQ(r.Z.size(), 1u);
}

// A result that breaks the physical check is written all the same, and the
// exit code tells it from a clean run: two bars at 1e30 Hz, far beyond
// what the discretisation can resolve. (Their real part comes from the
// cross power of the port solutions and is passive by construction; a run
// whose reactance breaks passivity is among the fuzz findings.)
TEST(Run, FailedPhysicalCheckWritesAndSetsExitCode) {
  std::vector<Bar> bars = {{0, 10, 2, 1000, 3, 1, 6}, {20, 10, 2, 1000, 3, 1, 6}};
  Outcome r = run(bars, {"-d", "0", "-b", "1e30", "-e", "1e30"});
  EXPECT_EQ(r.result.exitCode, 3) << r.result.out;
  EXPECT_EQ(r.Z.at(1e30).size(), 4u);
  std::string const& out = r.result.out;
  EXPECT_NE(out.find("Warning in physicalCheck : checkImpedance"), std::string::npos) << out;
  EXPECT_NE(out.find("At f = 1e+30 Hz, Z[0][1] = "), std::string::npos) << out;
  EXPECT_NE(out.find("the result breaks reciprocity"), std::string::npos) << out;
  EXPECT_EQ(out.find("the real part of Z has the eigenvalue"), std::string::npos) << out;
  EXPECT_NE(out.find("All impedance matrices dumped to file Zm.dat"), std::string::npos);
}

TEST(Run, TransmissionLineNeedsTwoPorts) {
  std::vector<Bar> bars = {{0, 10, 2, 100, 2, 1, 4}, {20, 10, 2, 100, 2, 1, 4, 4}};
  for (const char* s : {"0", "1"}) {
    Outcome r = run(bars, {"-d", "0", "-t", "1", "-s", s});
    EXPECT_EQ(r.result.exitCode, 1);
    EXPECT_NE(r.result.out.find("at least two conductors that are not grounded"), std::string::npos)
        << r.result.out;
  }
}

// GMRES (right preconditioner, local coordinates) on the assembled operators
// (-d 1) and on the precorrected-FFT operators (the default, -d 2) against
// the direct solver on the shipped examples, in the three driver modes and
// for each simulation type.
namespace {

struct SolverCase {
  char const* example;
  std::vector<std::string> options;  // besides -i (and -r for a mesh)
};

std::ostream& operator<<(std::ostream& out, SolverCase const& c) {
  out << c.example;
  for (auto const& o : c.options) out << " " << o;
  return out;
}

// Resistance and inductance of every written entry (the line impedance in
// transmission-line mode), keyed by frequency and entry.
using Results = std::map<std::tuple<double, int, int>, std::pair<double, double>>;

Results resultsOf(Outcome const& r) {
  Results out;
  for (auto const& fz : r.Z)
    for (auto const& e : fz.second)
      out[{fz.first, e.first.first, e.first.second}] = {e.second.real(),
                                                         inductance(e.second, fz.first)};
  std::istringstream in(testutil::readFile(r.dir + "/z.dat"));
  std::string line;
  while (std::getline(in, line)) {
    double f, re, im;
    if (std::sscanf(line.c_str(), "%lf\t(%lf,%lf)", &f, &re, &im) == 3)
      out[{f, -1, -1}] = {re, inductance(C(re, im), f)};
  }
  return out;
}

class SolverAgreement : public ::testing::TestWithParam<SolverCase> {};

// Entry (i, j) is compared on the scale of the diagonal entries (i, i) and
// (j, j), so that a mutual resistance near zero is not compared with itself.
void expectAgreement(Results const& ref, Results const& got) {
  ASSERT_EQ(got.size(), ref.size());
  double maxR = 0.0, maxL = 0.0;
  for (auto const& e : ref) {
    maxR = std::max(maxR, std::fabs(e.second.first));
    maxL = std::max(maxL, std::fabs(e.second.second));
  }
  for (auto const& e : ref) {
    auto [f, i, j] = e.first;
    auto scale = [&](double max, auto part) {
      auto ii = ref.find({f, i, i}), jj = ref.find({f, j, j});
      if (i < 0 || ii == ref.end() || jj == ref.end()) return std::fabs(part(e.second));
      double s = std::sqrt(std::fabs(part(ii->second) * part(jj->second)));
      return s > 0.0 ? s : max;
    };
    double sR = scale(maxR, [](auto const& v) { return v.first; });
    double sL = scale(maxL, [](auto const& v) { return v.second; });
    auto const& g = got.at(e.first);
    EXPECT_LE(std::fabs(g.first - e.second.first), 0.01 * sR) << "R of " << i << ", " << j;
    EXPECT_LE(std::fabs(g.second - e.second.second), 0.01 * sL) << "L of " << i << ", " << j;
  }
}

}  // namespace

TEST_P(SolverAgreement, IterativeSolversMatchDirectWithinOnePerCent) {
  SolverCase const& c = GetParam();
  std::vector<std::string> options = c.options;
  std::string example = c.example;
  if (example == "cshape.str") {
    options.push_back("-r");
    options.push_back(testutil::sourcePath("examples/cshape.mesh"));
  }
  std::vector<std::string> direct = options;
  direct.insert(direct.end(), {"-d", "0"});
  Outcome d = runExample(example, direct);
  ASSERT_EQ(d.result.exitCode, 0) << d.result.out;
  auto ref = resultsOf(d);
  ASSERT_FALSE(ref.empty());
  for (char const* solver : {"1", "2"}) {
    SCOPED_TRACE(std::string("-d ") + solver);
    std::vector<std::string> iterative = options;
    if (solver[0] == '1') iterative.insert(iterative.end(), {"-d", "1"});
    Outcome it = runExample(example, iterative);
    ASSERT_EQ(it.result.exitCode, 0) << it.result.out;
    EXPECT_EQ(it.result.out.find("gmres fails to converge"), std::string::npos) << it.result.out;
    EXPECT_NE(it.result.out.find("\n\t Number of Gmres iterations := "), std::string::npos);
    expectAgreement(ref, resultsOf(it));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SolverAgreement,
    ::testing::Values(
        SolverCase{"bar.str", {"-b", "1e6", "-e", "1e6"}},
        SolverCase{"bar.str", {"-s", "2", "-b", "1e9", "-e", "1e9"}},
        SolverCase{"twobars.str", {"-b", "1e6", "-e", "1e6"}},
        SolverCase{"twobars.str", {"-t", "1", "-b", "1e6", "-e", "1e6"}},
        SolverCase{"twobars.str", {"-s", "1", "-t", "1", "-b", "1e8", "-e", "1e8"}},
        SolverCase{"twobars.str", {"-s", "2", "-l", "1", "-b", "1e9", "-e", "1e9"}},
        SolverCase{"grounded.str", {"-b", "1e6", "-e", "1e6"}},
        SolverCase{"grounded.str", {"-t", "1", "-b", "1e7", "-e", "1e7"}},
        SolverCase{"grounded.str", {"-s", "1", "-l", "0", "-b", "1e8", "-e", "1e8"}},
        SolverCase{"ring.str", {"-b", "1e6", "-e", "1e6"}},
        SolverCase{"ring.str", {"-s", "1", "-l", "0", "-b", "1e8", "-e", "1e8"}},
        SolverCase{"spiral.str", {"-l", "0", "-b", "1e6", "-e", "1e6"}},
        SolverCase{"spiral.str", {"-s", "2", "-b", "1e9", "-e", "1e9"}},
        SolverCase{"thickbar.str", {"-b", "3e9", "-e", "3e9"}},
        SolverCase{"thickbar.str", {"-s", "1", "-l", "0", "-b", "3e10", "-e", "3e10"}},
        SolverCase{"cshape.str", {"-b", "1e6", "-e", "1e6"}},
        SolverCase{"cshape.str", {"-s", "2", "-l", "0", "-b", "1e9", "-e", "1e9"}},
        SolverCase{"rectspiral.str", {"-b", "1e8", "-e", "1e8"}},
        SolverCase{"rectspiral.str", {"-s", "1", "-l", "0", "-b", "3e9", "-e", "3e9"}}));

// Two bars 100 x 10 x 2 um side by side along y, their centres d apart along
// x, at 1 MHz: the mutual inductance against Neumann's formula for two
// parallel filaments, up to 1 m apart (1e4 of the bars' size, 2e6 of their
// shortest panel edges), where the panel integrals between the bars are
// taken very far from their panels. The closed forms alone gave 1650 times
// the formula at 0.44 m, 1364 times at 0.48 m (with exit code 0) and
// -2e5 times at 1 m; with 8 x 4 divisions across they failed from 0.3 m on.
namespace {

struct FarBarsCase {
  double d;  // centre distance, um
  int nw, nt;
  std::vector<std::string> options;
};

std::ostream& operator<<(std::ostream& out, FarBarsCase const& c) {
  out << c.d << " um, " << c.nw << " x " << c.nt;
  for (auto const& o : c.options) out << " " << o;
  return out;
}

class FarApartBars : public ::testing::TestWithParam<FarBarsCase> {};

bool hasOption(std::vector<std::string> const& options, std::string const& name) {
  return std::find(options.begin(), options.end(), name) != options.end();
}

}  // namespace

TEST_P(FarApartBars, MutualInductanceIsNeumanns) {
  FarBarsCase const& c = GetParam();
  std::vector<Bar> bars = {{0, 10, 2, 100, c.nw, c.nt, 10}, {c.d, 10, 2, 100, c.nw, c.nt, 10}};
  double const f = 1e6;
  double const m = testutil::parallelFilamentMutual(0, 100e-6, 0, 100e-6, c.d * 1e-6);
  std::vector<std::string> options = {"-b", "1e6", "-e", "1e6"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  Outcome r = run(bars, options);
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  if (hasOption(options, "-l")) {
    // Column 1 of Y, written as column 0: Z01 = -Y01 Z00 / Y11, and for two
    // equal bars Z00 = 1 / Y11 up to (Z01 / Z00)^2.
    Matrix const& y = r.Z.at(f);
    C const z01 = -y.at({0, 0}) / (y.at({1, 0}) * y.at({1, 0}));
    EXPECT_NEAR(inductance(z01, f), m, 0.01 * m);
  } else if (hasOption(options, "-t")) {
    // The shorted line is 2 (Z00 - Z01); its L holds 2 M in 1.5e-5, which
    // the six digits of the result files resolve to some 20 % of M.
    auto const t = std::find(options.begin(), options.end(), "-t");
    options.erase(t, t + 2);
    Outcome whole = run(bars, options);
    ASSERT_EQ(whole.result.exitCode, 0) << whole.result.out;
    Matrix const& z = whole.Z.at(f);
    C const line = resultMatrices(r).at(f).at({0, 0});
    EXPECT_NEAR(inductance(z.at({0, 1}), f), m, 0.01 * m);
    EXPECT_NEAR(line.imag(), 2.0 * (z.at({0, 0}) - z.at({0, 1})).imag(), 3e-6 * line.imag());
  } else {
    Matrix const& z = r.Z.at(f);
    EXPECT_NEAR(inductance(z.at({0, 1}), f), m, 0.01 * m);
    EXPECT_NEAR(inductance(z.at({1, 0}), f), m, 0.01 * m);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TwoBars, FarApartBars,
    ::testing::Values(FarBarsCase{1e3, 4, 2, {"-d", "0"}}, FarBarsCase{3e5, 8, 4, {"-d", "2"}},
                      FarBarsCase{4.8e5, 4, 2, {"-d", "0"}}, FarBarsCase{4.8e5, 4, 2, {"-d", "2"}},
                      FarBarsCase{4.8e5, 4, 2, {"-d", "0", "-s", "1"}},
                      FarBarsCase{4.8e5, 4, 2, {"-d", "0", "-s", "2"}},
                      FarBarsCase{1e6, 4, 2, {"-d", "0"}}, FarBarsCase{1e6, 4, 2, {"-d", "1"}},
                      FarBarsCase{1e6, 4, 2, {"-d", "2"}}, FarBarsCase{1e6, 8, 4, {"-d", "0"}},
                      FarBarsCase{1e6, 8, 4, {"-d", "2"}},
                      FarBarsCase{1e6, 8, 4, {"-d", "2", "-s", "1"}},
                      FarBarsCase{1e6, 8, 4, {"-d", "2", "-s", "2"}},
                      FarBarsCase{1e6, 4, 2, {"-d", "0", "-l", "1"}},
                      FarBarsCase{1e6, 4, 2, {"-d", "0", "-t", "1"}}));
