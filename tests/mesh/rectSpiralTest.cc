// Rectangular spirals: the path, segments and corners, the mesh of segments,
// corners and caps, the contour hand-over at every joint, the input checks,
// the count checks and the filament file "qk.inp".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/rectSpiral.h"
#include "mesh/mesh.h"
#include "mesh/meshRectSpiral.h"
#include "tests/common/conductors.h"
#include "tests/common/meshCheck.h"
#include "tests/common/testUtil.h"

using meshtest::Structure;
using meshtest::V;
using Contour = mesh::MeshRectSpiral::Map4OneContour;
using Ids = std::vector<std::uint64_t>;

namespace {

// Absolute tolerance, in the length unit of the description. Doubles near 10 lie about 1.8e-15
// apart, so 1e-12 leaves room for the rounding of a few hundred steps and still shows a misplaced
// node.
constexpr double kTol = 1e-12;

// Compares by the distance between the points, so one bound covers an error in any direction. The
// check is an EXPECT: a failure prints both points and the test goes on with the next one.
void expectNear(V const& a, V const& b, double tol = kTol) {
  EXPECT_NEAR((a - b).length(), 0.0, tol) << a << " against " << b;
}

// The order of the returned indices matters to the callers, which compare it exactly: the winding
// decides which way the panel's normal points, and a panel that starts at another corner counts as
// different.
std::vector<int> corners(mesh::MeshCond const& m, std::size_t j) {
  return m.panelList_[j].nodeIndex;
}

}  // namespace

// ---------------------------------------------------------------------------
// Path, segments and corners

TEST(RectSpiralPath, ThreeAndFivePieces) {
  Structure s;
  // The arguments are full turns, half turns, extra segments, width, spacing, thickness, first
  // length, then the divisions nw, nh and nL. Here the turns are 0, so the extra segments alone
  // give 3 and 5 pieces.
  auto* r3 = s.rectSpiral(0, 0, 3, 1, 1, 0.5, 10, 1, 1, 4);
  auto* r5 = s.rectSpiral(0, 0, 5, 1, 1, 0.5, 10, 1, 1, 4);
  mesh::MeshRectSpiral m3(r3, true, true, false), m5(r5, true, true, false);

  mesh::WirePath const& p = m3.wirePath_;
  EXPECT_EQ(p.width, 1.0);
  EXPECT_EQ(p.thickness, 0.5);
  ASSERT_EQ(p.vertex.size(), 4u);
  // Piece i is firstLength + (i / 2)(w + s) long with integer division, so the length grows by 1 +
  // 1 = 2 on every second piece: 10, 10, 12.
  EXPECT_EQ(p.length, (std::vector<double>{10, 10, 12}));
  V vertex[] = {V(0, 0, 0), V(10, 0, 0), V(10, -10, 0), V(-2, -10, 0)};
  V dir[] = {V(1, 0, 0), V(0, -1, 0), V(-1, 0, 0)};
  // The across direction is the path direction crossed with the normal: (1, 0, 0) x (0, 0, 1) =
  // (0, -1, 0). It is also the direction of the next piece, so with this normal the path turns
  // right.
  V across[] = {V(0, -1, 0), V(-1, 0, 0), V(0, 1, 0)};
  for (int i = 0; i < 4; ++i) expectNear(p.vertex[i], vertex[i]);
  for (int i = 0; i < 3; ++i) {
    expectNear(p.unitY[i], dir[i]);
    expectNear(p.unitX[i], across[i]);
  }

  auto const& seg = m3.lineSegList_.segments;
  ASSERT_EQ(seg.size(), 3u);
  // A segment gives up half the width, 0.5, at each end that meets a corner. The first and last
  // lose it once (10 to 9.5, 12 to 11.5), the middle one twice (10 to 9), while the free ends of
  // the path stay in place.
  struct {
    V start, end;
    double length;
    int position;
  } want[] = {{V(0, 0, 0), V(9.5, 0, 0), 9.5, mesh::FIRST_SEGMENT},
              {V(10, -0.5, 0), V(10, -9.5, 0), 9.0, mesh::MIDDLE_SEGMENT},
              {V(9.5, -10, 0), V(-2, -10, 0), 11.5, mesh::LAST_SEGMENT}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seg[i].index, static_cast<std::uint64_t>(i));
    EXPECT_EQ(seg[i].startVertexIndex, static_cast<std::uint64_t>(i));
    EXPECT_EQ(seg[i].endVertexIndex, static_cast<std::uint64_t>(i + 1));
    expectNear(seg[i].startVertex, want[i].start);
    expectNear(seg[i].endVertex, want[i].end);
    EXPECT_NEAR(seg[i].length, want[i].length, kTol);
    EXPECT_EQ(seg[i].segPosition, want[i].position);
    expectNear(seg[i].unitZ, V(0, 0, 1));
    // The box of a segment is given in its own axes: x and z are centred on the path and y runs
    // from 0 at the start vertex to the length. Mesh positions are built from these bounds, so a
    // shifted origin would move whole contours.
    EXPECT_EQ(seg[i].x1, -0.5);
    EXPECT_EQ(seg[i].x2, 0.5);
    EXPECT_EQ(seg[i].y1, 0.0);
    EXPECT_EQ(seg[i].y2, seg[i].length);
    EXPECT_EQ(seg[i].z1, -0.25);
    EXPECT_EQ(seg[i].z2, 0.25);
  }

  auto const& cor = m3.cornerList_.corners;
  ASSERT_EQ(cor.size(), 2u);
  // Corner i joins segment i, the left one, to segment i + 1, the back one. The two centroids are
  // the points where those shortened segments stop and start, half a width either side of the path
  // vertex.
  EXPECT_EQ(cor[0].leftSegIndex, 0u);
  EXPECT_EQ(cor[0].backSegIndex, 1u);
  expectNear(cor[0].leftSegCentroid, V(9.5, 0, 0));
  expectNear(cor[0].backSegCentroid, V(10, -0.5, 0));
  expectNear(cor[1].leftSegCentroid, V(10, -9.5, 0));
  expectNear(cor[1].backSegCentroid, V(9.5, -10, 0));
  for (auto const& c : cor) {
    // A corner is a block as long as it is wide, in the axes of its left segment, so y runs from 0
    // to the width.
    EXPECT_EQ(c.length, 1.0);
    EXPECT_EQ(c.y2, 1.0);
    EXPECT_EQ(c.z1, -0.25);
    expectNear(c.unitZ, V(0, 0, 1));
  }
  // The corner's centre is the path vertex it replaces.
  expectNear(cor[1].leftSegCentroid + 0.5 * cor[1].unitY, vertex[2]);

  // Five pieces: the fifth runs parallel to the first, w + s = 2 away.
  EXPECT_EQ(m5.wirePath_.length, (std::vector<double>{10, 10, 12, 12, 14}));
  expectNear(m5.wirePath_.vertex[4], V(-2, 2, 0));
  expectNear(m5.wirePath_.vertex[5], V(12, 2, 0));
  EXPECT_EQ(m5.cornerList_.corners.size(), 4u);
}

