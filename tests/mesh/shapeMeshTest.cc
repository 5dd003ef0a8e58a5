// Bars, rings and spirals: closed inward surfaces, counts, panel types and steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "inc/constants.h"
#include "mesh/mesh.h"
#include "mesh/meshRing.h"
#include "mesh/meshSpiral.h"
#include "mesh/meshWire.h"
#include "tests/common/conductors.h"
#include "tests/common/meshCheck.h"
#include "tests/common/testUtil.h"

using meshtest::Structure;
using meshtest::V;

namespace {

using rezu::kPi;
using rezu::kTwoPi;

// Rotation about an oblique axis.
V rotate(V const& p) {
  // Rodrigues' formula: p turned by 1.1 radians about the unit axis, as c p + s (axis x p) + (1 -
  // c)(axis . p) axis. The axis has to be normalized first, or the result would also be stretched.
  // A rotation keeps lengths, right angles and handedness, so the volumes, counts and panel types
  // expected of a turned conductor are those of the unturned one.
  V axis(0.3, -1.0, 0.7);
  axis.normalize();
  double c = std::cos(1.1), s = std::sin(1.1);
  return c * p + s * rezu::cross(axis, p) + ((1 - c) * (axis * p)) * axis;
}

struct Counts {
  int nodes, panels;
};

// Node and panel counts of a box with the given divisions.
Counts boxCounts(int nx, int ny, int nz, bool quadOnly) {
  // J is the number of nodes, and also of panels, around one cross-section. There are ny rings of
  // J panels plus two ends of nx * nz, and ny + 1 sections of J nodes plus the inner nodes of both
  // ends. The unit cube has J = 4, so 4 + 2 = 6 panels and 8 nodes.
  int J = 2 * (nx + nz);
  int panels = J * ny + 2 * nx * nz;
  // With triangles allowed each quadrilateral of an inner ring becomes two panels, which adds J
  // per ring. The two rings next to either end stay quadrilaterals, so ny - 4 rings are cut and
  // nothing is added below ny = 5. For nx 2, nz 1, ny 5 that is 30 + 4 + 6 = 40 panels.
  if (!quadOnly && ny >= 5) panels += J * (ny - 4);
  return {J * (ny + 1) + 2 * (nx - 1) * (nz - 1), panels};
}

// Corner p0 and its three neighbours: p1 - p0 is the width in nx steps, p2 - p0 the thickness in
// nz steps and p3 - p0 the length in ny steps. A grounded bar has no contact panels at its ends.
struct BarCase {
  const char* name;
  V p0, p1, p2, p3;
  int nx, nz, ny;
  bool nonUniform, quadOnly;
  bool grounded;
};

// Expected type of each panel from where it lies along the bar.
void expectBarPanelTypes(mesh::MeshCond const& m, BarCase const& c) {
  // The left end is at p0, or at p3 when p3 lies on the negative side.
  V axis = c.p3 - c.p0;
  // The length must be read before normalize(), which changes axis in place.
  double length = axis.length();
  axis.normalize();
  V cross = rezu::cross(c.p2 - c.p0, c.p1 - c.p0);
  // The local y axis points along (p2 - p0) x (p1 - p0). With p1 = (1, 0, 0), p2 = (0, 0, 2) and
  // p3 = (0, -6, 0) the product is (0, 2, 0) and the dot product with the axis is -2, so the left
  // end is p3 and y is measured from there towards p0.
  bool flipped = axis * cross < 0;
  V left = flipped ? c.p3 : c.p0;
  if (flipped) axis = -axis;
  // Steps along the length are expected to be equal even for a non-uniform mesh; the non-uniform
  // weights apply across the section.
  double dy = length / c.ny;
  double tol = 1e-9 * length;
  int counts[5] = {0, 0, 0, 0, 0};
  for (std::size_t j = 0; j < m.panelList_.size(); ++j) {
    auto const& p = m.panelList_[j];
    double ymin = 1e300, ymax = -1e300;
    for (int n : p.nodeIndex) {
      double y = (m.nodeList[n] - left) * axis;
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
    int expected;
    // The test is on ymax because side panels of the first ring also touch y = 0; an end panel has
    // all its corners there. The right end is told apart by ymin for the same reason.
    if (ymax < tol) {
      expected = c.grounded ? mesh::NON_CONTACT : mesh::LEFT_CONTACT;
    } else if (ymin > length - tol) {
      expected = c.grounded ? mesh::NON_CONTACT : mesh::RIGHT_CONTACT;
    } else {
      // Rounded to the nearest integer, since ymin / dy can come out just below a whole number and
      // truncation would then give the ring before.
      int ring = static_cast<int>(std::lround(ymin / dy));
      // Checks that a side panel spans exactly one ring, without which the ring number means
      // nothing. A failure leaves this helper at once, but the calling test goes on with its next
      // statement.
      ASSERT_NEAR(ymax - ymin, dy, tol) << c.name << " panel " << j;
      // The first two and the last two rings are buffers. With ny = 6 rings 0, 1, 4 and 5 are
      // buffers and 2 and 3 are not; with ny of 4 or less every ring is one.
      expected = (ring < 2 || ring > c.ny - 3) ? mesh::BUFFER : mesh::NON_CONTACT;
    }
    EXPECT_EQ(p.type, expected) << c.name << " panel " << j;
    ++counts[p.type];
  }
  // The ends are not cut into triangles, so this count holds with and without quadOnly.
  int ends = c.nx * c.nz;
  if (!c.grounded) {
    EXPECT_EQ(counts[mesh::LEFT_CONTACT], ends) << c.name;
    EXPECT_EQ(counts[mesh::RIGHT_CONTACT], ends) << c.name;
  }
  // Buffer panels count as non-contact in the mesh's own total. For a grounded bar that total
  // includes the end panels too.
  EXPECT_EQ(m.numNonContactPanel_, counts[mesh::NON_CONTACT] + counts[mesh::BUFFER]) << c.name;
}

}  // namespace

TEST(BarMesh, ClosedInwardCountsAndTypes) {
  V o(1, 2, 3);
  BarCase cases[] = {
      {"unit cube", V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(0, 1, 0), 1, 1, 1, false, true, false},
      {"axis aligned", V(0, 0, 0), V(2, 0, 0), V(0, 0, 0.5), V(0, 10, 0), 3, 2, 7, true, true,
       false},
      {"uniform with triangles", V(0, 0, 0), V(2, 0, 0), V(0, 0, 1), V(0, 8, 0), 2, 3, 9, false,
       false, false},
      {"non-uniform with triangles", V(0, 0, 0), V(2, 0, 0), V(0, 0, 1), V(0, 8, 0), 5, 4, 6,
       true, false, false},
      {"ny 4, all buffers", V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(0, 4, 0), 2, 2, 4, true, true,
       false},
      {"ny 5 with triangles", V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(0, 5, 0), 2, 1, 5, false,
       false, false},
      {"rotated", o + rotate(V(0, 0, 0)), o + rotate(V(3, 0, 0)), o + rotate(V(0, 0, 1)),
       o + rotate(V(0, 12, 0)), 4, 3, 8, true, true, false},
      {"p3 on the negative side", V(0, 0, 0), V(1, 0, 0), V(0, 0, 2), V(0, -6, 0), 2, 3, 6, true,
       true, false},
      {"rotated, p3 negative", o + rotate(V(0, 0, 0)), o + rotate(V(1.5, 0, 0)),
       o + rotate(V(0, 0, 0.25)), o + rotate(V(0, -9, 0)), 3, 2, 10, true, true, false},
      {"grounded", V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(0, 6, 0), 2, 2, 6, true, true, true},
  };
  for (auto const& c : cases) {
    Structure s;
    surf::Wire* w = s.bar(c.p0, c.p1, c.p2, c.p3, c.nx, c.nz, c.ny, 1.0,
                          c.grounded ? surf::GROUNDED_COND : surf::WIRE_COND);
    mesh::MeshWire m(w, c.nonUniform, c.quadOnly, false);
    // The product of the side lengths is the volume because the sides are orthogonal; it holds as
    // well when p3 lies on the negative side.
    double volume = (c.p1 - c.p0).length() * (c.p2 - c.p0).length() * (c.p3 - c.p0).length();
    EXPECT_TRUE(testutil::isClosedInwardSurface(testutil::checkSurface(m), volume, 1e-9))
        << c.name;
    // The stored counters and the list sizes are compared separately, so that neither can drift
    // from the other.
    Counts n = boxCounts(c.nx, c.ny, c.nz, c.quadOnly);
    EXPECT_EQ(m.numNode_, n.nodes) << c.name;
    EXPECT_EQ(static_cast<int>(m.nodeList.size()), n.nodes) << c.name;
    EXPECT_EQ(m.numPanel_, n.panels) << c.name;
    EXPECT_EQ(static_cast<int>(m.panelList_.size()), n.panels) << c.name;
    expectBarPanelTypes(m, c);
    for (auto const& p : m.panelList_)
      EXPECT_EQ(p.nodeIndex.size(), p.shape == mesh::TRIANGLE ? 3u : 4u) << c.name;
  }
}

// Fixes the numbering itself. Nodes go round the section p0, p1, opposite corner, p2, first at y =
// 0 and then at y = 1. Side panel p joins p, p + 1, p + 1 + J and p + J, with p + 1 wrapping to 0
// on the last one (3, 0, 4, 7). The right end follows, then the left end in reverse order, so that
// both normals point inward.
TEST(BarMesh, UnitCubeNodeAndPanelOrder) {
  Structure s;
  mesh::MeshWire m(s.box(1, 1, 1, 1, 1, 1), false, true, false);
  V expectedNodes[] = {V(0, 0, 0), V(1, 0, 0), V(1, 0, 1), V(0, 0, 1),
                       V(0, 1, 0), V(1, 1, 0), V(1, 1, 1), V(0, 1, 1)};
  // Fatal on a wrong size, because the loop below indexes eight nodes.
  ASSERT_EQ(m.nodeList.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.nodeList[i], expectedNodes[i]) << i;
  std::vector<std::vector<int>> corners = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6},
                                           {3, 0, 4, 7}, {4, 5, 6, 7}, {3, 2, 1, 0}};
  int types[] = {mesh::BUFFER, mesh::BUFFER, mesh::BUFFER,
                 mesh::BUFFER, mesh::RIGHT_CONTACT, mesh::LEFT_CONTACT};
  ASSERT_EQ(m.panelList_.size(), 6u);
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(m.panelList_[j].nodeIndex, corners[j]) << j;
    EXPECT_EQ(m.panelList_[j].type, types[j]) << j;
    EXPECT_EQ(m.panelList_[j].shape, mesh::QUADRILATERAL) << j;
  }
  // With ny = 1 the four side panels are all buffers, and they are the non-contact panels.
  EXPECT_EQ(m.numNonContactPanel_, 4);
}

