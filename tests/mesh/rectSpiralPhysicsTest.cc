// Whole runs of the program on rectangular copper spirals with the direct
// solver: the low-frequency resistance against the centre-line length, the
// inductance against the Greenhouse sum of the centre-line path, invariance
// under rotation and mirroring, and the skin effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/condInfo.h"
#include "inc/constants.h"
#include "mesh/mesh.h"
#include "tests/common/inductance.h"
#include "tests/common/meshCheck.h"
#include "tests/common/testUtil.h"

namespace {

using C = std::complex<double>;
using V = rezu::vector3D<double>;

constexpr double kSigma = 5.8e7;
constexpr double kUnit = 1e-6;

// The coarsest meshes that meet both bounds: two divisions across the
// width, one through the thickness and steps of about 50 um (5 widths) along
// the segments. With a spacing below a few widths the coarse panels of
// neighbouring turns lower the resistance of spirals of several turns under
// the bound (5 turns 20 um apart: 0.4 % under it).
struct Spiral {
  int fullTurns = 1, halfTurns = 0, extra = 0;
  double w = 10, s = 40, t = 2, l0 = 200;  // micrometres
  int nw = 2, nh = 1, nl = 4;
  V direction = V(1, 0, 0), normal = V(0, 0, 1);

  int segments() const { return extra + 4 * fullTurns + 2 * halfTurns; }
};

std::string structureFile(Spiral const& p) {
  std::ostringstream s;
  s.precision(17);
  auto point = [&](V const& v) { s << "{p\n" << v.x << "\n" << v.y << "\n" << v.z << "\n}p\n"; };
  s << "{File\n" << kUnit << "\n1\n{spiral\n7\n"
    << p.fullTurns << "\n" << p.halfTurns << "\n" << p.extra << "\n"
    << p.w << "\n" << p.s << "\n" << p.t << "\n" << p.l0 << "\n"
    << p.nw << "\n" << p.nh << "\n" << p.nl << "\n" << kSigma << "\n";
  point(V(0, 0, 0));
  point(p.direction);
  point(p.normal);
  s << "}spiral\n}File\n";
  return s.str();
}

// Centre line of the path in metres: every piece turns toward direction x
// normal, and every second one is longer by w + s.
std::vector<testutil::StraightBar> centreLine(Spiral const& p) {
  std::vector<testutil::StraightBar> bars;
  V at(0, 0, 0), d = p.direction;
  for (int i = 0; i < p.segments(); ++i) {
    double l = p.l0 + (i / 2) * (p.w + p.s);
    V next = at + l * d;
    bars.push_back({kUnit * at, kUnit * next});
    at = next;
    d = rezu::cross(d, p.normal);
  }
  return bars;
}

double centreLineLength(Spiral const& p) {
  double l = 0.0;
  for (auto const& b : centreLine(p)) l += (b.end - b.start).length();
  return l;
}

struct Outcome {
  testutil::RunResult result;
  std::string dir;
  std::map<double, C> Z;  // Z[0][0] by frequency
};

Outcome runArgs(std::string const& dir, std::vector<std::string> const& args) {
  Outcome r;
  r.dir = dir;
  r.result = testutil::runOmbrix(args, dir);
  for (auto const& f : testutil::readZm(testutil::readFile(dir + "/Zm.dat")))
    r.Z[f.first] = f.second.at({0, 0});
  return r;
}

// Runs with the direct solver unless solver names another.
Outcome run(Spiral const& p, std::vector<std::string> const& frequencies,
            std::string const& solver = "0") {
  std::string dir = testutil::makeTempDir("ombrix-spiral");
  testutil::writeFile(dir + "/s.str", structureFile(p));
  std::vector<std::string> args = {"-i", "s.str", "-d", solver};
  args.insert(args.end(), frequencies.begin(), frequencies.end());
  return runArgs(dir, args);
}

using testutil::inductance;

// The two-segment spiral (one corner) of path length l0 + l0, direction +x
// and normal +z, written independently of the spiral mesher: its plan is
// cut by one grid of near-square cells of side about h (xs along the first
// segment and across the second, ys across the first and along the
// second), the thickness into nz layers. Each cell of the L gets a bottom
// and a top panel and a wall panel per layer on every side it shares with
// no other cell; the wall at x = 0 is the left contact, the one at y = -l0
// the right contact, and the two rings of cells next to each contact are
// buffer panels, written ring by ring in the same order so that the
// high-frequency current pairs them.
std::string twoSegmentMeshFile(double l0, double w, double t, double h, int nz) {
  auto lin = [](std::vector<double>& v, double a, double b, int n) {
    for (int i = v.empty() ? 0 : 1; i <= n; ++i) v.push_back(a + (b - a) * i / n);
  };
  const double a = l0 - 0.5 * w;  // where the corner starts
  const int nAlong = std::max(1, static_cast<int>(std::lround(a / h)));
  const int nAcross = std::max(1, static_cast<int>(std::lround(w / h)));
  std::vector<double> xs, ys, zs;
  lin(xs, 0.0, a, nAlong);
  lin(xs, a, l0 + 0.5 * w, nAcross);
  lin(ys, -l0, -0.5 * w, nAlong);
  lin(ys, -0.5 * w, 0.5 * w, nAcross);
  lin(zs, -0.5 * t, 0.5 * t, nz);
  const int nx = static_cast<int>(xs.size()) - 1, ny = static_cast<int>(ys.size()) - 1;
  // Cell (i, j) lies in the first segment or the corner when j >= nAlong,
  // in the second segment or the corner when i >= nAlong.
  auto inside = [&](int i, int j) {
    return i >= 0 && j >= 0 && i < nx && j < ny && (j >= nAlong || i >= nAlong);
  };
  std::map<std::array<int, 3>, int> node;
  std::vector<std::array<int, 3>> order;
  auto id = [&](int i, int j, int k) {
    auto it = node.emplace(std::array<int, 3>{i, j, k}, static_cast<int>(order.size())).first;
    if (it->second == static_cast<int>(order.size())) order.push_back(it->first);
    return it->second;
  };
  std::ostringstream panels;
  int numPanel = 0;
  auto quad = [&](const char* type, int p, int q, int r, int u) {
    panels << "Q 0 " << type << " " << p << " " << q << " " << r << " " << u << "\n";
    ++numPanel;
  };
  // Every corner order gives a normal into the conductor.
  auto cell = [&](int i, int j) {
    if (!inside(i, j)) return;
    bool ring = (j >= nAlong && i < 2) || (i >= nAlong && j < 2);
    const char* type = ring ? "B" : "NC";
    const int top = nz;
    quad(type, id(i, j, 0), id(i + 1, j, 0), id(i + 1, j + 1, 0), id(i, j + 1, 0));
    quad(type, id(i, j + 1, top), id(i + 1, j + 1, top), id(i + 1, j, top), id(i, j, top));
    for (int k = 0; k < nz; ++k) {
      if (!inside(i - 1, j))
        quad(i == 0 ? "LC" : type, id(i, j, k), id(i, j + 1, k), id(i, j + 1, k + 1),
             id(i, j, k + 1));
      if (!inside(i + 1, j))
        quad(type, id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i + 1, j + 1, k),
             id(i + 1, j, k));
      if (!inside(i, j - 1))
        quad(j == 0 ? "RC" : type, id(i, j, k), id(i, j, k + 1), id(i + 1, j, k + 1),
             id(i + 1, j, k));
      if (!inside(i, j + 1))
        quad(type, id(i + 1, j + 1, k), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1),
             id(i, j + 1, k));
    }
  };
  for (int i = 0; i < nAlong; ++i)
    for (int j = 0; j < ny; ++j) cell(i, j);
  for (int j = 0; j < ny; ++j)
    for (int i = nAlong; i < nx; ++i) cell(i, j);

  std::ostringstream file;
  file.precision(10);
  file << "c 1\nn " << order.size() << "\np " << numPanel << "\nu " << kUnit << "\n";
  for (std::size_t n = 0; n < order.size(); ++n)
    file << "v 0 " << n << " " << xs[order[n][0]] << " " << ys[order[n][1]] << " "
         << zs[order[n][2]] << "\n";
  return file.str() + panels.str();
}

