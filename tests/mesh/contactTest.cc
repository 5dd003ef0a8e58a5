// Conductors that touch: the area two flat polygons share, the tree of
// boxes that finds the candidates, and the checks that refuse conductors
// sharing part of a face (bars from their descriptions, every shape and
// mesh files from their panels) while those apart, however little, or
// meeting along an edge or at a corner, run and give what a gap gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/meshCheck.h"
#include "mesh/panelContact.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"

using meshtest::Structure;
using meshtest::V;

namespace {

// Rotation about an oblique axis and a shift: every classification below
// must survive it, rounding included.
V moved(V const& p) {
  V a(0.3, -1.0, 0.7);
  a.normalize();
  double c = std::cos(1.1), s = std::sin(1.1);
  return c * p + s * rezu::cross(a, p) + ((1 - c) * (a * p)) * a + V(17.0, -3.5, 250.0);
}

mesh::Polygon polygon(std::vector<V> const& corners, bool move = false) {
  mesh::Polygon p;
  p.size = corners.size();
  for (std::size_t k = 0; k < corners.size(); ++k)
    p.corner[k] = move ? moved(corners[k]) : corners[k];
  return p;
}

std::vector<V> rectangle(double x0, double y0, double x1, double y1, double z = 0.0) {
  return {V(x0, y0, z), V(x1, y0, z), V(x1, y1, z), V(x0, y1, z)};
}

}  // namespace

// Areas against the plane geometry; the same after a rotation and a shift,
// and with the corners of the second polygon listed the other way round.
TEST(PanelContact, SharedAreaOfFlatPolygons) {
  struct Case {
    const char* name;
    std::vector<V> a, b;
    double area;
    V at;
  } cases[] = {
      {"the same square", rectangle(0, 0, 1, 1), rectangle(0, 0, 1, 1), 1.0, V(0.5, 0.5, 0)},
      {"half over", rectangle(0, 0, 1, 1), rectangle(0.5, 0, 1.5, 1), 0.5, V(0.75, 0.5, 0)},
      {"square inside", rectangle(0, 0, 4, 4), rectangle(1, 1, 2, 3), 2.0, V(1.5, 2, 0)},
      {"crossed strips, no corner inside", rectangle(-1, 0, 2, 1), rectangle(0, -1, 1, 2), 1.0,
       V(0.5, 0.5, 0)},
      // The hypotenuse x + y = 2 halves the square along its diagonal.
      {"triangle over a square", rectangle(0.5, 0.5, 1.5, 1.5),
       {V(0, 0, 0), V(2, 0, 0), V(0, 2, 0)}, 0.5, V(2.5 / 3.0, 2.5 / 3.0, 0)},
      // The arrowhead between y = x/4, y = 1 - x/4 and its notch y = x/2,
      // y = 1 - x/2 leaves two slivers of 1/8 in the unit square.
      {"dart over a square", rectangle(0, 0, 1, 1),
       {V(0, 0, 0), V(1, 0.5, 0), V(0, 1, 0), V(2, 0.5, 0)}, 0.25, V(2.0 / 3.0, 0.5, 0)},
      {"within the tolerance of the plane", rectangle(0, 0, 1, 1), rectangle(0, 0, 1, 1, 1e-12),
       1.0, V(0.5, 0.5, 0)},
      {"along an edge", rectangle(0, 0, 1, 1), rectangle(1, 0, 2, 1), 0.0, V()},
      {"at a corner", rectangle(0, 0, 1, 1), rectangle(1, 1, 2, 2), 0.0, V()},
      {"a strip within the tolerance", rectangle(0, 0, 1, 1), rectangle(1 - 1e-12, 0, 2, 1), 0.0,
       V()},
      {"apart", rectangle(0, 0, 1, 1), rectangle(1.5, 0, 2, 1), 0.0, V()},
      {"a millionth above", rectangle(0, 0, 1, 1), rectangle(0, 0, 1, 1, 1e-6), 0.0, V()},
      {"tilted", rectangle(0, 0, 1, 1), {V(0, 0, 0), V(1, 0, 1e-3), V(1, 1, 1e-3), V(0, 1, 0)},
       0.0, V()},
  };
  const double tol = 1e-9 * 300.0;
  for (auto const& c : cases)
    for (bool move : {false, true})
      for (bool reverse : {false, true}) {
        std::vector<V> b = c.b;
        if (reverse) std::reverse(b.begin(), b.end());
        std::string name = std::string(c.name) + (move ? ", moved" : "") +
                           (reverse ? ", reversed" : "");
        mesh::SharedArea s = mesh::sharedArea(polygon(c.a, move), polygon(b, move), tol);
        EXPECT_NEAR(s.area, c.area, 1e-9) << name;
        if (c.area > 0.0) {
          EXPECT_LT((s.at - (move ? moved(c.at) : c.at)).length(), 1e-9) << name;
        }
      }
}