TEST(BarMesh, AxisOffByRoundingIsAcceptedSkewedOrFlatIsFatal) {
  // A rotated bar whose p3 misses the local y axis by rounding only.
  V p1(1.9998310023800698, 0.023511794795758108, 0.011097631504375949);
  V p2(0, -0.42684400360871283, 0.90432527145009345);
  V p3(-0.064998169182137147, 4.5212442852041725, 2.1340396789918357);
  // p1 and p2 are copied before normalize(), which would otherwise change them and spoil the
  // volume computed from their lengths below.
  V unitY = rezu::cross(V(p2).normalize(), V(p1).normalize()).normalize();
  double dot = V(p3).normalize() * unitY;
  // Guards the input: if the cosine came out as exactly 1 the bar would no longer exercise the
  // rounding tolerance.
  EXPECT_NE(std::fabs(dot), 1.0);
  // Both signs of p3 are tried, so the tolerance has to hold for a cosine near 1 and one near -1.
  for (double side : {1.0, -1.0}) {
    Structure s;
    s.bar(V(0, 0, 0), p1, p2, side * p3, 2, 2, 5);
    auto m = meshtest::generate(s);
    double volume = p1.length() * p2.length() * p3.length();
    EXPECT_TRUE(testutil::isClosedInwardSurface(testutil::checkSurface(*m, 0), volume, 1e-6));
    // The left contact lies at the end with the smaller local y: p0, or p3 when negative.
    V left = side > 0 ? V(0, 0, 0) : side * p3;
    for (int j = 0; j < m->numPanel(0); ++j)
      if (m->panelType(0, j) == mesh::LEFT_CONTACT) {
        // Contact panels are quadrilaterals, hence four corners; each must lie in the plane of the
        // left end.
        for (int k = 0; k < 4; ++k)
          EXPECT_NEAR((m->node(0, m->globalNodeIndexOnOneCond(0, j, k)) - left) * unitY, 0.0,
                      1e-9);
      }
  }

  // p3 leans 0.01 over a length of 5, about 0.002 radians. The cosine misses 1 by only 2e-6, which
  // must still be rejected although rounding is accepted.
  Structure skew;
  skew.bar(V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(0.01, 5, 0), 1, 1, 5);
  // The error ends the process, so the mesh is generated in a child whose exit code and output can
  // be checked.
  auto r = testutil::runInChild([&] {
    mesh::Mesh bad;
    bad.generateMesh(skew.list, true, true, false);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\t meshWire : MeshWire\t The wire has unorthogonal sides\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\t Error in mesh::generateMesh\n\t Error in meshWire (conductor 0)\n"
                       "\t Exit ... \n"),
            std::string::npos)
      << r.out;

  // A side of length 0 was reported as unorthogonal sides.
  struct ZeroSide {
    V p1, p2, p3;
    char const* name;
  } const zero[] = {{V(0, 0, 0), V(0, 0, 1), V(0, 5, 0), "p1 - p0, the width"},
                    {V(1, 0, 0), V(0, 0, 0), V(0, 5, 0), "p2 - p0, the thickness"},
                    {V(1, 0, 0), V(0, 0, 1), V(0, 0, 0), "p3 - p0, the length"}};
  // Each row puts one point on p0, so exactly one side has length 0 and the message must name that
  // side.
  for (ZeroSide const& z : zero) {
    Structure flat;
    flat.bar(V(0, 0, 0), z.p1, z.p2, z.p3, 1, 1, 5);
    auto out = testutil::runInChild([&] {
      mesh::Mesh bad;
      bad.generateMesh(flat.list, true, true, false);
    });
    EXPECT_EQ(out.exitCode, 1) << z.name;
    EXPECT_NE(out.out.find(std::string("\t meshWire : MeshWire\t The wire has a side of length 0 (") +
                           z.name + ")\n"),
              std::string::npos)
        << out.out;
  }
}

