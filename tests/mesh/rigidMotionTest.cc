// A structure turned, moved or written in another length unit is meshed
// alike: the same panels with the same corners and types, every node moved
// by the same motion (to rounding). The rectangular spiral of two turns
// (w 10, s 5, t 2, firstLength 50, divisions 6, 3, 10) once got 2628 panels
// unrotated, 2592 turned 45 degrees about z and 2574 turned 30 degrees about
// x and then 45 about z, its step counts floored from lengths of rotated
// points; written in other units it lost steps the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "inc/constants.h"
#include "mesh/mesh.h"
#include "tests/common/conductors.h"

using meshtest::Structure;
using meshtest::V;

namespace {

// A rotation (and translation) of space.
struct Motion {
  const char* name;
  std::function<V(V const&)> turn;  // rotation only, for directions
  V shift;

  V operator()(V const& p) const { return turn(p) + shift; }
};

V aboutZ(V const& p, double a) {
  return V(std::cos(a) * p.x - std::sin(a) * p.y, std::sin(a) * p.x + std::cos(a) * p.y, p.z);
}

V aboutX(V const& p, double a) {
  return V(p.x, std::cos(a) * p.y - std::sin(a) * p.z, std::sin(a) * p.y + std::cos(a) * p.z);
}

const double kDegree = rezu::kPi / 180.0;

std::vector<Motion> motions() {
  return {
      {"45 degrees about z", [](V const& p) { return aboutZ(p, 45 * kDegree); }, V(0, 0, 0)},
      {"30 about x, then 45 about z",
       [](V const& p) { return aboutZ(aboutX(p, 30 * kDegree), 45 * kDegree); }, V(0, 0, 0)},
      {"oblique and moved",
       [](V const& p) {
         V a(0.3, -1.0, 0.7);
         a.normalize();
         double c = std::cos(1.1), s = std::sin(1.1);
         return c * p + s * rezu::cross(a, p) + ((1 - c) * (a * p)) * a;
       },
       V(1234.5, -77.25, 3e3)},
  };
}

// The structure of one shape with its points moved by f (positions) and g
// (directions), lengths scaled by k.
using Build = std::function<void(Structure&, std::function<V(V const&)> const& f,
                                 std::function<V(V const&)> const& g, double k)>;

struct Shape {
  const char* name;
  Build build;
};

std::vector<Shape> shapes() {
  return {
      {"bar",
       [](Structure& s, auto const& f, auto const&, double k) {
         s.bar(f(k * V(0, 0, 0)), f(k * V(10, 0, 0)), f(k * V(0, 0, 2)), f(k * V(0, 200, 0)), 3,
               2, 7, 1e-6 / k);
       }},
      {"ring",
       [](Structure& s, auto const& f, auto const& g, double k) {
         s.ring(k * 100, k * 90, 0.1, k * 2, 2, 1, 40, 1e-6 / k, f(V(0, 0, 0)), g(V(0, 0, 1)),
                g(V(1, 0, 0)));
       }},
      {"spiral",
       [](Structure& s, auto const& f, auto const& g, double k) {
         s.spiral(k * 50, k * 60, k * 80, 2, k * 2, 2, 1, 40, 1e-6 / k, f(V(0, 0, 0)),
                  g(V(0, 0, 1)), g(V(1, 0, 0)));
       }},
      {"rectangular spiral",
       [](Structure& s, auto const& f, auto const& g, double k) {
         s.rectSpiral(2, 0, 0, k * 10, k * 5, k * 2, k * 50, 6, 3, 10, 1e-6 / k, f(V(0, 0, 0)),
                      g(V(1, 0, 0)), g(V(0, 0, 1)));
       }},
  };
}

// The mesh m2 is the mesh m1 with every node moved by f.
void expectMovedAlike(mesh::Mesh const& m1, mesh::Mesh const& m2,
                      std::function<V(V const&)> const& f, std::string const& name) {
  ASSERT_EQ(m1.totalNumPanel_, m2.totalNumPanel_) << name;
  ASSERT_EQ(m1.totalNumNode_, m2.totalNumNode_) << name;
  mesh::MeshCond const& a = *m1.meshCondList_[0];
  mesh::MeshCond const& b = *m2.meshCondList_[0];
  double size = 0.0;
  for (V const& p : a.nodeList) size = std::max(size, (p - a.nodeList[0]).length());
  for (std::size_t j = 0; j < a.panelList_.size(); ++j) {
    EXPECT_EQ(a.panelList_[j].nodeIndex, b.panelList_[j].nodeIndex) << name << " panel " << j;
    EXPECT_EQ(a.panelList_[j].type, b.panelList_[j].type) << name << " panel " << j;
  }
  double worst = 0.0;
  for (std::size_t n = 0; n < a.nodeList.size(); ++n)
    worst = std::max(worst, (f(a.nodeList[n]) - b.nodeList[n]).length());
  EXPECT_LT(worst, 1e-12 * (size + f(a.nodeList[0]).length())) << name;
}

}  // namespace

TEST(RigidMotion, TurnedAndMovedStructuresMeshAlike) {
  for (Shape const& shape : shapes()) {
    auto same = [](V const& p) { return p; };
    Structure plain;
    shape.build(plain, same, same, 1.0);
    auto reference = meshtest::generate(plain);
    if (std::string(shape.name) == "rectangular spiral") {
      EXPECT_EQ(reference->totalNumPanel_, 2628);
    }
    for (Motion const& m : motions()) {
      Structure moved;
      shape.build(moved, m, m.turn, 1.0);
      auto mesh = meshtest::generate(moved);
      expectMovedAlike(*reference, *mesh, m, std::string(shape.name) + ", " + m.name);
    }
  }
}

// Lengths in micrometres or the same lengths in other units: 10 x 55 / 50
// is 11 steps whatever the unit, although the ratio of the binary numbers
// falls just below 11 for some.
TEST(RigidMotion, OtherLengthUnitsMeshAlike) {
  for (Shape const& shape : shapes()) {
    auto same = [](V const& p) { return p; };
    Structure plain;
    shape.build(plain, same, same, 1.0);
    auto reference = meshtest::generate(plain);
    for (double k : {0.1, 0.01, 1e-3, 1e-6, 3.0}) {
      Structure scaled;
      shape.build(scaled, same, same, k);
      auto mesh = meshtest::generate(scaled);
      expectMovedAlike(*reference, *mesh, [k](V const& p) { return k * p; },
                       std::string(shape.name) + ", lengths times " + std::to_string(k));
    }
  }
}