// The tree finds exactly the boxes a brute-force search finds.
TEST(PanelContact, BoundsTreeFindsEveryMeetingBox) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0.0, 100.0), size(0.0, 8.0);
  auto box = [&] {
    V lo(at(random), at(random), at(random));
    return mesh::Bounds{lo, lo + V(size(random), size(random), 0.01 * size(random))};
  };
  std::vector<mesh::Bounds> boxes;
  for (int k = 0; k < 2000; ++k) boxes.push_back(box());
  mesh::BoundsTree tree(boxes);
  std::vector<std::size_t> stack;
  for (int q = 0; q < 200; ++q) {
    mesh::Bounds query = box();
    std::set<std::size_t> found, expected;
    tree.visit(query, stack, [&](std::size_t k) { EXPECT_TRUE(found.insert(k).second); });
    for (std::size_t k = 0; k < boxes.size(); ++k)
      if (boxes[k].meets(query)) expected.insert(k);
    EXPECT_EQ(found, expected) << q;
  }
  mesh::BoundsTree empty({});
  empty.visit(box(), stack, [](std::size_t) { ADD_FAILURE(); });
}

namespace {

// Two axis-aligned bars: a (10 x 2 x 200, divisions 2, 1, 4) at the origin
// and b given by its corner and sizes along x, y (its length) and z.
struct Pair {
  const char* name;
  V corner;
  double bx, by, bz;
  bool touch;
  const char* message;  // the shared part, for touching pairs
};

// b along y when by is its longest side, along x otherwise.
void addPair(Structure& s, Pair const& p, std::function<V(V const&)> const& f) {
  s.bar(f(V(0, 0, 0)), f(V(10, 0, 0)), f(V(0, 0, 2)), f(V(0, 200, 0)), 2, 1, 4, 1e-6);
  V c = p.corner;
  if (p.by >= p.bx)
    s.bar(f(c), f(c + V(p.bx, 0, 0)), f(c + V(0, 0, p.bz)), f(c + V(0, p.by, 0)), 2, 1, 3, 1e-6,
          surf::GROUNDED_COND);
  else
    s.bar(f(c), f(c + V(0, p.by, 0)), f(c + V(0, 0, p.bz)), f(c + V(p.bx, 0, 0)), 2, 1, 3, 1e-6);
}

const double kTiny = 1e-6 * 200;  // a millionth of the bars' length

std::vector<Pair> pairs() {
  return {
      {"on a grounded plane", V(-10, 0, -2), 30, 200, 2, true,
       "the face through p0 spanned by p1 - p0 and p3 - p0 of conductor 0 and the face through "
       "p2 spanned by p1 - p0 and p3 - p0 of conductor 1 share 2000 square length units around "
       "(5, 100, 0)"},
      {"end to end", V(0, 200, 0), 10, 200, 2, true,
       "share 20 square length units around (5, 200, 1)"},
      {"contact on the other's side", V(10, 50, 0), 100, 10, 2, true,
       "the face through p1 spanned by p2 - p0 and p3 - p0 of conductor 0 and the face through "
       "p0 spanned by p1 - p0 and p2 - p0 of conductor 1 share 20 square length units around "
       "(10, 55, 1)"},
      {"side by side, half the length", V(10, 100, 0), 10, 200, 2, true,
       "share 200 square length units around (10, 150, 1)"},
      {"along an edge", V(10, 0, 2), 10, 200, 2, false, ""},
      {"at a corner", V(10, 200, 2), 10, 200, 2, false, ""},
      {"0.5 above a plane", V(-10, 0, -2.5), 30, 200, 2, false, ""},
      {"a millionth above a plane", V(-10, 0, -2 - kTiny), 30, 200, 2, false, ""},
      {"end to end 0.5 apart", V(0, 200.5, 0), 10, 200, 2, false, ""},
      {"end to end a millionth apart", V(0, 200 + kTiny, 0), 10, 200, 2, false, ""},
      {"contact a millionth from the side", V(10 + kTiny, 50, 0), 100, 10, 2, false, ""},
  };
}

}  // namespace