TEST(RingMesh, ClosedInwardWithPolygonVolume) {
  struct Case {
    double outer, inner, gap, thickness;
    int nx, nz, ny;
    bool nonUniform, quadOnly;
  } cases[] = {
      {2.0, 1.0, 0.0, 0.5, 2, 1, 16, true, true},   {2.0, 1.0, 0.25, 0.5, 3, 2, 12, true, true},
      {3.0, 2.5, 0.5, 1.0, 1, 1, 6, false, true},   {2.0, 1.0, 0.25, 0.3, 2, 2, 9, false, false},
      {5.0, 1.0, 0.5, 2.0, 4, 3, 10, true, false},
  };
  for (auto const& c : cases) {
    Structure s;
    surf::Ring* ring = s.ring(c.outer, c.inner, c.gap, c.thickness, c.nx, c.nz, c.ny, 1.0,
                              V(1, -2, 0.5), rotate(V(0, 0, 1)), rotate(V(1, 0, 0)));
    mesh::MeshRing m(ring, c.nonUniform, c.quadOnly, false);
    // Every panel is flat: the solid is a polygonal annulus sector.
    double sweep = (1.0 - c.gap) * 2.0 * kPi;
    double dtheta = sweep / c.ny;
    // Each angle step adds a flat-sided piece of area sin(dtheta) / 2 * (outer^2 - inner^2). Outer
    // 2, inner 1, thickness 0.5 and 16 steps of a full turn give about 4.592, where the smooth
    // ring would have 4.712; the tight tolerance therefore needs the polygon and not the circle.
    double volume = c.thickness * c.ny * 0.5 * std::sin(dtheta) *
                    (c.outer * c.outer - c.inner * c.inner);
    std::string name = "ring gap " + std::to_string(c.gap) + " ny " + std::to_string(c.ny);
    EXPECT_TRUE(testutil::isClosedInwardSurface(testutil::checkSurface(m), volume, 1e-9))
        << name;
    // A ring is a bent box, so the box counts apply. They hold for gap 0 too, as the nodes of the
    // two meeting ends are not merged.
    Counts n = boxCounts(c.nx, c.ny, c.nz, c.quadOnly);
    EXPECT_EQ(m.numNode_, n.nodes) << name;
    EXPECT_EQ(m.numPanel_, n.panels) << name;
  }
  {
    // Three quarters of a turn.
    Structure s;
    mesh::MeshRing m(s.ring(2, 1, 0.25, 1, 1, 1, 3), true, true, false);
    // y2_ is the end angle in radians: (1 - 0.25) * 2 pi.
    EXPECT_DOUBLE_EQ(m.y2_, 1.5 * kPi);
  }
}