TEST(RectSpiralPath, SegmentCountsOfTurnsAndOneSegment) {
  Structure s;
  auto* one = s.rectSpiral(0, 0, 1, 1, 1, 0.5, 10, 1, 1, 2);
  auto* full = s.rectSpiral(1, 0, 0, 1, 1, 0.5, 10, 1, 1, 2);
  auto* half = s.rectSpiral(0, 1, 0, 1, 1, 0.5, 10, 1, 1, 2);
  mesh::MeshRectSpiral m1(one, true, true, false), mf(full, true, true, false),
      mh(half, true, true, false);
  ASSERT_EQ(m1.lineSegList_.segments.size(), 1u);
  // With no corner nothing is cut off, so the single segment keeps the full first length and the
  // comparison can be exact.
  EXPECT_EQ(m1.lineSegList_.segments[0].length, 10.0);
  EXPECT_EQ(m1.lineSegList_.segments[0].segPosition, mesh::FIRST_SEGMENT);
  EXPECT_TRUE(m1.cornerList_.corners.empty());
  // A full turn counts 4 segments and a half turn 2, and a path of n segments has n - 1 corners.
  EXPECT_EQ(mf.lineSegList_.segments.size(), 4u);
  EXPECT_EQ(mf.cornerList_.corners.size(), 3u);
  EXPECT_EQ(mh.lineSegList_.segments.size(), 2u);
  // The axes are permuted so that each local coordinate lands in a different global one: (1, 2, 3)
  // + 1 (0, 1, 0) + 2 (0, 0, 1) + 3 (1, 0, 0) = (4, 3, 5). Swapping two axes or two coordinates
  // would change the result.
  expectNear(mesh::MeshRectSpiral::local2GlobalCoordSys(V(1, 2, 3), V(0, 1, 0), V(0, 0, 1),
                                                        V(1, 0, 0), 1, 2, 3),
             V(4, 3, 5));
}

// ---------------------------------------------------------------------------
// The worked meshes

TEST(RectSpiralMesh, SingleSegmentOfOneDivision) {
  Structure s;
  auto* r = s.rectSpiral(0, 0, 1, 2, 1, 0.5, 10, 1, 1, 1);
  mesh::MeshRectSpiral m(r, true, true, false);
  ASSERT_EQ(m.nodeList.size(), 8u);
  ASSERT_EQ(m.panelList_.size(), 6u);
  EXPECT_EQ(m.numNode_, 8);
  EXPECT_EQ(m.numPanel_, 6);
  EXPECT_EQ(m.numStepOnSeg_, Ids{1});
  // A contour starts at local x = -w/2 on the bottom and goes along the bottom, up the right side,
  // back along the top and down the left side. Local x points to global -y here, so the first node
  // has y = +1.
  V contour[] = {V(0, 1, -0.25), V(0, -1, -0.25), V(0, -1, 0.25), V(0, 1, 0.25)};
  for (int k = 0; k < 4; ++k) {
    expectNear(m.nodeList[k], contour[k]);
    expectNear(m.nodeList[k + 4], contour[k] + V(10, 0, 0));
  }
  // The winding makes the right-hand normal point into the conductor. For panel 0, (0, -2, 0) x
  // (10, 0, 0) = (0, 0, 20), which points up from the bottom face; for the start cap 3, 2, 1 the
  // normal points along +x.
  std::vector<std::vector<int>> panels = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6},
                                          {3, 0, 4, 7}, {3, 2, 1, 0}, {4, 5, 6, 7}};
  // The single band touches both contacts, so its four side panels are buffers and no plain panel
  // is left. Buffers still count as non-contact panels, hence 6 - 2 = 4 below.
  int types[] = {mesh::BUFFER, mesh::BUFFER,       mesh::BUFFER,
                 mesh::BUFFER, mesh::LEFT_CONTACT, mesh::RIGHT_CONTACT};
  for (std::size_t j = 0; j < 6; ++j) {
    EXPECT_EQ(corners(m, j), panels[j]) << j;
    EXPECT_EQ(m.panelList_[j].type, types[j]) << j;
    EXPECT_EQ(m.panelList_[j].shape, mesh::QUADRILATERAL);
  }
  EXPECT_EQ(m.numNonContactPanel_, 4);
}

// N = 2, w = 1, s = 1, t = 0.5, L0 = 10, nw = 2, nh = 1, nL = 4.
class TwoSegmentSpiral : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, and members are initialised in the order they
  // are declared, so s must stay above r, whose initialiser uses it.
  Structure s;
  surf::RectSpiral* r = s.rectSpiral(0, 1, 0, 1, 1, 0.5, 10, 2, 1, 4);
};