// The spiral of two 25 um pieces 10 x 2 um (one corner), meshed nw x nh
// across and nl steps per 25 um.
Spiral oneCorner(int nw, int nh, int nl) {
  Spiral p;
  p.fullTurns = 0;
  p.halfTurns = 1;
  p.l0 = 25;
  p.s = 5;
  p.nw = nw;
  p.nh = nh;
  p.nl = nl;
  return p;
}

// The same L from twoSegmentMeshFile (cells of about h, nz layers), run on
// the frequencies given.
Outcome independentCorner(Spiral const& p, double h, int nz,
                          std::vector<std::string> const& frequencies) {
  std::string dir = testutil::makeTempDir("ombrix-spiral");
  testutil::writeFile(dir + "/l.str", "{File\n1e-6\n1\n{l\n5\n5.8e7\n}l\n}File\n");
  testutil::writeFile(dir + "/l.mesh", twoSegmentMeshFile(p.l0, p.w, p.t, h, nz));
  std::vector<std::string> args = {"-i", "l.str", "-r", "l.mesh"};
  args.insert(args.end(), frequencies.begin(), frequencies.end());
  return runArgs(dir, args);
}

// A corner square conducts like about half a square less than the centre
// line through it counts.
void expectLowFrequencyResistance(Spiral const& p, double r, std::string const& name) {
  double lc = centreLineLength(p), wt = kUnit * p.w * kUnit * p.t;
  double low = (lc - 0.5 * kUnit * p.w * (p.segments() - 1)) / (kSigma * wt);
  double high = lc / (kSigma * wt);
  EXPECT_GT(r, low) << name;
  EXPECT_LT(r, high) << name;
}