TEST(RingMesh, ClosedRingEndsMeetFaceToFace) {
  // With no gap the surface is still a closed box topologically (checked
  // above); in space the two contact faces coincide with opposite normals.
  Structure s;
  int nx = 3, nz = 2, ny = 12;
  mesh::MeshRing m(s.ring(2.0, 1.0, 0.0, 0.5, nx, nz, ny), true, true, false);
  int J = 2 * (nx + nz);
  // Node p of the first section is compared with node p of the last one, which starts at ny * J =
  // 120. Only the nodes around the edge are compared, not those inside the end faces.
  for (int p = 0; p < J; ++p) {
    V a = m.nodeList[p], b = m.nodeList[ny * J + p];
    EXPECT_NEAR((a - b).length(), 0.0, 1e-12) << p;
  }
  V leftNormal, rightNormal;
  for (auto const& panel : m.panelList_) {
    V a = m.nodeList[panel.nodeIndex[0]], b = m.nodeList[panel.nodeIndex[1]],
      c = m.nodeList[panel.nodeIndex[2]];
    // The cross product is proportional to the panel's area, so the sums are area-weighted; only
    // their direction is used.
    V n = rezu::cross(b - a, c - a);
    if (panel.type == mesh::LEFT_CONTACT) leftNormal += n;
    if (panel.type == mesh::RIGHT_CONTACT) rightNormal += n;
  }
  // At angle 0 the ring body lies at positive y, so the inward normal is +y.
  EXPECT_GT(leftNormal.normalize() * V(0, 1, 0), 1 - 1e-12);
  EXPECT_LT(rightNormal.normalize() * V(0, 1, 0), -1 + 1e-12);
}