// The description check of bars and the panel check of any mesh agree on
// which pairs touch, in place and turned; a touching pair written as a mesh
// file is refused when read back as well.
TEST(ConductorContact, BarsSharingAreaAreRefusedOthersPass) {
  for (Pair const& p : pairs())
    for (bool turn : {false, true}) {
      std::string name = std::string(p.name) + (turn ? ", turned" : "");
      Structure s;
      addPair(s, p, turn ? std::function<V(V const&)>(moved) : [](V const& v) { return v; });
      auto bars = testutil::runInChild([&] { mesh::checkBarOverlap(s.list); });
      auto m = meshtest::generate(s);
      auto panels = testutil::runInChild([&] { mesh::checkConductorContact(*m); });
      EXPECT_EQ(bars.exitCode, p.touch ? 1 : 0) << name << "\n" << bars.out;
      EXPECT_EQ(panels.exitCode, p.touch ? 1 : 0) << name << "\n" << panels.out;
      if (!p.touch) continue;
      EXPECT_NE(bars.out.find("\t Error in mesh::checkBarOverlap\n\t The bars of conductors 0 "
                              "and 1 touch: "),
                std::string::npos)
          << name << "\n" << bars.out;
      if (!turn) {
        EXPECT_NE(bars.out.find(p.message), std::string::npos) << name << "\n" << bars.out;
      }
      EXPECT_NE(panels.out.find("\t Error in mesh::checkConductorContact\n\t Panel "),
                std::string::npos)
          << name << "\n" << panels.out;
      EXPECT_NE(panels.out.find(": the two conductors touch. Conductors that share part of a "
                                "face are galvanically one conductor, which is not modelled: "
                                "merge them into one conductor, or leave a gap between them\n"),
                std::string::npos)
          << name << "\n" << panels.out;

      std::string path = testutil::makeTempDir("ombrix-contact") + "/pair.mesh";
      ::testing::internal::CaptureStdout();
      m->outputMesh(path.c_str(), mesh::PATRAN_FORMAT);
      mesh::Mesh read;
      read.readMeshFile(s.list, path.c_str());
      ::testing::internal::GetCapturedStdout();
      auto file = testutil::runInChild([&] { mesh::checkConductorContact(read); });
      EXPECT_EQ(file.exitCode, 1) << name << "\n" << file.out;
    }
}

// Shapes the bar check does not compare: a bar standing on a segment of a
// rectangular spiral, a ring stacked on a ring, a bar across the end face of
// a spiral strip, each refused, and the same a little apart passing.
TEST(ConductorContact, RingsSpiralsAndRectangularSpiralsThatTouch) {
  struct Case {
    const char* name;
    std::function<void(Structure&, double gap)> build;
  } cases[] = {
      {"bar on a rectangular spiral",
       [](Structure& s, double gap) {
         s.rectSpiral(1, 0, 0, 10, 20, 2, 200, 2, 1, 4, 1e-6);
         s.bar(V(40, -5, 1 + gap), V(40, 5, 1 + gap), V(40, -5, 3 + gap), V(120, -5, 1 + gap), 2,
               1, 4, 1e-6, surf::GROUNDED_COND);
       }},
      {"ring on a ring",
       [](Structure& s, double gap) {
         s.ring(100, 90, 0.1, 2, 2, 1, 40, 1e-6);
         s.ring(100, 90, 0.1, 2, 2, 1, 40, 1e-6, V(0, 0, 2 + gap));
       }},
      {"bar across a spiral's end face",
       [](Structure& s, double gap) {
         s.spiral(50, 60, 80, 1.5, 2, 2, 1, 24, 1e-6);
         s.bar(V(40, -gap, 0), V(40, -gap, 2), V(70, -gap, 0), V(40, -20 - gap, 0), 2, 1, 2,
               1e-6);
       }},
  };
  for (auto const& c : cases)
    for (double gap : {0.0, 0.5, kTiny}) {
      std::string name = std::string(c.name) + ", gap " + std::to_string(gap);
      Structure s;
      c.build(s, gap);
      auto m = meshtest::generate(s);
      auto r = testutil::runInChild([&] { mesh::checkConductorContact(*m); });
      EXPECT_EQ(r.exitCode, gap == 0.0 ? 1 : 0) << name << "\n" << r.out;
    }
}