TEST_F(TwoSegmentSpiral, CountsBandsAndTypes) {
  mesh::MeshRectSpiral m(r, true, true, false);
  // Segment lengths are 9.5 after the cut, and 4 x 9.5 / 10 = 3.8 is rounded down to 3 steps.
  EXPECT_EQ(m.numStepOnSeg_, (Ids{3, 3}));
  // A contour has 2 (nw + nh) = 6 nodes. Segment 0 makes 3 + 1 contours, 24 nodes; segment 1 takes
  // its first contour from the corner and makes 3, 18 nodes. The caps add (nw - 1)(nh - 1) = 0
  // inner nodes.
  EXPECT_EQ(m.numNodeOnSeg_, (Ids{24, 18}));
  EXPECT_EQ(m.numNodeOnCorner_, (Ids{12, 0}));
  // Three bands of 6 panels and one cap of nw x nh = 2 give 20. There are as many corner entries
  // as segments, and the last stays 0 because no corner follows the last segment.
  EXPECT_EQ(m.numPanelOnSeg_, (Ids{20, 20}));
  EXPECT_EQ(m.numPanelOnCorner_, (Ids{12, 0}));
  // The totals fit a closed surface of quadrilaterals, which has two nodes more than panels: 54 -
  // 52 = 2. A joint contour numbered twice would break this.
  EXPECT_EQ(m.numNode_, 54);
  EXPECT_EQ(m.numPanel_, 52);
  EXPECT_EQ(m.numNonContactPanel_, 48);
  ASSERT_EQ(m.panelList_.size(), 52u);
  // Segment 0: bands 0, 1 buffer, band 2 plain, then its start cap; corner
  // 0; segment 1: band 0 plain, bands 1, 2 buffer, then its end cap.
  std::vector<int> want;
  auto band = [&](int type) { want.insert(want.end(), 6, type); };
  band(mesh::BUFFER), band(mesh::BUFFER), band(mesh::NON_CONTACT);
  want.insert(want.end(), 2, mesh::LEFT_CONTACT);
  want.insert(want.end(), 12, mesh::NON_CONTACT);
  band(mesh::NON_CONTACT), band(mesh::BUFFER), band(mesh::BUFFER);
  want.insert(want.end(), 2, mesh::RIGHT_CONTACT);
  for (std::size_t j = 0; j < want.size(); ++j) EXPECT_EQ(m.panelList_[j].type, want[j]) << j;
  // Segment 1 creates nodes 36 to 53, the last ones on its end face.
  for (int n = 36; n < 54; ++n) EXPECT_GT((m.nodeList[n] - V(10, -0.5, 0)) * V(0, -1, 0), 0.0);
  for (int n = 48; n < 54; ++n) EXPECT_NEAR(m.nodeList[n].y, -10.0, kTol);
  // The cross-section steps are the box mesher's non-uniform ones.
  EXPECT_EQ(m.widthStep_.dim(), 2);
  EXPECT_DOUBLE_EQ(m.widthStep_[0], 0.5);
  EXPECT_DOUBLE_EQ(m.thicknessStep_[0], 0.5);
}

TEST_F(TwoSegmentSpiral, CornerNodesPanelsAndHandOver) {
  mesh::MeshRectSpiral m(r, true, true, false);
  // Corner 0 is the block [9.5, 10.5] x [-1, 0] around vertex (10, 0, 0);
  // nodes 24 to 35 are its contours 1 (y = 0.5) and 2 (y = 1).
  V corner[] = {V(10, 0.5, -0.25),  V(10, 0, -0.25),  V(10, -0.5, -0.25),  // bottom, right
                V(10, -0.5, 0.25),  V(10, 0, 0.25),   V(10, 0.5, 0.25)};   // top, left
  for (int k = 0; k < 6; ++k) {
    expectNear(m.nodeList[24 + k], corner[k]);
    expectNear(m.nodeList[30 + k], corner[k] + V(0.5, 0, 0));
  }
  // Two bands run along the corner, each with two bottom panels, two top panels and one left
  // panel, and the last two panels close the far wall. There is no panel on the right, such as 20,
  // 21, 27, 26, because segment 1 joins there and the face lies inside the conductor.
  std::vector<std::vector<int>> panels = {
      {18, 19, 25, 24}, {19, 20, 26, 25}, {21, 22, 28, 27}, {22, 23, 29, 28},
      {23, 18, 24, 29}, {24, 25, 31, 30}, {25, 26, 32, 31}, {27, 28, 34, 33},
      {28, 29, 35, 34}, {29, 24, 30, 35}, {30, 31, 34, 35}, {31, 32, 33, 34}};
  for (std::size_t j = 0; j < panels.size(); ++j) EXPECT_EQ(corners(m, 20 + j), panels[j]) << j;
  // Segment 1's first band runs from the handed-over contour (bottom 32, 26;
  // right 20; top 21, 27; left 33) to its contour 1, nodes 36 to 41.
  std::vector<std::vector<int>> band = {{32, 26, 37, 36}, {26, 20, 38, 37}, {20, 21, 39, 38},
                                        {21, 27, 40, 39}, {27, 33, 41, 40}, {33, 32, 36, 41}};
  for (std::size_t j = 0; j < band.size(); ++j) EXPECT_EQ(corners(m, 32 + j), band[j]) << j;
}