TEST(SpiralMesh, ClosedInwardAndConvergesToTheStripVolume) {
  struct Case {
    double inner, outer, nextInner, turns, thickness;
    int nx, nz, ny;
    bool nonUniform;
  } cases[] = {
      {1.0, 1.5, 2.0, 2.0, 0.2, 2, 1, 40, true},
      {1.0, 1.4, 2.0, 1.5, 0.3, 3, 2, 36, false},
      {2.0, 2.5, 2.0, 1.0, 0.5, 2, 2, 24, true},  // no pitch: a ring of one turn
  };
  for (auto const& c : cases) {
    // Growth of the radius per radian, so that after one turn the inner edge has reached
    // nextInner.
    double p = (c.nextInner - c.inner) / kTwoPi;
    double sweep = c.turns * 2.0 * kPi;
    double width = c.outer - c.inner;
    double meanR = 0.5 * (c.inner + c.outer);
    // The smooth strip: h * w * integral of (mean radius + p * angle).
    double exact = c.thickness * width * (meanR * sweep + 0.5 * p * sweep * sweep);
    // For the first case the pitch is 1 / (2 pi) and the sweep 4 pi, which gives 0.2 * 0.5 *
    // (15.71 + 12.57) = 2.83.
    double error[2];
    for (int refine = 0; refine < 2; ++refine) {
      Structure s;
      // The second pass doubles the steps along the spiral, for example from 40 to 80.
      int ny = c.ny << refine;
      mesh::MeshSpiral m(s.spiral(c.inner, c.outer, c.nextInner, c.turns, c.thickness, c.nx,
                                  c.nz, ny, 1.0, V(0.5, 0.5, 0), rotate(V(0, 0, 1)),
                                  rotate(V(0, 1, 0))),
                         c.nonUniform, true, false);
      auto check = testutil::checkSurface(m);
      EXPECT_TRUE(testutil::isClosedInwardSurface(check)) << "spiral turns " << c.turns;
      EXPECT_EQ(m.numNode_, boxCounts(c.nx, ny, c.nz, true).nodes);
      // The signed volume of an inward surface is negative, hence the minus sign.
      error[refine] = std::fabs(-check.signedVolume - exact) / exact;
      double dtheta = sweep / ny;
      // Replacing an arc by its chord loses a fraction 1 - sin(d) / d, about d^2 / 6, of the area.
      // The factor 1.5 leaves room for the radius growing within a step. With 40 steps over two
      // turns d is 0.314 and the bound about 0.025.
      EXPECT_LT(error[refine], dtheta * dtheta / 6.0 * 1.5) << "spiral turns " << c.turns;
    }
    // Second order: halving the angle step quarters the error.
    EXPECT_NEAR(error[0] / error[1], 4.0, 0.3) << "spiral turns " << c.turns;
  }
}