void expectGreenhouseInductance(Spiral const& p, double l, std::string const& name) {
  double g = testutil::greenhouseInductance(centreLine(p), kUnit * p.w, kUnit * p.t);
  EXPECT_NEAR(l, g, 0.04 * g) << name << ": Greenhouse " << g;
}

// Skin depth at 1 MHz: 66 um against 10 x 2 um.
constexpr double kLow = 1e6;

}  // namespace

// The Greenhouse terms: equal aligned filaments have the textbook mutual,
// and an offset pair matches a brute-force double integral.
TEST(RectSpiralPhysics, FilamentMutualAgainstReferences) {
  double l = 200e-6, d = 30e-6;
  double textbook = rezu::kMu0 * l / (2 * rezu::kPi) *
                    (std::asinh(l / d) - std::sqrt(1 + d * d / (l * l)) + d / l);
  EXPECT_NEAR(testutil::parallelFilamentMutual(0, l, 0, l, d), textbook, 1e-12 * textbook);

  double a1 = 0, b1 = 200e-6, a2 = 50e-6, b2 = 350e-6;
  const int n = 2000;
  double sum = 0.0, h1 = (b1 - a1) / n, h2 = (b2 - a2) / n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double x = a1 + (i + 0.5) * h1, y = a2 + (j + 0.5) * h2;
      sum += h1 * h2 / std::sqrt((x - y) * (x - y) + d * d);
    }
  double brute = rezu::kMu0 / (4 * rezu::kPi) * sum;
  EXPECT_NEAR(testutil::parallelFilamentMutual(a1, b1, a2, b2, d), brute, 1e-5 * brute);
}