TEST_F(TwoSegmentSpiral, HandOverIsTheContourTheSegmentWouldMake) {
  // Run the mesher up to the end of corner 0 and compare the contour it
  // hands on with the positions segment 1 gives its own contours.
  mesh::MeshRectSpiral m(r, true, true, false);
  // The constructor has already meshed the spiral, so the lists are emptied and the node counter
  // goes back to 0. Without that the new indices would start after the 54 old nodes and not match
  // the numbers below.
  m.nodeList.clear();
  m.panelList_.clear();
  m.numNonContactPanel_ = 0;
  m.nodeCounter_ = 0;
  // Order matters: the corner builds on the last contour of segment 0, and leaves in
  // startContourMap_ the contour on which segment 1 is to begin.
  m.meshLineSegment(0);
  m.meshCorner(0);
  Contour const& h = m.startContourMap_;
  // Each side lists its nodes without the one that begins the next side, so the four lists
  // together hold the 6 contour nodes once each.
  EXPECT_EQ(h.bottom, (Ids{32, 26}));
  EXPECT_EQ(h.right, (Ids{20}));
  EXPECT_EQ(h.top, (Ids{21, 27}));
  EXPECT_EQ(h.left, (Ids{33}));
  mesh::LineSegment const& seg = m.lineSegList_.segments[1];
  auto local = [&](double x, double z) {
    return seg.startVertex + x * seg.unitX + z * seg.unitZ;
  };
  // Segment 1 has its local x along global -x, so x = -0.5 is the corner's far wall at global x =
  // 10.5. Node 32 is there, at (10.5, -0.5, -0.25), and the order of the nodes turns with the
  // axes.
  expectNear(m.nodeList[h.bottom[0]], local(-0.5, -0.25));
  expectNear(m.nodeList[h.bottom[1]], local(0.0, -0.25));
  expectNear(m.nodeList[h.right[0]], local(0.5, -0.25));
  expectNear(m.nodeList[h.top[0]], local(0.5, 0.25));
  expectNear(m.nodeList[h.top[1]], local(0.0, 0.25));
  expectNear(m.nodeList[h.left[0]], local(-0.5, 0.25));
}

TEST(RectSpiralMesh, CornerOfOneWidthDivision) {
  Structure s;
  auto* r = s.rectSpiral(0, 1, 0, 1, 1, 0.6, 10, 1, 3, 4);
  mesh::MeshRectSpiral m(r, true, true, false);
  // Segment 0's last contour: bottom 24, right 25 26 27, top 28, left 29 30 31.
  ASSERT_EQ(m.numStepOnSeg_[0], 3u);
  ASSERT_EQ(m.numNodeOnCorner_[0], 8u);
  // The corner's one contour: bottom 32, a full right side 33 34 35, top 36,
  // left 37 38 39.
  m.nodeList.clear();
  m.panelList_.clear();
  m.nodeCounter_ = 0;
  // With one width division, the corner's first contour is also its far wall, so its right side is
  // kept whole and becomes the left side of segment 1.
  m.meshLineSegment(0);
  m.meshCorner(0);
  Contour const& h = m.startContourMap_;
  EXPECT_EQ(h.bottom, (Ids{33}));
  EXPECT_EQ(h.right, (Ids{25, 26, 27}));
  EXPECT_EQ(h.top, (Ids{28}));
  // The left side of a contour runs from top to bottom while the corner's right side was numbered
  // from bottom to top, so the indices come back reversed: 36 at the top, then 35 and 34. Node 33
  // at the foot belongs to the bottom list.
  EXPECT_EQ(h.left, (Ids{36, 35, 34}));
}

TEST(RectSpiralMesh, CornerAndCapsOfThreeByTwoDivisions) {
  Structure s;
  auto* r = s.rectSpiral(0, 1, 0, 3, 1, 1, 20, 3, 2, 4);
  mesh::MeshRectSpiral m(r, false, true, false);
  // r = 10 nodes per contour; a corner has contours of 9, 9 and 10 nodes and
  // 2 far-wall nodes, and 3 bands of 8 panels plus 6 far-wall panels.
  EXPECT_EQ(m.numNodeOnCorner_[0], 30u);
  EXPECT_EQ(m.numPanelOnCorner_[0], 30u);
  // Each cap has 2 inner nodes, numbered row by row (x first): segment 0's
  // start cap numbers them right after its contours.
  std::uint64_t contours = 10 * (m.numStepOnSeg_[0] + 1);
  // The grid is indexed by width, then thickness, and 1 and 2 are the inner positions across the
  // width. The first constructor flag is false, so the width steps are equal, 3 / 3 = 1, which
  // puts these nodes at x = -0.5 and 0.5.
  EXPECT_EQ(m.startGrid_[1][1], contours);
  EXPECT_EQ(m.startGrid_[2][1], contours + 1);
  expectNear(m.nodeList[contours], V(0, 0.5, 0));    // x = -0.5 across, z = 0
  expectNear(m.nodeList[contours + 1], V(0, -0.5, 0));
  auto check = testutil::checkSurface(m);
  EXPECT_TRUE(testutil::isClosedInwardSurface(check, 0.0, 0.0));
}

// ---------------------------------------------------------------------------
// Every spiral is one closed surface

namespace {

// One spiral of the sweep: the turn counts, the divisions across, through and along the conductor,
// and how it is placed and stepped.
struct SpiralCase {
  std::int64_t full, half, extra, nw, nh, nl;
  bool leftTurn, rotated, nonUniform;
};

// An oblique frame: direction and normal perpendicular and of unit length.
void frame(bool rotated, bool leftTurn, V& direction, V& normal) {
  direction = V(1, 0, 0);
  // The path turns towards direction x normal, so reversing the normal gives (1, 0, 0) x (0, 0,
  // -1) = (0, 1, 0), a left turn.
  normal = V(0, 0, leftTurn ? -1 : 1);
  if (!rotated) return;
  V a(0.3, -1.0, 0.7);
  // The rotation formula below holds for an axis of unit length. Without this step the turned
  // vectors would lose their unit length and right angle, and the mesher's input check refuses
  // those.
  a.normalize();
  double c = std::cos(0.9), s = std::sin(0.9);
  // Rodrigues' rotation by 0.9 radians about a. The operator * between two vectors is the dot
  // product, so the last term is the part of p along the axis.
  auto turn = [&](V p) { return c * p + s * rezu::cross(a, p) + ((1 - c) * (a * p)) * a; };
  direction = turn(direction);
  normal = turn(normal);
}

// Volume and centre-line length from the path rule, independent of the mesher.
double centreLine(SpiralCase const& c, double w, double s, double l0) {
  std::int64_t n = c.extra + 4 * c.full + 2 * c.half;
  double length = 0.0;
  // The integer division i / 2 is what makes the pieces grow in pairs; it must be done before the
  // conversion to double.
  for (std::int64_t i = 0; i < n; ++i) length += l0 + static_cast<double>(i / 2) * (w + s);
  return length;
}

}  // namespace