TEST(BoxMesher, NonUniformSteps) {
  mesh::MeshCond m;
  TNT::Vector<double> step;
  m.findNonUniformStep(10.0, 3, step);
  ASSERT_EQ(step.dim(), 3);
  // Three steps have weights 1, 1.3 and 1, which sum to 3.3.
  EXPECT_DOUBLE_EQ(step[0], 10.0 / 3.3);
  EXPECT_DOUBLE_EQ(step[1], 13.0 / 3.3);
  EXPECT_DOUBLE_EQ(step[2], 10.0 / 3.3);

  // Weights counted from either end: each is the one before times 1.3, 1.3, 2 and 3. Running n up
  // to 14 takes in meshes with several middle steps at the last weight.
  const double weights[] = {1.0, 1.3, 1.69, 3.38, 10.14};
  for (int n = 1; n <= 14; ++n) {
    double length = 2.5;
    m.findNonUniformStep(length, n, step);
    ASSERT_EQ(step.dim(), n);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += step[i];
      // Exact equality: the two halves must mirror each other to the last bit.
      EXPECT_EQ(step[i], step[n - 1 - i]) << "n " << n << " i " << i;
      if (i > 0 && i <= (n - 1) / 2) {
        EXPECT_GE(step[i], step[i - 1]) << n;
      }
      // Ratio to the end step follows the weights, 10.14 beyond the fifth.
      int k = std::min(std::min(i, n - 1 - i), 4);
      // k is the distance to the nearer end, capped at 4. For n = 12 and i = 8 it is 3, so the
      // ratio is 3.38.
      EXPECT_NEAR(step[i] / step[0], weights[k], 1e-12) << "n " << n << " i " << i;
    }
    EXPECT_NEAR(sum, length, 1e-14) << n;
  }
}

TEST(BoxMesher, MinStep) {
  Structure s;
  // The length step 0.1 is the smallest, but a non-uniform minimum ignores it.
  s.box(2.0, 2.0, 1.0, 3, 2, 10);
  s.box(2.0, 2.0, 1.0, 4, 2, 10);
  auto m = meshtest::generate(s);
  // Width 2 in 3 steps with weights 1, 1.3, 1; thickness 2 in 2 equal steps.
  EXPECT_DOUBLE_EQ(m->minStep(0), 2.0 / 3.3);
  // Width 2 in 4 steps with weights 1, 1.3, 1.3, 1.
  EXPECT_DOUBLE_EQ(m->minStep(1), 2.0 / 4.6);
  // The mesh-wide query must return the very value the conductor itself computes.
  EXPECT_EQ(m->minStep(0), m->meshCondList_[0]->findBuferStepSize());

  Structure u;
  // Uniform: the smallest of the three steps, the length step included.
  u.box(2.0, 1.0, 3.0, 4, 3, 10);
  u.box(2.0, 1.0, 3.0, 4, 5, 2);
  auto um = meshtest::generate(u, false);
  // The steps are 0.5, 0.333 and 0.3 for the first box, where the length decides, and 0.5, 0.2 and
  // 1.5 for the second, where the thickness does.
  EXPECT_DOUBLE_EQ(um->minStep(0), 0.3);
  EXPECT_DOUBLE_EQ(um->minStep(1), 0.2);
}