// Whole runs: bars meeting along an edge or at a corner give what the same
// bars a millionth of their length apart give, and end to end that far
// apart what they give 0.5 apart (MQS and EMQS, direct solver, 1 MHz); each
// bar its direct-current resistance l / (sigma w t) = 0.172414 ohm.
TEST(ConductorContact, EdgeCornerAndTinyGapRunLikeAGap) {
  auto impedances = [](Pair const& p, const char* simu) {
    Structure s;
    addPair(s, p, [](V const& v) { return v; });
    std::string dir = testutil::makeTempDir("ombrix-contact");
    std::string text = "{File\n1e-6\n2\n";
    for (auto const* c : s.list) {
      auto const& w = static_cast<surf::Wire const&>(*c);
      auto point = [](V const& v) {
        char line[200];
        std::snprintf(line, sizeof line, "{p\n%.17g\n%.17g\n%.17g\n}p\n", v.x, v.y, v.z);
        return std::string(line);
      };
      text += "{c\n1\n" + point(w.p0) + point(w.p1) + point(w.p2) + point(w.p3) +
              std::to_string(w.nWidth) + "\n" + std::to_string(w.nThickness) + "\n" +
              std::to_string(w.nLength) + "\n5.8e7\n}c\n";
    }
    testutil::writeFile(dir + "/s.str", text + "}File\n");
    auto r = testutil::runOmbrix({"-i", "s.str", "-d", "0", "-s", simu, "-b", "1e6", "-e", "1e6"},
                                 dir);
    EXPECT_EQ(r.exitCode, 0) << p.name << "\n" << r.out;
    auto Z = testutil::readZm(testutil::readFile(dir + "/Zm.dat"));
    return Z.count(1e6) ? Z.at(1e6) : testutil::ZMatrix{};
  };
  struct Compare {
    const char* touching;
    const char* apart;
    double tolerance;  // relative, per entry
  } compares[] = {{"along an edge", "a millionth apart along an edge", 1e-3},
                  {"at a corner", "a millionth apart at a corner", 1e-3},
                  {"end to end a millionth apart", "end to end 0.5 apart", 1e-2}};
  std::vector<Pair> all = pairs();
  all.push_back({"a millionth apart along an edge", V(10 + kTiny, 0, 2 + kTiny), 10, 200, 2,
                 false, ""});
  all.push_back({"a millionth apart at a corner", V(10 + kTiny, 200 + kTiny, 2 + kTiny), 10, 200,
                 2, false, ""});
  auto find = [&](const char* name) {
    return *std::find_if(all.begin(), all.end(),
                         [&](Pair const& p) { return std::string(p.name) == name; });
  };
  for (auto const& c : compares)
    for (const char* simu : {"0", "1"}) {
      std::string name = std::string(c.touching) + ", -s " + simu;
      auto a = impedances(find(c.touching), simu), b = impedances(find(c.apart), simu);
      ASSERT_EQ(a.size(), 4u) << name;
      ASSERT_EQ(b.size(), 4u) << name;
      for (auto const& e : b)
        EXPECT_LT(std::abs(a.at(e.first) - e.second), c.tolerance * std::abs(e.second)) << name;
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(a.at({i, i}).real(), 0.172414, 2e-3 * 0.172414) << name;
    }
}