TEST(RectSpiralMesh, EverySpiralIsOneClosedSurface) {
  const double w = 1.5, sp = 0.7, t = 0.8, l0 = 9.0;
  std::vector<SpiralCase> cases;
  // The number k of the combination picks the divisions, turn and frame by remainders, so they
  // vary without more nested loops. For k = 7 (full 0, half 1, extra 3): n = 5, nw = 2, nh = 3, nL
  // = 4, a left turn, rotated, non-uniform steps.
  int k = 0;
  for (std::int64_t full = 0; full <= 4; ++full)
    for (std::int64_t half = 0; half <= 1; ++half)
      for (std::int64_t extra = 0; extra <= 3; ++extra, ++k) {
        std::int64_t n = extra + 4 * full + 2 * half;
        // The combination without segments is refused by the input check. The increment of k is in
        // the loop header, so skipping it does not shift the later cases.
        if (n == 0) continue;
        // One division along the first length leaves a shortened segment
        // without a step, so it only fits a single segment.
        std::int64_t nl = n == 1 ? 1 + k % 6 : 2 + k % 5;
        cases.push_back({full, half, extra, 1 + k % 3, 1 + (k / 3) % 3, nl, k % 2 == 1,
                         (k / 2) % 2 == 1, k % 5 != 0});
      }
  cases.push_back({2, 1, 3, 3, 3, 6, true, true, true});
  cases.push_back({4, 0, 0, 2, 3, 3, false, true, false});

  for (SpiralCase const& c : cases) {
    std::string name = "full " + std::to_string(c.full) + " half " + std::to_string(c.half) +
                       " extra " + std::to_string(c.extra) + " nw " + std::to_string(c.nw) +
                       " nh " + std::to_string(c.nh) + " nL " + std::to_string(c.nl) +
                       (c.leftTurn ? " left" : " right") + (c.rotated ? " rotated" : "") +
                       (c.nonUniform ? "" : " uniform");
    V start(3.0, -2.0, 1.0), direction, normal;
    frame(c.rotated, c.leftTurn, direction, normal);
    Structure s;
    s.rectSpiral(c.full, c.half, c.extra, w, sp, t, l0, c.nw, c.nh, c.nl, 1e-6, start,
                 direction, normal);
    auto m = meshtest::generate(s, c.nonUniform);
    mesh::MeshCond const& cond = *m->meshCondList_[0];

    // Width times thickness times centre-line length is exact in spite of the corners: each takes
    // w / 2 from two segments and puts back a block w long. For two pieces of 9 that is 8.25 + 1.5
    // + 8.25 = 18.
    double volume = w * t * centreLine(c, w, sp, l0);
    EXPECT_TRUE(testutil::isClosedInwardSurface(testutil::checkSurface(cond), volume, 1e-9))
        << name;
    EXPECT_TRUE(testutil::isConsistentClosedMesh(*m)) << name;
    // Nodes at a joint have to be shared by index. Two nodes at the same place would give a
    // distance near 0 even where the surface looks right.
    EXPECT_GT(testutil::minNodeDistance(cond.nodeList), 1e-3) << name;
    EXPECT_TRUE(testutil::readsBackUnchanged(*m, s.list)) << name;

    // The contacts are the path's end faces, each nw x nh panels.
    auto const& seg = static_cast<mesh::MeshRectSpiral const&>(cond).lineSegList_.segments;
    // The last segment is not cut at its free end, so its end vertex is the end of the path, and
    // its unitY is the normal of the end face.
    V end = seg.back().endVertex, last = seg.back().unitY;
    int left = 0, right = 0;
    for (std::size_t j = 0; j < cond.panelList_.size(); ++j) {
      auto const& p = cond.panelList_[j];
      // A dot product of 0 with the path direction means that the node lies in the plane of the
      // end face, whatever the rotation of the frame.
      for (int n : p.nodeIndex) {
        if (p.type == mesh::LEFT_CONTACT) {
          EXPECT_NEAR((cond.nodeList[n] - start) * direction, 0.0, 1e-9) << name;
        }
        if (p.type == mesh::RIGHT_CONTACT) {
          EXPECT_NEAR((cond.nodeList[n] - end) * last, 0.0, 1e-9) << name;
        }
      }
      left += p.type == mesh::LEFT_CONTACT;
      right += p.type == mesh::RIGHT_CONTACT;
    }
    EXPECT_EQ(left, c.nw * c.nh) << name;
    EXPECT_EQ(right, c.nw * c.nh) << name;
  }
}

// ---------------------------------------------------------------------------
// Input checks and aspect ratio