TEST(BoxMesher, AspectRatioChecks) {
  struct Case {
    // With nx = nz = 1 the steps across equal the width and the thickness, and each row has a
    // length step of 100 / 10 = 10. The fourth row thus gives 20 / 10 = 2.
    double width, thickness, length;
    int nx, nz, ny;
    bool quadOnly;
    int exitCode;
    const char* text;  // message expected on standard output
  } cases[] = {
      // Width step 1 against length step 10: too small, a warning with quadrilaterals only.
      {1.0, 10.0, 100.0, 1, 1, 10, true, 0,
       "\n\t Aspect ratio := 10\n\n\t Warning in MeshCond::checkAspectRatio\n"
       "\t minimum step along width is too small\n"},
      {1.0, 10.0, 100.0, 1, 1, 10, false, 1,
       "\n\t Aspect ratio := 10\n\n\t Error in MeshCond::checkAspectRatio\n"
       "\t minimum step along width is too small\n\t Exit ... \n"},
      {10.0, 1.0, 100.0, 1, 1, 10, true, 0, "\t minimum step along thickness is too small\n"},
      // Width step twice the length step: fatal.
      {20.0, 10.0, 100.0, 1, 1, 10, true, 1,
       "\n\t Aspect ratio := 2\n\n\t Error in MeshCond::checkAspectRatio\n"
       "\t maximum step along width is too big\n\t Exit ... \n"},
      {10.0, 20.0, 100.0, 1, 1, 10, true, 1, "\t maximum step along thickness is too big\n"},
      {10.0, 10.0, 100.0, 1, 1, 10, true, 0, nullptr},
  };
  for (auto const& c : cases) {
    Structure s;
    surf::Wire* w = s.box(c.width, c.thickness, c.length, c.nx, c.nz, c.ny);
    // The last constructor argument turns the aspect ratio check on; the other tests pass false.
    // The child process is needed as some rows end it.
    auto r = testutil::runInChild([&] { mesh::MeshWire m(w, true, c.quadOnly, true); });
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    // A row without a text must print nothing at all, so a stray warning fails it as well.
    if (c.text)
      EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out, "");
  }
}

TEST(BoxMesher, RingAndSpiralAspectRatioUsesTheArcLength) {
  struct Case {
    bool spiral;
    double inner, outer;
    int ny;
    int exitCode;
  } cases[] = {
      // Mean radius 100: an angle step of 2 pi / 60 is 10.5 long; width steps of 5 are fine
      // (against the angle in radians they would look 48 times too big).
      {false, 95.0, 105.0, 60, 0},
      {true, 95.0, 105.0, 60, 0},
      // Mean radius 1: the arc step 0.0105 is far shorter than width steps of 0.25.
      {false, 0.75, 1.25, 600, 1},
      {true, 0.75, 1.25, 600, 1},
  };
  for (auto const& c : cases) {
    Structure s;
    auto r = testutil::runInChild([&] {
      // One turn with nextInner equal to inner has no pitch, so the spiral follows the same circle
      // as the ring and must give the same result. Note that spiral() takes the inner radius first
      // and ring() the outer one.
      if (c.spiral)
        mesh::MeshSpiral m(s.spiral(c.inner, c.outer, c.inner, 1.0, 3.0, 2, 1, c.ny), true,
                           true, true);
      else
        mesh::MeshRing m(s.ring(c.outer, c.inner, 0.0, 3.0, 2, 1, c.ny), true, true, true);
    });
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    if (c.exitCode == 0)
      EXPECT_EQ(r.out, "");
    else
      EXPECT_NE(r.out.find("maximum step along width is too big"), std::string::npos) << r.out;
  }
}