// examples/rectspiral.str, two turns, as its comments say, on a mesh of
// 2 x 1 across and 4 along the first segment; its mesh written with -o is
// one closed surface.
TEST(RectSpiralPhysics, ShippedExample) {
  Spiral p;
  p.fullTurns = 2;
  p.s = 20;
  std::string dir = testutil::makeTempDir("ombrix-spiral");
  std::string example = testutil::exampleOnTestMesh(
      "rectspiral.str", dir, {{"nwinc", 2}, {"nhinc", 1}, {"nFirstLength", 4}});
  Outcome r = runArgs(dir, {"-i", example, "-d", "0", "-b", "1e6", "-e", "1e6"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  C z = r.Z.at(kLow);
  expectLowFrequencyResistance(p, z.real(), "example");
  expectGreenhouseInductance(p, inductance(z, kLow), "example");

  auto w = testutil::runOmbrix({"-i", example, "-o", "spiral.mesh"}, dir);
  ASSERT_EQ(w.exitCode, 0) << w.out;
  std::vector<surf::CondInfo*> list;
  mesh::Mesh m;
  ::testing::internal::CaptureStdout();
  surf::readCondInfo(example.c_str(), list);
  m.readMeshFile(list, (dir + "/spiral.mesh").c_str());
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(testutil::isConsistentClosedMesh(m));
  EXPECT_EQ(m.totalNumPanel_, 292);
  for (auto* c : list) delete c;
}

// One turn in three frames: the plane z = 0, the mirror image (turning the
// other way) and an oblique plane give the same impedance.
TEST(RectSpiralPhysics, OneTurnInAnyFrame) {
  Spiral p;
  Outcome plain = run(p, {"-b", "1e6", "-e", "1e6"});
  ASSERT_EQ(plain.result.exitCode, 0) << plain.result.out;
  C z = plain.Z.at(kLow);
  expectLowFrequencyResistance(p, z.real(), "one turn");
  expectGreenhouseInductance(p, inductance(z, kLow), "one turn");

  Spiral mirrored = p;
  mirrored.normal = V(0, 0, -1);
  Spiral oblique = p;
  oblique.direction = V(2, -1, 2) / 3.0;
  oblique.normal = V(1, 2, 0) / std::sqrt(5.0);
  for (Spiral const& q : {mirrored, oblique}) {
    Outcome r = run(q, {"-b", "1e6", "-e", "1e6"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    EXPECT_NEAR(r.Z.at(kLow).real(), z.real(), 1e-6 * z.real());
    EXPECT_NEAR(r.Z.at(kLow).imag(), z.imag(), 1e-4 * z.imag());
  }
}

// Spirals of three to five turns take 10, 35 and 80 seconds with the direct
// solver; they run when OMBRIX_LONG_TESTS is set.
TEST(RectSpiralPhysics, ThreeToFiveTurns) {
  if (std::getenv("OMBRIX_LONG_TESTS") == nullptr)
    GTEST_SKIP() << "set OMBRIX_LONG_TESTS=1 to run spirals of 3 to 5 turns";
  for (int turns = 3; turns <= 5; ++turns) {
    Spiral p;
    p.fullTurns = turns;
    Outcome r = run(p, {"-b", "1e6", "-e", "1e6"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    std::string name = std::to_string(turns) + " turns";
    expectLowFrequencyResistance(p, r.Z.at(kLow).real(), name);
    expectGreenhouseInductance(p, inductance(r.Z.at(kLow), kLow), name);
  }
}

// A spiral of one segment is a straight bar: the same 10 x 2 x 50 um bar as
// conductor type 1 (its corner points placed on the spiral's local frame)
// gives the same impedance at 1 GHz (in the band, where the low-frequency
// estimate only serves the warning) and at 5 GHz (above it).
TEST(RectSpiralPhysics, OneSegmentIsTheBar) {
  Spiral p;
  p.fullTurns = 0;
  p.extra = 1;
  p.l0 = 50;
  p.nw = 8;
  p.nh = 4;
  p.nl = 10;
  std::vector<std::string> band = {"-b", "1e9", "-e", "5e9", "-n", "2"};
  Outcome spiral = run(p, band);
  ASSERT_EQ(spiral.result.exitCode, 0) << spiral.result.out;

  // The spiral's local x runs along direction x normal = -y, its z along
  // the normal, centred on the path.
  double hw = 0.5 * p.w, ht = 0.5 * p.t;
  std::ostringstream bar;
  auto point = [&](double x, double y, double z) {
    bar << "{p\n" << x << "\n" << y << "\n" << z << "\n}p\n";
  };
  bar << "{File\n" << kUnit << "\n1\n{bar\n1\n";
  point(0, hw, -ht);
  point(0, -hw, -ht);
  point(0, hw, ht);
  point(p.l0, hw, -ht);
  bar << p.nw << "\n" << p.nh << "\n" << p.nl << "\n" << kSigma << "\n}bar\n}File\n";
  std::string dir = testutil::makeTempDir("ombrix-spiral");
  testutil::writeFile(dir + "/bar.str", bar.str());
  std::vector<std::string> args = {"-i", "bar.str", "-d", "0"};
  args.insert(args.end(), band.begin(), band.end());
  Outcome straight = runArgs(dir, args);
  ASSERT_EQ(straight.result.exitCode, 0) << straight.result.out;
  for (double f : {1e9, 5e9}) {
    C a = spiral.Z.at(f), b = straight.Z.at(f);
    EXPECT_NEAR(a.real(), b.real(), 5e-3 * b.real()) << f;
    EXPECT_NEAR(inductance(a, f), inductance(b, f), 5e-3 * inductance(b, f)) << f;
  }
}

// The corner against an independent mesh: the spiral of two 25 um pieces
// (8 x 4 across, 10 steps per 25 um) and the same L as a mesh file of
// cells of about 1 um, both closed surfaces, give the same resistance at
// 10 MHz, where the corner square conducts like about 0.56 of a square.
TEST(RectSpiralPhysics, CornerAgainstAnIndependentMesh) {
  Spiral p = oneCorner(8, 4, 10);
  std::vector<std::string> f = {"-b", "1e7", "-e", "1e7"};
  Outcome spiral = run(p, f, "2");
  ASSERT_EQ(spiral.result.exitCode, 0) << spiral.result.out;

  Outcome independent = independentCorner(p, 1.0, 2, f);
  ASSERT_EQ(independent.result.exitCode, 0) << independent.result.out;
  std::vector<surf::CondInfo*> list;
  mesh::Mesh m;
  ::testing::internal::CaptureStdout();
  surf::readCondInfo((independent.dir + "/l.str").c_str(), list);
  m.readMeshFile(list, (independent.dir + "/l.mesh").c_str());
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(testutil::isConsistentClosedMesh(m));
  for (auto* c : list) delete c;

  double a = spiral.Z.at(1e7).real(), b = independent.Z.at(1e7).real();
  EXPECT_NEAR(a, b, 5e-3 * b);
  // Two 20 um pieces and a 10 um corner square of 0.56 squares.
  double squares = (2 * (p.l0 - 0.5 * p.w) + 0.56 * p.w) / p.w;
  double r = squares / (kSigma * kUnit * p.t);
  EXPECT_NEAR(b, r, 0.01 * r);
}

// At 5 GHz (skin depth 0.93 um, |Z|/R about 14) the 2-turn spiral of 10 x 2 um
// turns 5 um apart settles within 1 % from 8 x 4 x 20 to 8 x 4 x 40, and
// the one-corner spiral at 24 x 12 x 20 lies within 1 % of the independent
// mesh of 0.25 um cells. About 80 s; runs when OMBRIX_LONG_TESTS is set.
TEST(RectSpiralPhysics, GigahertzConvergence) {
  if (std::getenv("OMBRIX_LONG_TESTS") == nullptr)
    GTEST_SKIP() << "set OMBRIX_LONG_TESTS=1 to run the 5 GHz convergence";
  std::vector<std::string> f = {"-b", "5e9", "-e", "5e9"};
  auto resistance = [&](Spiral const& p) {
    std::string dir = testutil::makeTempDir("ombrix-spiral");
    testutil::writeFile(dir + "/s.str", structureFile(p));
    std::vector<std::string> args = {"-i", "s.str"};
    args.insert(args.end(), f.begin(), f.end());
    Outcome r = runArgs(dir, args);
    EXPECT_EQ(r.result.exitCode, 0) << r.result.out;
    return r.Z.count(5e9) ? r.Z.at(5e9).real() : 0.0;
  };
  Spiral p;
  p.fullTurns = 2;
  p.s = 5;
  p.l0 = 50;
  p.nw = 8;
  p.nh = 4;
  p.nl = 20;
  double r20 = resistance(p);
  p.nl = 40;
  double r40 = resistance(p);
  EXPECT_NEAR(r20, r40, 0.01 * r40);

  Spiral l = oneCorner(24, 12, 20);
  double spiral = resistance(l);
  Outcome independent = independentCorner(l, 0.25, 8, f);
  ASSERT_EQ(independent.result.exitCode, 0) << independent.result.out;
  EXPECT_NEAR(spiral, independent.Z.at(5e9).real(), 0.01 * spiral);
}

// Skin depths of 0.66 and 0.38 um against a 2 um thickness: R grows about
// as the square root of the frequency and L falls.
TEST(RectSpiralPhysics, SkinEffect) {
  Spiral p;
  Outcome r = run(p, {"-b", "1e10", "-e", "3e10", "-n", "2", "-m", "1"});
  ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
  C z1 = r.Z.at(1e10), z2 = r.Z.at(3e10);
  double rdc = centreLineLength(p) / (kSigma * kUnit * p.w * kUnit * p.t);
  EXPECT_GT(z1.real(), rdc);
  EXPECT_GT(z2.real(), z1.real());
  EXPECT_NEAR(z2.real() / z1.real(), std::sqrt(3.0), 0.1 * std::sqrt(3.0));
  EXPECT_LT(inductance(z2, 3e10), inductance(z1, 1e10));
}

// One step along the first segment (nFirstLength 2) puts a corner right
// behind the left terminal ring. A sweep of 1e8, 3.16e8 and 1e9 Hz runs
// from the low-frequency estimate of the terminal current into the band,
// where the high-frequency one is taken (contact 0.54 and 0.96 skin depths
// thick), and at every frequency agrees with 16 steps along within the
// discretisation of its 100 um panels (R 2.0, 2.7 and 4.9 % low, L 2.0, 2.3
// and 0.2 % high; 16 steps are within 0.05 % of the dense GMRES solver's R
// and L).
TEST(RectSpiralPhysics, OneStepOnTheFirstSegment) {
  auto impedances = [](int nl) {
    Spiral p;
    p.fullTurns = 2;
    p.s = 20;
    p.nw = 4;
    p.nh = 2;
    p.nl = nl;
    Outcome r = run(p, {"-b", "1e8", "-e", "1e9", "-n", "3"}, "2");
    EXPECT_EQ(r.result.exitCode, 0) << r.result.out;
    EXPECT_EQ(r.Z.size(), 3u) << nl;
    return r.Z;
  };
  auto one = impedances(2), fine = impedances(16);
  ASSERT_EQ(one.size(), 3u);
  ASSERT_EQ(fine.size(), 3u);
  struct Case {
    double rTolerance, lTolerance;
  } cases[] = {{0.03, 0.03}, {0.04, 0.03}, {0.06, 0.03}};
  auto o = one.begin(), r = fine.begin();
  for (auto const& c : cases) {
    double f = r->first;
    EXPECT_NEAR(o->first, f, 1e-6 * f);
    C z = o->second, ref = r->second;
    EXPECT_NEAR(z.real(), ref.real(), c.rTolerance * ref.real()) << f;
    EXPECT_NEAR(inductance(z, f), inductance(ref, f), c.lTolerance * inductance(ref, f)) << f;
    ++o;
    ++r;
  }
}