TEST(RectSpiralMesh, DescriptionsThatCannotBeMeshedAreFatal) {
  using R = surf::RectSpiral;
  // Each case alters a valid spiral and names the start of the message expected for it. Some set
  // several fields so that just the intended check fails: the normal (0.6, 0, 0.8) is of unit
  // length, so what remains wrong is its dot product 0.6 with the direction.
  struct Case {
    const char* name;
    std::function<void(R&)> change;
    std::string text;
  } cases[] = {
      {"no segment", [](R& r) { r.numFullTurns = 0, r.numHalfTurns = 0, r.numExtraSegments = 0; },
       "the path has no segment: numExtraSegments + 4 numFullTurns + 2 numHalfTurns is 0"},
      {"negative turns", [](R& r) { r.numFullTurns = -1; },
       "numFullTurns is -1; it should be an integer from 0 to 2147483647"},
      {"zero direction", [](R& r) { r.direction = V(0, 0, 0); },
       "direction (0, 0, 0) has zero length"},
      {"zero normal", [](R& r) { r.normal = V(0, 0, 0); }, "normal (0, 0, 0) has zero length"},
      {"direction not unit", [](R& r) { r.direction = V(2, 0, 0); },
       "direction (2, 0, 0) is not of unit length"},
      {"not perpendicular", [](R& r) { r.normal = V(0.6, 0, 0.8); },
       "direction (1, 0, 0) and normal (0.6, 0, 0.8) are not perpendicular (their dot product "
       "is 0.6)"},
      {"first length at the width", [](R& r) { r.firstLength = 10; },
       "firstLength is 10; it should be larger than the width (10): every corner takes half the "
       "width from both segments it joins"},
      {"two segments, first length at half the width",
       [](R& r) { r.numFullTurns = 0, r.numHalfTurns = 1, r.firstLength = 5; },
       "firstLength is 5; it should be larger than half the width (5)"},
      {"one segment, first length 0",
       [](R& r) { r.numFullTurns = 0, r.numExtraSegments = 1, r.firstLength = 0; },
       "firstLength is 0; it should be positive\n"},
      {"zero width", [](R& r) { r.width = 0; }, "width is 0; it should be positive"},
      {"negative thickness", [](R& r) { r.thickness = -2; },
       "thickness is -2; it should be positive"},
      {"zero spacing", [](R& r) { r.spacing = 0; }, "spacing is 0; it should be positive"},
      {"no step on segment 1", [](R& r) { r.nFirstLength = 1; },
       "nFirstLength is 1, which gives segment 0 (length 45) no step along its length: "
       "nFirstLength * length / firstLength should be at least 1"},
      {"too many divisions", [](R& r) { r.nwinc = 100000, r.nhinc = 100000; },
       "the mesh would have more than 2147483647 nodes or panels"},
  };
  for (auto const& c : cases) {
    Structure s;
    // The box comes first in the list and conductors are numbered from 0, so the message must name
    // the spiral as conductor 1.
    s.box(1, 1, 1, 1, 1, 1);
    // Eight segments, so there are middle ones, which lose half the width at both ends; a first
    // length of 10 would leave them 10 - 10 = 0. One division along 50 gives segment 0, 45 long,
    // 45 / 50 = 0.9 of a step, which rounds down to none.
    auto* r = s.rectSpiral(2, 0, 0, 10, 5, 2, 50, 2, 1, 5, 1.0, V(0, 0, 0), V(1, 0, 0),
                           V(0, 0, 1));
    c.change(*r);
    // The error ends the process with exit code 1, so the mesher runs in a child process whose
    // output and exit code are collected. Run directly, the first case would end the test program.
    auto out = testutil::runInChild([&] {
      mesh::Mesh m;
      m.generateMesh(s.list, true, true, false);
    });
    EXPECT_EQ(out.exitCode, 1) << c.name;
    EXPECT_NE(out.out.find("\t Error in mesh::generateMesh\n\t Illegal rectangular spiral "
                           "(conductor 1) in input file: " +
                           c.text),
              std::string::npos)
        << c.name << ": " << out.out;
    EXPECT_EQ(out.out.find("have been generated"), std::string::npos) << c.name;
  }
  // A run refuses this size earlier (mesh::checkMeshSize); the mesher itself
  // still refuses what it could not index.
  Structure s;
  // Segment 0 alone would have 2000000000 x 45 / 50 = 1.8e9 steps with 6 panels each, far above
  // the 2147483647 that an int index can hold.
  auto* r = s.rectSpiral(2, 0, 0, 10, 5, 2, 50, 2, 1, 2000000000);
  try {
    // Built directly, the mesher throws instead of ending the process, so no child is needed here.
    mesh::MeshRectSpiral m(r, true, true, false);
    ADD_FAILURE() << "a mesh of more than 2^31 panels was built";
  } catch (std::invalid_argument const& e) {
    EXPECT_NE(std::string(e.what()).find("the mesh would have more than 2147483647 nodes or panels"),
              std::string::npos) << e.what();
  }
}

TEST(RectSpiralMesh, AspectRatioOfTheSegments) {
  // Steps of about 5.4 along segments 2 wide in four divisions: the edge
  // steps (0.43) are too small, which only warns for quadrilaterals.
  {
    Structure s;
    s.rectSpiral(1, 0, 0, 2, 1, 2, 50, 4, 2, 10);
    auto out = testutil::runInChild([&] {
      mesh::Mesh m;
      m.generateMesh(s.list, true, true, true);
    });
    // Exit code 0 and the closing message together show that the mesh was finished after the
    // warning.
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_NE(out.out.find("\t Warning in MeshCond::checkAspectRatio\n"
                           "\t minimum step along width is too small\n"),
              std::string::npos)
        << out.out;
    EXPECT_NE(out.out.find("have been generated"), std::string::npos);
  }
  // A width of 20 in two steps of 10 against steps of 5 along the segments.
  {
    Structure s;
    // Segment 0 is 50 - 10 = 40 long, which gives 10 x 40 / 50 = 8 steps of 5. The width step of
    // 10 is twice that, and this direction of the ratio is fatal.
    s.rectSpiral(1, 0, 0, 20, 1, 2, 50, 2, 1, 10);
    auto out = testutil::runInChild([&] {
      mesh::Mesh m;
      m.generateMesh(s.list, true, true, true);
    });
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_NE(out.out.find("\t Error in MeshCond::checkAspectRatio\n"
                           "\t maximum step along width is too big\n"),
              std::string::npos)
        << out.out;
    // Without the check the same spiral meshes.
    auto m = meshtest::generate(s, true, true, false);
    EXPECT_TRUE(testutil::isConsistentClosedMesh(*m));
    EXPECT_DOUBLE_EQ(m->minStep(0), 2.0);  // the thickness step; no length step
  }
}

