/*
 * Turns the description of a rectangular spiral into a quadrilateral surface mesh by walking a
 * path of straight segments joined by corner blocks, and can also write that path as filament
 * input. The constructor checks and counts, builds the path, sizes the lists and then creates
 * nodes and panels, in that order, because each stage reads what the one before stored. Pieces are
 * linked through startContourMap_: each leaves there the node ring of its open end, which the next
 * takes as its contour 0, so neighbours share nodes. Each piece's yield is compared with its
 * forecast, and a mismatch ends the run.
 */
#include "mesh/meshRectSpiral.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "driver/rectSpiral.h"
#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "mesh/meshSize.h"

namespace mesh {

namespace {

using V = rezu::vector3D<double>;

// direction and normal are unit vectors from the reader; rounding only.
constexpr double kUnitTolerance = 1e-9;
// Between direction and normal kPerpendicularTolerance lets the first
// segment leave the plane by 1e-6 of its length.
using surf::kPerpendicularTolerance;

template <class T>
std::string text(T const& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// The exception type matters: countMesh catches std::invalid_argument and turns it into a false
// return, while the constructor lets it pass to its caller.
[[noreturn]] void reject(std::string const& what) { throw std::invalid_argument(what); }

// The limit is INT_MAX because node indices in Panel and the totals numNode_ and numPanel_ are
// plain ints.
[[noreturn]] void tooLarge() {
  reject("the mesh would have more than " + text(INT_MAX) +
         " nodes or panels; use fewer turns or divisions");
}

void checkCountField(const char* name, std::int64_t value, std::int64_t least) {
  if (value < least || value > INT_MAX)
    reject(std::string(name) + " is " + text(value) + "; it should be an integer from " +
           text(least) + " to " + text(INT_MAX));
}

void checkPositive(const char* name, double value) {
  // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
  // refused too; infinity needs the second test.
  if (!(value > 0.0) || !std::isfinite(value))
    reject(std::string(name) + " is " + text(value) + "; it should be positive");
}

void checkUnitVector(const char* name, V const& v) {
  double length = v.length();
  if (length == 0.0) reject(std::string(name) + " " + text(v) + " has zero length");
  if (!(std::fabs(length - 1.0) <= kUnitTolerance))
    reject(std::string(name) + " " + text(v) + " is not of unit length");
}

}  // namespace

// Throws std::invalid_argument when the description is refused. The pointer is kept, not the
// description, so the RectSpiral must outlive this object: genQKOutput reads it again after
// construction.
MeshRectSpiral::MeshRectSpiral(surf::RectSpiral const* rectSpiral, bool nonUniform,
                               bool quadOnly, bool checkAspectRatio) {
  nonUniform_ = nonUniform;
  quadOnly_ = quadOnly;
  doCheckAspectRatio_ = checkAspectRatio;
  rectSpiral_ = rectSpiral;
  // Every check, and the bound on what can be indexed, before anything of
  // the path's or the mesh's size is allocated.
  MeshSize size = countChecked(*rectSpiral_, INT_MAX);
  if (std::max(size.numNode, size.numPanel) > static_cast<std::uint64_t>(INT_MAX)) tooLarge();
  setup();
  initMesh();
  genMesh();
  assert(nodeList.size() == static_cast<std::size_t>(numNode_));
  assert(panelList_.size() == static_cast<std::size_t>(numPanel_));
}

// Everything the path and the mesh rules take for granted. The total size is
// bounded here, from one step per segment, so that no list is allocated for
// a mesh that could not be indexed.
void MeshRectSpiral::checkDescription(surf::RectSpiral const& r) {
  checkCountField("numFullTurns", r.numFullTurns, 0);
  checkCountField("numHalfTurns", r.numHalfTurns, 0);
  checkCountField("numExtraSegments", r.numExtraSegments, 0);
  // Added up in double because the three counts may each reach INT_MAX, and four times that no
  // longer fits an int. One full turn, one half turn and one extra segment give 1 + 4 + 2 = 7
  // segments.
  double n = static_cast<double>(r.numExtraSegments) + 4.0 * static_cast<double>(r.numFullTurns) +
             2.0 * static_cast<double>(r.numHalfTurns);
  if (n == 0.0)
    reject("the path has no segment: numExtraSegments + 4 numFullTurns + 2 numHalfTurns is 0");
  checkCountField("nwinc", r.nwinc, 1);
  checkCountField("nhinc", r.nhinc, 1);
  checkCountField("nFirstLength", r.nFirstLength, 1);
  checkPositive("width", r.width);
  checkPositive("spacing", r.spacing);
  checkPositive("thickness", r.thickness);
  if (!std::isfinite(r.firstLength))
    reject("firstLength is " + text(r.firstLength) + "; it should be finite");
  for (std::size_t k = 0; k < 3; ++k)
    if (!std::isfinite(r.startPoint[k]))
      reject("startPoint " + text(r.startPoint) + " is not finite");
  checkUnitVector("direction", r.direction);
  checkUnitVector("normal", r.normal);
  double cosine = r.direction * r.normal;
  if (!(std::fabs(cosine) <= kPerpendicularTolerance))
    reject("direction " + text(r.direction) + " and normal " + text(r.normal) +
           " are not perpendicular (their dot product is " + text(cosine) + ")");

  // Every joint takes w/2 from both segments it joins; the second segment is
  // the shortest one with two joints.
  double shortest = r.firstLength, bound = 0.0;
  const char* rule = "positive";
  if (n == 2.0) {
    shortest -= 0.5 * r.width;
    bound = 0.5 * r.width;
    rule = "larger than half the width";
  } else if (n > 2.0) {
    shortest -= r.width;
    bound = r.width;
    rule = "larger than the width";
  }
  if (!(shortest > 0.0))
    reject("firstLength is " + text(r.firstLength) + "; it should be " + rule +
           (bound > 0.0 ? " (" + text(bound) +
                              "): every corner takes half the width from both segments it joins"
                        : std::string()));

  // At least one ring of panels per segment, plus nwinc rings' worth per corner. The products are
  // formed in double so that they cannot wrap around before the comparison. Passing here also
  // keeps ring within INT_MAX, which the 64-bit products in countChecked rely on.
  double ring = 2.0 * static_cast<double>(r.nwinc + r.nhinc);
  double leastPanels = n * ring + (n - 1.0) * static_cast<double>(r.nwinc) * ring;
  if (leastPanels > INT_MAX) tooLarge();
}

namespace {

// Relies on checkDescription having refused negative counts, which these casts would turn into
// huge values.
std::uint64_t numPathSegment(surf::RectSpiral const& r) {
  return static_cast<std::uint64_t>(r.numExtraSegments) +
         4 * static_cast<std::uint64_t>(r.numFullTurns) +
         2 * static_cast<std::uint64_t>(r.numHalfTurns);
}

// Length of path piece i: every second piece is longer by w + s, so that
// neighbouring turns' centre lines lie w + s apart.
double pieceLength(surf::RectSpiral const& r, std::uint64_t i) {
  // The integer division makes pieces grow in pairs: with firstLength 100, width 10 and spacing 5
  // the lengths are 100, 100, 115, 115, 130.
  return r.firstLength + static_cast<double>(i / 2) * (r.width + r.spacing);
}

// A ratio this little below a whole number counts as that number: lengths
// whose ratio is exact in decimals (10 x 55 / 50) are not in binary.
constexpr double kStepCountTolerance = 1e-9;

// Steps along segment i of length `length`: nFirstLength per firstLength.
double stepsOnSegment(surf::RectSpiral const& r, double length) {
  // The reference is the full firstLength, while the length passed in may already be shortened by
  // corners. With nFirstLength 10 and firstLength 50, a length of 54 gives 10.8 and so 10 steps.
  // The result stays a double because it may be too large for an integer type; callers bound it
  // before converting.
  double ratio = static_cast<double>(r.nFirstLength) * length / r.firstLength;
  return std::floor(ratio * (1.0 + kStepCountTolerance));
}

// fn(i, steps of segment i) in path order until fn returns false; a segment
// without a step is refused (its contour 0 would sit at 0 * infinity).
template <class Fn>
void forEachSegmentSteps(surf::RectSpiral const& r, Fn fn) {
  const std::uint64_t n = numPathSegment(r);
  for (std::uint64_t i = 0; i < n; ++i) {
    double const length = segmentLength(pieceLength(r, i), r.width, i, n);
    double const steps = stepsOnSegment(r, length);
    // A coarse division can fail here although the lengths are valid: with nFirstLength 1 and
    // firstLength 50, a segment of length 45 gives a ratio of 0.9 and no step.
    if (!(steps >= 1.0))
      reject("nFirstLength is " + text(r.nFirstLength) + ", which gives segment " + text(i) +
             " (length " + text(length) +
             ") no step along its length: nFirstLength * length / firstLength should be at "
             "least 1");
    if (!fn(i, steps)) return;
  }
}

}  // namespace

// Forecasts the mesh size without allocating any list, throwing if the description is refused. It
// starts with contour 0 of the first segment and both end caps, then adds each segment's rings and
// the corner after it. One segment of 10 steps with nwinc 3 and nhinc 2 has ring 10: 10 + 4 + 100
// = 114 nodes and 12 + 100 = 112 panels.
MeshSize MeshRectSpiral::countChecked(surf::RectSpiral const& r, std::uint64_t stopAbove) {
  checkDescription(r);
  const std::uint64_t n = numPathSegment(r);
  const std::uint64_t nw = static_cast<std::uint64_t>(r.nwinc);
  const std::uint64_t nh = static_cast<std::uint64_t>(r.nhinc);
  const std::uint64_t ring = 2 * (nw + nh), corner = nw * ring, cap = nw * nh;
  MeshSize s;
  s.numNode = ring + 2 * (nw - 1) * (nh - 1);
  s.numPanel = 2 * cap;
  forEachSegmentSteps(r, [&](std::uint64_t i, double steps) {
    // Converting a double beyond the range of uint64_t is undefined, so very large step counts
    // become the overflow mark instead of being cast.
    std::uint64_t piece = steps < 1e18 ? surf::mulCount(ring, static_cast<std::uint64_t>(steps))
                                       : surf::kCountOverflow;
    if (i + 1 < n) piece = surf::addCount(piece, corner);
    s.numNode = surf::addCount(s.numNode, piece);
    s.numPanel = surf::addCount(s.numPanel, piece);
    // Stops the walk as soon as the running total passes stopAbove, which spares a path with very
    // many segments. After the last segment the total is complete, so it is not marked as a lower
    // bound even if it exceeds the limit.
    s.isLowerBound = i + 1 < n && std::max(s.numNode, s.numPanel) > stopAbove;
    return !s.isLowerBound;
  });
  // Every panel but the two end caps' is non-contact.
  s.numNonContactPanel = s.numPanel == surf::kCountOverflow ? s.numPanel : s.numPanel - 2 * cap;
  return s;
}

// True means only that the description is acceptable: the size may still exceed the limit, and is
// then possibly just a lower bound. On false, size keeps its former value, because the exception
// leaves before the assignment.
bool MeshRectSpiral::countMesh(surf::RectSpiral const* rectSpiral, MeshSize& size) {
  try {
    size = countChecked(*rectSpiral, surf::kMaxMeshPanels);
  } catch (std::invalid_argument const&) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Path, segments and corners

void MeshRectSpiral::setup() {
  setupWirePath();
  setupLineSegmentList();
  setupCornerList();
}

// Lays the centre line: n pieces between n + 1 vertices, at full length, before corners are cut
// out. Crossing with the normal makes each new Y the previous X, a quarter turn. For Y = (0,1,0)
// and normal (0,0,1), X is (1,0,0); the next piece runs along (1,0,0) with X = (0,-1,0).
void MeshRectSpiral::setupWirePath() {
  surf::RectSpiral const& r = *rectSpiral_;
  const std::uint64_t n = numPathSegment(r);
  WirePath& p = wirePath_;
  p.width = r.width;
  p.thickness = r.thickness;
  p.vertex.assign(n + 1, V());
  p.unitX.assign(n, V());
  p.unitY.assign(n, V());
  p.length.assign(n, 0.0);
  p.vertex[0] = r.startPoint;
  p.unitY[0] = r.direction;
  p.unitX[0] = rezu::cross(p.unitY[0], r.normal);
  p.length[0] = pieceLength(r, 0);
  // The cross products are not normalised.
  for (std::uint64_t i = 1; i <= n; ++i) {
    p.vertex[i] = p.vertex[i - 1] + p.length[i - 1] * p.unitY[i - 1];
    // The last pass only places the end vertex; there is no piece n, so the direction and length
    // lists have no entry for it.
    if (i == n) break;
    p.length[i] = pieceLength(r, i);
    p.unitY[i] = rezu::cross(p.unitY[i - 1], r.normal);
    p.unitX[i] = rezu::cross(p.unitY[i], r.normal);
  }
}

void MeshRectSpiral::setupLineSegmentList() {
  lineSegList_.setup(rectSpiral_->width, rectSpiral_->thickness, wirePath_);
}

void MeshRectSpiral::setupCornerList() {
  cornerList_.setup(rectSpiral_->width, rectSpiral_->thickness, lineSegList_);
}

V MeshRectSpiral::local2GlobalCoordSys(V const& origin, V const& X, V const& Y, V const& Z,
                                       double x, double y, double z) {
  return origin + x * X + y * Y + z * Z;
}

// ---------------------------------------------------------------------------
// Counts

void MeshRectSpiral::initMesh() {
  const std::uint64_t n = numSegment();
  for (auto* v : {&numStepOnSeg_, &numNodeOnSeg_, &numNodeOnCorner_, &numPanelOnSeg_,
                  &numPanelOnCorner_})
    v->assign(n, 0);

  for (std::uint64_t i = 0; i < n; ++i) {
    double steps = stepsOnSegment(*rectSpiral_, lineSegList_.segments[i].length);
    // The constructor's count has refused every other case.
    assert(steps >= 1.0 && steps <= INT_MAX);
    numStepOnSeg_[i] = static_cast<std::uint64_t>(static_cast<std::int32_t>(steps));
  }

  numNonContactPanel_ = 0;
  numNode_ = 0;
  numPanel_ = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    calcNumNodePanelOnEachLineSeg(i);
    if (i + 1 < n) calcNumNodePanelOnEachCorner(i);
  }
  nodeList.clear();
  nodeList.reserve(static_cast<std::size_t>(numNode_));
  panelList_.clear();
  panelList_.reserve(static_cast<std::size_t>(numPanel_));
}

void MeshRectSpiral::calcNumNodePanelOnEachLineSeg(unsigned long i) {
  const std::uint64_t nw = static_cast<std::uint64_t>(rectSpiral_->nwinc);
  const std::uint64_t nh = static_cast<std::uint64_t>(rectSpiral_->nhinc);
  const std::uint64_t ring = 2 * (nw + nh);
  const std::uint64_t capNodes = (nw - 1) * (nh - 1);
  const std::uint64_t capPanels = nw * nh;
  std::uint64_t nodes = ring * numStepOnSeg_[i], panels = ring * numStepOnSeg_[i];
  // The first segment creates its contour 0; the others take it over.
  if (i == 0) nodes += ring;
  // A path of a single segment carries both caps. Only the inner cap nodes are added, (nw - 1)(nh
  // - 1) each, because the border nodes already belong to a contour.
  const std::size_t caps = (i == 0 ? 1 : 0) + (i + 1 == numSegment() ? 1 : 0);
  nodes += caps * capNodes;
  panels += caps * capPanels;
  numNodeOnSeg_[i] = nodes;
  numPanelOnSeg_[i] = panels;
  numNode_ += static_cast<int>(nodes);
  numPanel_ += static_cast<int>(panels);
}

void MeshRectSpiral::calcNumNodePanelOnEachCorner(unsigned long i) {
  const std::uint64_t nw = static_cast<std::uint64_t>(rectSpiral_->nwinc);
  const std::uint64_t nh = static_cast<std::uint64_t>(rectSpiral_->nhinc);
  // The panels are nw bands of 2nw + nh around three sides plus nw * nh on the far wall, together
  // nw * 2(nw + nh). The nodes reach the same number: nw - 1 inner contours of 2nw + nh + 1, one
  // full contour of 2nw + 2nh and (nw - 1)(nh - 1) points inside the far wall. With nw = 2 and nh
  // = 1 both are 12.
  const std::uint64_t count = nw * 2 * (nw + nh);
  numNodeOnCorner_[i] = count;
  numPanelOnCorner_[i] = count;
  numNode_ += static_cast<int>(count);
  numPanel_ += static_cast<int>(count);
}

// ---------------------------------------------------------------------------
// Meshing

void MeshRectSpiral::genMesh() {
  nodeCounter_ = 0;
  findCrossSectionSteps();
  // Pieces must be meshed in path order, since each one needs the contour left by its predecessor.
  for (unsigned long i = 0; i < numSegment(); ++i) {
    meshLineSegment(i);
    if (i + 1 < numSegment()) meshCorner(i);
  }
}

// Steps across the width and the thickness are the same for every piece, and
// so are the steps across a corner (the width steps). Non-uniform positions
// are accumulated one step at a time, uniform ones computed directly.
void MeshRectSpiral::findCrossSectionSteps() {
  const int nw = static_cast<int>(rectSpiral_->nwinc);
  const int nh = static_cast<int>(rectSpiral_->nhinc);
  const double w = rectSpiral_->width, t = rectSpiral_->thickness;
  // Rising lists serve the bottom and right sides and falling lists the top and left, following
  // the walk around the section. cornerY_ is the distance from a corner's entry face. For uniform
  // steps with w = 10 and nw = 4, xRising_ is -5, -2.5, 0, 2.5, 5 and cornerY_ is 0, 2.5, 5, 7.5,
  // 10.
  xRising_.assign(nw + 1, 0.0);
  xFalling_.assign(nw + 1, 0.0);
  zRising_.assign(nh + 1, 0.0);
  zFalling_.assign(nh + 1, 0.0);
  cornerY_.assign(nw + 1, 0.0);
  xRising_[0] = -0.5 * w;
  xFalling_[0] = 0.5 * w;
  zRising_[0] = -0.5 * t;
  zFalling_[0] = 0.5 * t;
  if (nonUniform_) {
    findNonUniformStep(w, nw, widthStep_);
    findNonUniformStep(t, nh, thicknessStep_);
    for (int j = 1; j <= nw; ++j) {
      xRising_[j] = xRising_[j - 1] + widthStep_[j - 1];
      xFalling_[j] = xFalling_[j - 1] - widthStep_[j - 1];
      cornerY_[j] = cornerY_[j - 1] + widthStep_[j - 1];
    }
    for (int j = 1; j <= nh; ++j) {
      zRising_[j] = zRising_[j - 1] + thicknessStep_[j - 1];
      zFalling_[j] = zFalling_[j - 1] - thicknessStep_[j - 1];
    }
  } else {
    const double dx = w / nw, dz = t / nh;
    for (int j = 1; j <= nw; ++j) {
      xRising_[j] = -0.5 * w + j * dx;
      xFalling_[j] = 0.5 * w - j * dx;
      cornerY_[j] = j * dx;
    }
    for (int j = 1; j <= nh; ++j) {
      zRising_[j] = -0.5 * t + j * dz;
      zFalling_[j] = 0.5 * t - j * dz;
    }
  }
}

// Each side owns the corner node it starts from and not the one it ends on, which is the first
// node of the next side. The four lists thus hold 2(nw + nh) distinct nodes without repeating a
// corner.
void MeshRectSpiral::resizeContour(Map4OneContour& m) const {
  const std::size_t nw = static_cast<std::size_t>(rectSpiral_->nwinc);
  const std::size_t nh = static_cast<std::size_t>(rectSpiral_->nhinc);
  m.bottom.resize(nw);
  m.right.resize(nh);
  m.top.resize(nw);
  m.left.resize(nh);
}

void MeshRectSpiral::resizeContours(std::size_t count) {
  contourMap_.resize(count);
  for (auto& m : contourMap_) resizeContour(m);
}

void MeshRectSpiral::resizeGrid(Grid& grid) {
  grid.resize(static_cast<std::size_t>(rectSpiral_->nwinc) + 1);
  for (auto& row : grid) row.resize(static_cast<std::size_t>(rectSpiral_->nhinc) + 1);
}

void MeshRectSpiral::getMap4StartContour() { contourMap_[0] = startContourMap_; }

// The returned index equals the node's position in nodeList only while nodes are added through
// here, keeping the counter and the list in step.
std::uint64_t MeshRectSpiral::newNode(V const& position) {
  nodeList.push_back(position);
  return nodeCounter_++;
}

// Creates one ring of nodes at distance y along the piece, in the order bottom, right, top, left.
// Only the first numRight nodes of the right side are made; the remaining entries of m.right keep
// whatever they held and must not be read as nodes of this contour.
void MeshRectSpiral::placeContour(Map4OneContour& m, V const& O, V const& X, V const& Y,
                                  V const& Z, double y, std::size_t numRight) {
  const double hw = 0.5 * rectSpiral_->width, ht = 0.5 * rectSpiral_->thickness;
  for (std::size_t j = 0; j < m.bottom.size(); ++j)
    m.bottom[j] = newNode(local2GlobalCoordSys(O, X, Y, Z, xRising_[j], y, -ht));
  for (std::size_t j = 0; j < numRight; ++j)
    m.right[j] = newNode(local2GlobalCoordSys(O, X, Y, Z, hw, y, zRising_[j]));
  for (std::size_t j = 0; j < m.top.size(); ++j)
    m.top[j] = newNode(local2GlobalCoordSys(O, X, Y, Z, xFalling_[j], y, ht));
  for (std::size_t j = 0; j < m.left.size(); ++j)
    m.left[j] = newNode(local2GlobalCoordSys(O, X, Y, Z, -hw, y, zFalling_[j]));
}

// Border of the grid from contour m, inner points as new nodes at local y.
void MeshRectSpiral::fillGrid(Grid& g, Map4OneContour const& m, V const& O, V const& X,
                              V const& Y, V const& Z, double y) {
  const std::size_t nw = m.bottom.size(), nh = m.right.size();
  for (std::size_t j = 0; j < nw; ++j) g[j][0] = m.bottom[j];
  g[nw][0] = m.right[0];
  for (std::size_t c = 1; c < nh; ++c) g[nw][c] = m.right[c];
  g[0][nh] = m.left[0];
  for (std::size_t j = 1; j <= nw; ++j) g[j][nh] = m.top[nw - j];
  for (std::size_t c = 1; c < nh; ++c) g[0][c] = m.left[nh - c];
  for (std::size_t c = 1; c < nh; ++c)
    for (std::size_t j = 1; j < nw; ++j)
      g[j][c] = newNode(local2GlobalCoordSys(O, X, Y, Z, xRising_[j], y, zRising_[c]));
}

void MeshRectSpiral::addPanel(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                              std::uint64_t d, int type) {
  Panel p;
  p.nodeIndex = {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                 static_cast<int>(d)};
  p.type = type;
  p.shape = QUADRILATERAL;
  panelList_.push_back(std::move(p));
  // Buffer panels count as non-contact here; the two kinds of contact panel are left out.
  if (type == NON_CONTACT || type == BUFFER) ++numNonContactPanel_;
}

// Quadrilaterals [A(j), A(j+1), B(j+1), B(j)] around the ring, the sides in
// the order bottom, right, top, left; a corner's bands leave out the right
// side (the open face), whose first node still follows the last bottom one.
void MeshRectSpiral::addBand(Map4OneContour const& a, Map4OneContour const& b, bool withRight,
                             int type) {
  auto side = [&](std::vector<std::uint64_t> const& sa, std::vector<std::uint64_t> const& sb,
                  std::uint64_t nextA, std::uint64_t nextB) {
    for (std::size_t j = 0; j < sa.size(); ++j) {
      // The last panel of a side closes on the first node of the following side, because a side
      // does not store its own end corner.
      bool last = j + 1 == sa.size();
      addPanel(sa[j], last ? nextA : sa[j + 1], last ? nextB : sb[j + 1], sb[j], type);
    }
  };
  side(a.bottom, b.bottom, a.right[0], b.right[0]);
  if (withRight) side(a.right, b.right, a.top[0], b.top[0]);
  side(a.top, b.top, a.left[0], b.left[0]);
  side(a.left, b.left, a.bottom[0], b.bottom[0]);
}

void MeshRectSpiral::checkCount(const char* function, const char* piece, unsigned long i,
                                const char* what, std::uint64_t created,
                                std::uint64_t expected) const {
  if (created == expected) return;
  std::cerr << " Error! rectSpiral: " << function << " " << std::endl
            << " when meshing " << piece << " " << i << std::endl
            << " # " << what << " doesn't match ! (" << created << " , " << expected
            << std::endl
            << " must be a bug!  ... exit " << std::endl;
  std::exit(1);
}

void MeshRectSpiral::meshLineSegment(unsigned long i) {
  // Must come before getMap4StartContour, which writes into element 0. A segment of n steps has n
  // + 1 contours.
  resizeContours(numStepOnSeg_[i] + 1);
  if (i == 0) resizeGrid(startGrid_);
  if (i + 1 == numSegment()) resizeGrid(endGrid_);
  if (i > 0) getMap4StartContour();
  findNodeOnLineSegment(i);
  findPanelOnLineSegment(i);
}

void MeshRectSpiral::findNodeOnLineSegment(unsigned long i) {
  LineSegment const& s = lineSegList_.segments[i];
  const std::uint64_t steps = numStepOnSeg_[i];
  const double dy = s.length / static_cast<double>(steps);
  if (nonUniform_ && doCheckAspectRatio_) checkAspectRatio(widthStep_, thicknessStep_, dy);

  const std::uint64_t before = nodeCounter_;
  const std::size_t nh = static_cast<std::size_t>(rectSpiral_->nhinc);
  // For later segments contour 0 already consists of nodes made by the preceding corner; creating
  // it again would leave the pieces unconnected and break the expected count.
  for (std::uint64_t k = i == 0 ? 0 : 1; k <= steps; ++k)
    placeContour(contourMap_[k], s.startVertex, s.unitX, s.unitY, s.unitZ,
                 static_cast<double>(k) * dy, nh);
  if (i + 1 == numSegment())
    fillGrid(endGrid_, contourMap_[steps], s.startVertex, s.unitX, s.unitY, s.unitZ, s.length);
  if (i == 0) fillGrid(startGrid_, contourMap_[0], s.startVertex, s.unitX, s.unitY, s.unitZ, 0.0);
  checkCount("findNodeOnLineSegment()", "lineSeg", i, "nodes", nodeCounter_ - before,
             numNodeOnSeg_[i]);
  // Hands the end ring to the corner that follows. After the last segment nothing takes it over.
  if (i + 1 < numSegment()) startContourMap_ = contourMap_[steps];
}

void MeshRectSpiral::findPanelOnLineSegment(unsigned long i) {
  const std::uint64_t steps = numStepOnSeg_[i];
  const bool first = i == 0, last = i + 1 == numSegment();
  const std::size_t before = panelList_.size();
  for (std::uint64_t k = 0; k < steps; ++k) {
    // The two bands next to each contact become buffer panels: with 10 steps on a single segment
    // these are k = 0, 1, 8 and 9. Writing k + 2 >= steps instead of k >= steps - 2 avoids
    // unsigned wrap-around when there is just one step. Bands of a corner are not marked, even
    // when the end segment has fewer than two steps.
    bool buffer = (first && k <= 1) || (last && k + 2 >= steps);
    addBand(contourMap_[k], contourMap_[k + 1], true, buffer ? BUFFER : NON_CONTACT);
  }
  const std::size_t nw = static_cast<std::size_t>(rectSpiral_->nwinc);
  const std::size_t nh = static_cast<std::size_t>(rectSpiral_->nhinc);
  if (first) {
    Grid const& g = startGrid_;
    // Starts from the upper edge of each cell, whereas the end cap below starts from the lower
    // one. The two caps face opposite ways, so the reversed order keeps the winding consistent:
    // with Z = X x Y, the right-hand normals of both caps, like those of the bands, point into the
    // conductor.
    for (std::size_t c = 1; c <= nh; ++c)
      for (std::size_t j = 0; j < nw; ++j)
        addPanel(g[j][c], g[j + 1][c], g[j + 1][c - 1], g[j][c - 1], LEFT_CONTACT);
  }
  if (last) {
    Grid const& g = endGrid_;
    for (std::size_t c = 1; c <= nh; ++c)
      for (std::size_t j = 0; j < nw; ++j)
        addPanel(g[j][c - 1], g[j + 1][c - 1], g[j + 1][c], g[j][c], RIGHT_CONTACT);
  }
  checkCount("findPanelOnLineSegment()", "lineSeg", i, "panels", panelList_.size() - before,
             numPanelOnSeg_[i]);
}

void MeshRectSpiral::meshCorner(unsigned long i) {
  resizeContours(static_cast<std::size_t>(rectSpiral_->nwinc) + 1);
  // endGrid_ serves as the far wall of the corner here; the last segment refills it for its own
  // end cap.
  resizeGrid(endGrid_);
  getMap4StartContour();
  findNodeOnCorner(i);
  findPanelOnCorner(i);
}

void MeshRectSpiral::findNodeOnCorner(unsigned long i) {
  Corner const& k = cornerList_.corners[i];
  const std::size_t nw = static_cast<std::size_t>(rectSpiral_->nwinc);
  const std::size_t nh = static_cast<std::size_t>(rectSpiral_->nhinc);
  const std::uint64_t before = nodeCounter_;
  // Inner contours stop at the foot of the open face x = +w/2; the last one
  // runs down the edge where the far wall meets it.
  for (std::size_t c = 1; c <= nw; ++c)
    placeContour(contourMap_[c], k.leftSegCentroid, k.unitX, k.unitY, k.unitZ, cornerY_[c],
                 c < nw ? 1 : nh);
  fillGrid(endGrid_, contourMap_[nw], k.leftSegCentroid, k.unitX, k.unitY, k.unitZ, k.y2);
  checkCount("findNodeOnCorner()", "corner", i, "nodes", nodeCounter_ - before,
             numNodeOnCorner_[i]);

  // The next segment's frame is X' = -Y, Y' = X, Z' = Z with its origin on
  // the open face, where a corner point (w/2, y, z) has x' = w/2 - y: the
  // symmetric steps put the nodes already on that face exactly where the
  // segment's own contour 0 would be.
  std::vector<Map4OneContour> const& C = contourMap_;
  Map4OneContour& h = startContourMap_;
  resizeContour(h);
  // Collects the rim of the open face in the next segment's order. Its bottom runs from y = w back
  // towards 0, its right side is the entry contour's right side, its top runs from y = 0 onwards,
  // and its left side descends the far wall's edge. With nw = 2, the bottom takes C[2].right[0]
  // and then C[1].right[0].
  for (std::size_t m = 0; m < nw; ++m) h.bottom[m] = C[nw - m].right[0];
  for (std::size_t m = 0; m < nh; ++m) h.right[m] = C[0].right[m];
  for (std::size_t m = 0; m < nw; ++m) h.top[m] = C[m].top[0];
  h.left[0] = C[nw].top[0];
  for (std::size_t m = 1; m < nh; ++m) h.left[m] = C[nw].right[nh - m];
}

void MeshRectSpiral::findPanelOnCorner(unsigned long i) {
  const std::size_t nw = static_cast<std::size_t>(rectSpiral_->nwinc);
  const std::size_t nh = static_cast<std::size_t>(rectSpiral_->nhinc);
  const std::size_t before = panelList_.size();
  // The entry face and the open face at x = +w/2 get no panels, since they lie inside the
  // conductor where the neighbouring segments join. The bands cover the other three sides and the
  // grid below closes the far wall.
  for (std::size_t c = 0; c < nw; ++c)
    addBand(contourMap_[c], contourMap_[c + 1], false, NON_CONTACT);
  Grid const& g = endGrid_;
  for (std::size_t c = 1; c <= nh; ++c)
    for (std::size_t j = 0; j < nw; ++j)
      addPanel(g[j][c - 1], g[j + 1][c - 1], g[j + 1][c], g[j][c], NON_CONTACT);
  checkCount("findPanelOnCorner()", "corner", i, "panels", panelList_.size() - before,
             numPanelOnCorner_[i]);
}

// ---------------------------------------------------------------------------
// Filament input of the QK inductance program

void MeshRectSpiral::genQKOutput() const {
  surf::RectSpiral const& r = *rectSpiral_;
  const char* unit = nullptr;
  // The unit is matched by exact comparison, so a value that is merely close to one of the four is
  // refused.
  if (r.unit == 1e-6)
    unit = "um";
  else if (r.unit == 1e-3)
    unit = "mm";
  else if (r.unit == 1e-9)
    unit = "nm";
  else if (r.unit == 1.0)
    unit = "m";
  // Decided before the file is opened, so an existing file is not emptied.
  if (unit == nullptr) {
    std::cerr << " unusal unit !";
    std::exit(1);
  }

  const char* where = "mesh::MeshRectSpiral::genQKOutput()";
  std::ofstream out("qk.inp", std::ios::out | std::ios::trunc);
  if (!out.is_open()) surf::errorMessage(where, "Can not open the file qk.inp for writing");

  out << "* A rectangular spiral" << '\n';
  out << ".units " << unit << '\n';
  // The conductivity is scaled from per metre to per chosen unit of length: 5.8e7 with unit 1e-6
  // is written as 58.
  out << ".default" << " nwinc=" << r.nwinc << " nhinc=" << r.nhinc
      << " sigma=" << r.unit * r.conductivity << '\n';
  out << ".freq fmin=1e0 fmax=1e10 ndec=1" << '\n';

  // Filament nodes along the full path pieces, nL per first length.
  WirePath const& p = wirePath_;
  std::uint64_t k = 0;
  auto writeNode = [&](V const& v) {
    out << "N" << ++k << " " << "x=" << v.x << "  " << "y=" << v.y << "  " << "z=" << v.z
        << '\n';
  };
  for (std::size_t i = 0; i < p.length.size(); ++i) {
    // Steps are counted on the full piece, not on the segment shortened by its corners, so they
    // can differ from the mesh's. A piece is never shorter than firstLength, which gives at least
    // nFirstLength steps.
    std::uint64_t m = static_cast<std::uint64_t>(stepsOnSegment(r, p.length[i]));
    // The piece's end vertex is left out because the next piece writes it as its first node; the
    // end of the path is written once after the loop.
    for (std::uint64_t q = 0; q < m; ++q)
      writeNode(p.vertex[i] +
                (static_cast<double>(q) * (p.length[i] / static_cast<double>(m))) * p.unitY[i]);
  }
  writeNode(p.vertex.back());
  // By now k is the number of nodes written, so k - 1 elements join consecutive nodes and the
  // external port spans the whole path.
  for (std::uint64_t e = 1; e < k; ++e)
    out << "E" << e << " " << "N" << e << " " << "N" << e + 1 << " " << "w=" << r.width << " "
        << "h=" << r.thickness << '\n';
  out << ".external" << " " << "N1 " << "N" << k << '\n';
  out << ".end" << '\n';
  // Closing before the test flushes the buffer, so a write that fails only then is noticed as
  // well.
  out.close();
  if (out.fail()) surf::errorMessage(where, "Can not write the file qk.inp");
}

}  // namespace mesh