TEST(RectSpiralMesh, CountChecksReportOnStandardError) {
  Structure s;
  auto* r = s.rectSpiral(0, 1, 0, 1, 1, 0.5, 10, 2, 1, 4);
  // Each case changes one expected count after construction, so that the count found while meshing
  // disagrees with it. In the messages the first number is the one found and the second the
  // altered one.
  struct Case {
    const char* name;
    std::function<void(mesh::MeshRectSpiral&)> change;
    std::string text;
  } cases[] = {
      {"segment nodes", [](mesh::MeshRectSpiral& m) { m.numNodeOnSeg_[0] = 25; },
       " Error! rectSpiral: findNodeOnLineSegment() \n when meshing lineSeg 0\n"
       " # nodes doesn't match ! (24 , 25\n must be a bug!  ... exit \n"},
      {"segment panels", [](mesh::MeshRectSpiral& m) { m.numPanelOnSeg_[1] = 3; },
       " Error! rectSpiral: findPanelOnLineSegment() \n when meshing lineSeg 1\n"
       " # panels doesn't match ! (20 , 3\n must be a bug!  ... exit \n"},
      {"corner nodes", [](mesh::MeshRectSpiral& m) { m.numNodeOnCorner_[0] = 0; },
       " Error! rectSpiral: findNodeOnCorner() \n when meshing corner 0\n"
       " # nodes doesn't match ! (12 , 0\n must be a bug!  ... exit \n"},
      {"corner panels", [](mesh::MeshRectSpiral& m) { m.numPanelOnCorner_[0] = 13; },
       " Error! rectSpiral: findPanelOnCorner() \n when meshing corner 0\n"
       " # panels doesn't match ! (12 , 13\n must be a bug!  ... exit \n"},
  };
  for (auto const& c : cases) {
    // A new mesher for each case keeps an altered count from reaching the next one. The
    // constructor has already filled the lists, so they are emptied before genMesh runs again.
    mesh::MeshRectSpiral m(r, true, true, false);
    c.change(m);
    m.nodeList.clear();
    m.panelList_.clear();
    auto out = testutil::runInChild([&] { m.genMesh(); });
    EXPECT_EQ(out.exitCode, 1) << c.name;
    // The whole text is compared, so a second message or a change in the odd spacing and
    // punctuation would fail.
    EXPECT_EQ(out.err, c.text) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Dumps and the filament file

TEST(RectSpiralFiles, PathSegmentAndCornerDumps) {
  Structure s;
  auto* r = s.rectSpiral(0, 1, 0, 1, 1, 0.5, 10, 1, 1, 4);
  mesh::MeshRectSpiral m(r, true, true, false);
  // Local Z of the first segment, (0, -1, 0) x (1, 0, 0), has the x
  // component (-1)(0) - (0)(0) = -0, and the dumps print it so.
  std::string dir = testutil::makeTempDir("ombrix-dumps");
  // The dumps go to fixed file names in the current directory, so the child runs in a new
  // temporary one and leaves the test program's own directory alone.
  auto out = testutil::runInChildIn(dir, [&] {
    m.wirePath_.prnInfo();
    m.lineSegList_.prnInfo();
    m.cornerList_.prnInfo();
  });
  ASSERT_EQ(out.exitCode, 0);
  EXPECT_EQ(testutil::readFile(dir + "/wirepath.dat"),
            " <-------   wire path info  --------> \n\n"
            " width of wire path --> 1\n\n"
            " thickness of wire path --> 0.5\n\n"
            " # of vtx along wire path --> 3\n\n"
            "(0, 0, 0)\n(10, 0, 0)\n(10, -10, 0)\n"
            " # of segments --> 2\n\n"
            " (0)th segment\n length --> 10\n unix Y --> (1, 0, 0)\n unix X --> (0, -1, 0)\n"
            " (1)th segment\n length --> 10\n unix Y --> (0, -1, 0)\n unix X --> (-1, 0, 0)\n"
            "\n\n");
  std::string seg = testutil::readFile(dir + "/seginfo.dat");
  // Searching backwards from position 0 can match just at the start of the string, so this is a
  // prefix test that reaches the heading of the second segment. The next check compares the last
  // 30 characters, the end of that segment.
  EXPECT_EQ(seg.rfind(" <-----  line segment info  -----> \n\n line 0 : \n index => 0\n"
                      " start vertex index => 0\n end vertex index => 1\n"
                      " start vertex  => }(0, 0, 0)}\n end vertex => }(9.5, 0, 0)}\n"
                      " local unit X => {(0, -1, 0)}\n local unit Y => {(1, 0, 0)}\n"
                      " local unit Z => {(-0, 0, 1)}\n"
                      " x1 = -0.5 ;  x2 = 0.5 ; \n y1 = 0 ;  y2 = 9.5 ; \n"
                      " z1 = -0.25 ;  z2 = 0.25 ; \n line 1 : \n",
                      0),
            0u)
      << seg;
  EXPECT_EQ(seg.substr(seg.size() - 30), " z1 = -0.25 ;  z2 = 0.25 ; \n\n\n");
  std::string cor = testutil::readFile(dir + "/cornerinfo.dat");
  EXPECT_EQ(cor,
            " <-----   corner info  -----> \n\n line 0 : \n index => 0\n"
            " left segment index => 0\n back segment index => 1\n"
            " left seg centroid  => }(9.5, 0, 0)}\n back seg centroid => }(10, -0.5, 0)}\n"
            " local unit X => {(0, -1, 0)}\n local unit Y => {(1, 0, 0)}\n"
            " local unit Z => {(-0, 0, 1)}\n"
            " x1 = -0.5 ;  x2 = 0.5 ; \n y1 = 0 ;  y2 = 1 ; \n z1 = -0.25 ;  z2 = 0.25 ; \n"
            "\n\n");
}

TEST(RectSpiralFiles, FilamentInputOfTheSevenPointPath) {
  Structure s;
  // Nodes go on the full path, not on the shortened segments. Two divisions per 10 give steps of 5
  // on the first two pieces; the third has 2 x 12 / 10 = 2.4, rounded down to 2 steps of 6, hence
  // x = 10, 4, -2. That makes 1 + 2 + 2 + 2 = 7 nodes and 6 elements.
  auto* r = s.rectSpiral(0, 0, 3, 1, 1, 0.5, 10, 2, 1, 2, 1e-6);
  mesh::MeshRectSpiral m(r, true, true, false);
  std::string dir = testutil::makeTempDir("ombrix-qk");
  auto out = testutil::runInChildIn(dir, [&] { m.genQKOutput(); });
  ASSERT_EQ(out.exitCode, 0) << out.out << out.err;
  EXPECT_EQ(testutil::readFile(dir + "/qk.inp"),
            "* A rectangular spiral\n"
            ".units um\n"
            ".default nwinc=2 nhinc=1 sigma=58\n"
            ".freq fmin=1e0 fmax=1e10 ndec=1\n"
            "N1 x=0  y=0  z=0\n"
            "N2 x=5  y=0  z=0\n"
            "N3 x=10  y=0  z=0\n"
            "N4 x=10  y=-5  z=0\n"
            "N5 x=10  y=-10  z=0\n"
            "N6 x=4  y=-10  z=0\n"
            "N7 x=-2  y=-10  z=0\n"
            "E1 N1 N2 w=1 h=0.5\n"
            "E2 N2 N3 w=1 h=0.5\n"
            "E3 N3 N4 w=1 h=0.5\n"
            "E4 N4 N5 w=1 h=0.5\n"
            "E5 N5 N6 w=1 h=0.5\n"
            "E6 N6 N7 w=1 h=0.5\n"
            ".external N1 N7\n"
            ".end\n");
}

// nFirstLength nodes per firstLength along every path piece, also where the
// ratio is whole in decimals but not in binary: 7 x 115 / 7 came out
// 114.99999999999999, and the piece lost a node.
TEST(RectSpiralFiles, FilamentNodesOnWholeRatios) {
  // Five full turns make 20 pieces, and the last two are 7 + 12 x 9 = 115 long. The ratio 7 x 115
  // / 7 should count as 115 divisions although floating point may put it just below, where
  // rounding down would give 114.
  Structure s;
  auto* r = s.rectSpiral(5, 0, 0, 5, 7, 1, 7, 1, 1, 7);
  mesh::MeshRectSpiral m(r, true, true, false);
  std::string dir = testutil::makeTempDir("ombrix-qk");
  auto out = testutil::runInChildIn(dir, [&] { m.genQKOutput(); });
  ASSERT_EQ(out.exitCode, 0) << out.out;
  std::string const qk = testutil::readFile(dir + "/qk.inp");
  std::size_t nodes = 0;
  // A node line is the kind that starts with N, so a line break followed by N finds one each time;
  // elements start with E, and the names in the .external line follow a space.
  for (std::size_t at = qk.find("\nN"); at != std::string::npos; at = qk.find("\nN", at + 1))
    ++nodes;
  // Pieces of 7 + 12 (i / 2), one node per length unit, and the end.
  std::size_t expected = 1;
  // The sum is 2 (7 + 19 + ... + 115) = 1220, and the start node makes it 1221. Inner vertices are
  // counted once, as the end of one piece and the start of the next.
  for (std::size_t i = 0; i < 20; ++i) expected += 7 + 12 * (i / 2);
  EXPECT_EQ(nodes, expected);
}

TEST(RectSpiralFiles, FilamentUnitsOnePieceAndFailures) {
  struct Case {
    double unit;
    const char* word;
  } units[] = {{1e-6, "um"}, {1e-3, "mm"}, {1e-9, "nm"}, {1.0, "m"}};
  // Coordinates are written as given in the description, so the same 10 appears for each unit and
  // just the .units word changes.
  for (auto const& u : units) {
    Structure s;
    auto* r = s.rectSpiral(0, 0, 1, 1, 1, 0.5, 10, 1, 1, 1, u.unit);
    mesh::MeshRectSpiral m(r, true, true, false);
    std::string dir = testutil::makeTempDir("ombrix-qk");
    auto out = testutil::runInChildIn(dir, [&] { m.genQKOutput(); });
    ASSERT_EQ(out.exitCode, 0) << u.word;
    std::string qk = testutil::readFile(dir + "/qk.inp");
    EXPECT_NE(qk.find(std::string(".units ") + u.word + "\n"), std::string::npos) << qk;
    // One piece, one division: its start and its end.
    EXPECT_NE(qk.find("N1 x=0  y=0  z=0\nN2 x=10  y=0  z=0\nE1 N1 N2 w=1 h=0.5\n"
                      ".external N1 N2\n.end\n"),
              std::string::npos)
        << qk;
  }

  Structure s;
  // A unit of 2e-6 has no word in the file format, so the writer must stop. The existing file must
  // survive, which requires the unit to be looked up before qk.inp is opened, since opening it for
  // writing would empty it.
  auto* r = s.rectSpiral(0, 0, 1, 1, 1, 0.5, 10, 1, 1, 1, 2e-6);
  mesh::MeshRectSpiral odd(r, true, true, false);
  std::string dir = testutil::makeTempDir("ombrix-qk");
  testutil::writeFile(dir + "/qk.inp", "kept\n");
  auto out = testutil::runInChildIn(dir, [&] { odd.genQKOutput(); });
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_EQ(out.err, " unusal unit !");
  EXPECT_EQ(testutil::readFile(dir + "/qk.inp"), "kept\n");

  // A file that cannot be opened is fatal, not lost.
  r->unit = 1e-6;
  mesh::MeshRectSpiral m(r, true, true, false);
  std::string blocked = testutil::makeTempDir("ombrix-qk");
  // A directory with the name of the output file makes the open fail whatever rights the user has;
  // permission bits alone would not stop a superuser.
  ASSERT_EQ(mkdir((blocked + "/qk.inp").c_str(), 0755), 0);
  out = testutil::runInChildIn(blocked, [&] { m.genQKOutput(); });
  EXPECT_EQ(out.exitCode, 1);
  // This message goes to standard output, while the one for the unknown unit above goes to
  // standard error.
  EXPECT_EQ(out.out,
            "\n\t Error in mesh::MeshRectSpiral::genQKOutput()\n"
            "\t Can not open the file qk.inp for writing\n\t Exit ... \n");
}
