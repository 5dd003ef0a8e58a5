/*
 * Sorts surface panels onto the points of a regular grid and finds which panels lie near each
 * other. Mapping both objects to the same grid comes first, because the neighbour searches read
 * the per-point panel lists it leaves. Regular neighbours are the panels at grid points covered by
 * a stencil; irregular ones lie outside the stencil but are close compared with their size, so
 * with one stencil no pair is in both lists. Entries are indices into the panel vectors, so those
 * vectors must keep their order and size once mapped. Counting can stand in for storing the
 * regular lists when only totals are needed.
 */
#include "inc/gridElement.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <fstream>

#include "inc/utils.h"

namespace rezu {

namespace {
// The irregular test |c_e - c_f| < (x + 1) r_e + r_f uses x = 2.
const double kIrregularCloseness = 2.0;
// The irregular search window reaches this many largest radii beyond one
// grid diagonal.
const double kWindowRadii = 4.0;

std::size_t totalLength(std::vector<GridElement::PanelList> const& lists) {
  std::size_t n = 0;
  for (auto const& l : lists) n += l.size();
  return n;
}
}  // namespace

GridElement::GridElement()
    : panels_(nullptr),
      xmin_(0.0),
      xmax_(0.0),
      ymin_(0.0),
      ymax_(0.0),
      zmin_(0.0),
      zmax_(0.0),
      avgSize_(0.0),
      maxSize_(0.0),
      minSize_(0.0),
      numNeighbor_(0),
      numIrregular_(0),
      numRegular_(0),
      maxNumNeighbor_(0),
      minNumNeighbor_(0) {}

// Delegates to the default constructor so that all counts start at zero, then fills in the extents
// and sizes. Only the pointer is kept: the panel vector must outlive this object.
GridElement::GridElement(std::vector<element>* panels) : GridElement() {
  panels_ = panels;
  findScopeOfElementDomain();
  ElementSizeStatistics();
}

// Bounds the panels by their bounding spheres, not just their centroids. A centroid at x = 1 with
// radius 0.2 widens the range to 0.8 .. 1.2. The reversed starting limits let the first panel set
// both ends.
void GridElement::findScopeOfElementDomain() {
  xmin_ = ymin_ = zmin_ = DBL_MAX;
  xmax_ = ymax_ = zmax_ = -DBL_MAX;
  for (element const& e : *panels_) {
    vector3D<double> const& c = e.centroid();
    double const r = e.boundingSphereRadius();
    xmin_ = std::min(xmin_, c.x - r);
    ymin_ = std::min(ymin_, c.y - r);
    zmin_ = std::min(zmin_, c.z - r);
    xmax_ = std::max(xmax_, c.x + r);
    ymax_ = std::max(ymax_, c.y + r);
    zmax_ = std::max(zmax_, c.z + r);
  }
}

// Sizes are sphere diameters: radii 1, 2 and 3 give a minimum of 2, a maximum of 6 and an average
// of 4.
void GridElement::ElementSizeStatistics() {
  // The statistics of an empty list are undefined; no operator has one.
  assert(!panels_->empty());
  double largest = 0.0, smallest = DBL_MAX, sum = 0.0;
  for (element const& e : *panels_) {
    double const r = e.boundingSphereRadius();
    largest = std::max(largest, r);
    smallest = std::min(smallest, r);
    sum += r;
  }
  maxSize_ = 2.0 * largest;
  minSize_ = 2.0 * smallest;
  avgSize_ = 2.0 * (sum / static_cast<double>(panels_->size()));
}

void GridElement::mapElementToGridPoint(Grid const& grid) {
  std::size_t const n = panels_->size();
  gridPointOfPanel_.resize(n);
  // Swapping with a fresh vector drops lists from an earlier grid; otherwise the appends below
  // would mix two mappings.
  std::vector<PanelList>(grid.paddedSize()).swap(panelsPerGridPoint_);
  // Within the grid t is in range; a domain too wide for doubles (an
  // infinite or undefined quotient) maps to the grid's edge.
  auto nearest = [](double c, double origin, double step, std::size_t size) {
    // Rounds to the nearest point: with origin 0 and step 0.5, c = 0.8 gives floor(1.6 + 0.5) = 2,
    // the point at 1.0.
    double const t = std::floor((c - origin) / step + 0.5);
    // The negated test also catches an undefined quotient, for which each ordinary comparison is
    // false.
    if (!(t > 0.0)) return std::uint64_t(0);
    return static_cast<std::uint64_t>(std::min(t, static_cast<double>(size - 1)));
  };
  for (std::size_t i = 0; i < n; ++i) {
    vector3D<double> const& c = (*panels_)[i].centroid();
    std::uint64_t const g = grid.paddedIndex(nearest(c.x, grid.x0(), grid.dx(), grid.nx()),
                                             nearest(c.y, grid.y0(), grid.dy(), grid.ny()),
                                             nearest(c.z, grid.z0(), grid.dz(), grid.nz()));
    gridPointOfPanel_[i] = g;
    // Panels are visited in rising order, so each grid point's list is sorted by panel index.
    panelsPerGridPoint_[g].push_back(i);
  }
}

std::size_t GridElement::maxNumElementMappedToOneGrid() const {
  std::size_t m = 0;
  for (auto const& l : panelsPerGridPoint_) m = std::max(m, l.size());
  return m;
}

// Appends to out without clearing it; a caller that reuses the vector has to empty it first.
void GridElement::findNeighborToOneGridPoint(int x, int y, int z, Stencil const& stencil,
                                             Grid const& grid, GridElement const& other,
                                             PanelList& out) const {
  stencil.forEachGridPointAround(
      x, y, z, grid,
      [&](int i, int j, int k) {
        PanelList const& there = other.panelsAtGridPoint(
            grid.paddedIndex(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j),
                             static_cast<std::uint64_t>(k)));
        out.insert(out.end(), there.begin(), there.end());
      },
      "Stencil::findGlobalIndexOfStencilPoint()");
}

// Collects the occupied grid points outside the stencil that could hold an irregular neighbour of
// a panel at this grid point. Loops over a box of grid points cut off at the grid's edges, then
// keeps those within a sphere of radius r.
void GridElement::findNearbyNonStencilGridPoint(std::uint64_t index, int x, int y, int z,
                                                Grid const& grid, Stencil const& stencil,
                                                GridElement const& candidates,
                                                std::vector<std::uint64_t>& out) const {
  out.clear();
  // Two panels that pass the closeness test have centroids less than 3 r_e + r_f apart, which is
  // at most 4 r_e when e is the larger. Each centroid inside the grid lies within half a diagonal
  // of its grid point, so the two roundings add at most one full diagonal.
  double const r = kWindowRadii * findMaxBoundingSphereRadius(index) +
                   std::sqrt(grid.dx() * grid.dx() + grid.dy() * grid.dy() + grid.dz() * grid.dz());
  // Half widths, clamped to the grid so that a huge panel cannot overflow them.
  auto halfWidth = [r](double step, std::size_t size) {
    return static_cast<int>(std::min(std::ceil(r / step), static_cast<double>(size)));
  };
  int const tx = halfWidth(grid.dx(), grid.nx()), ty = halfWidth(grid.dy(), grid.ny()),
            tz = halfWidth(grid.dz(), grid.nz());
  int const nx = static_cast<int>(grid.nx()), ny = static_cast<int>(grid.ny()),
            nz = static_cast<int>(grid.nz());
  for (int i = std::max(0, x - tx); i <= std::min(x + tx, nx - 1); ++i)
    for (int j = std::max(0, y - ty); j <= std::min(y + ty, ny - 1); ++j)
      for (int k = std::max(0, z - tz); k <= std::min(z + tz, nz - 1); ++k) {
        std::uint64_t const n =
            grid.paddedIndex(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j),
                             static_cast<std::uint64_t>(k));
        if (candidates.panelsAtGridPoint(n).empty()) continue;
        // Pairs inside the stencil are regular neighbours already; keeping them here would list
        // them twice.
        if (stencil.isInsideStencil(x - i, y - j, z - k)) continue;
        if (r > grid.distance(i, j, k, x, y, z)) out.push_back(n);
      }
}

// Tests the panels at each occupied grid point against those of other in the search window, and
// records every hit on both sides. The window is sized by this object's panels, so a pair is sure
// to be found only from its larger panel. With radii r_e = 1 and r_f = 2 the search from e reaches
// 4 plus a diagonal, while the pair may be up to 5 apart; from f it reaches 8 plus a diagonal.
void GridElement::findIrregularNeighbour(Grid const& grid, Stencil const& stencil,
                                         GridElement& other) {
  // Two objects on one panel list would each miss half of the relation.
  assert(other != *this || &other == this);
  // Allocates only when no lists exist yet: on the second pass of setupIrregularNeighbor() they
  // hold the first pass's hits, which must survive.
  if (irregular_.empty()) irregular_.assign(numPanel(), PanelList());
  if (other != *this && other.irregular_.empty())
    other.irregular_.assign(other.numPanel(), PanelList());
  std::vector<std::uint64_t> near;
  std::vector<element> const& mine = *panels_;
  std::vector<element> const& theirs = *other.panels_;
  forEachOccupiedGridPoint(grid, [&](int i, int j, int k, std::uint64_t n, PanelList const& here) {
    findNearbyNonStencilGridPoint(n, i, j, k, grid, stencil, other, near);
    for (std::uint64_t m : near)
      for (std::size_t f : other.panelsAtGridPoint(m))
        for (std::size_t e : here)
          if (AreClose(mine[e], theirs[f], kIrregularCloseness)) {
            // The closeness test is not symmetric in e and f, so a hit from either side is written
            // to both lists to keep the relation symmetric.
            irregular_[e].push_back(f);
            other.irregular_[f].push_back(e);
          }
  });
}

// A pair that is found from both of its panels is stored twice in each list. unique() only drops
// adjacent repeats, hence the sort.
void GridElement::removeDuplicateIrregularNeighbor() {
  for (PanelList& l : irregular_) {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
  }
}

// Rebuilds the irregular lists of both objects. For two different panel lists the search runs once
// from each side, so that the larger panel of every pair gets its turn; for one list a single pass
// already visits both panels.
void GridElement::setupIrregularNeighbor(GridElement& other, Grid const& grid,
                                         Stencil const& direct) {
  bool const differ = other != *this;
  // Both sets of lists are emptied before the first pass, since that pass appends to both.
  // Clearing other's lists later would lose hits.
  std::vector<PanelList>().swap(irregular_);
  if (differ) std::vector<PanelList>().swap(other.irregular_);
  findIrregularNeighbour(grid, direct, other);
  if (differ) other.findIrregularNeighbour(grid, direct, *this);
  removeDuplicateIrregularNeighbor();
  if (differ) other.removeDuplicateIrregularNeighbor();
}

// Gives each panel the list of other's panels at the stencil points around its grid point. Panels
// at the same grid point share one neighbourhood, so it is gathered once and copied to each.
void GridElement::setupRegularNeighbor(GridElement const& other, Grid const& grid,
                                       Stencil const& stencil) {
  std::vector<PanelList>(numPanel()).swap(regular_);
  PanelList near;
  forEachOccupiedGridPoint(grid, [&](int i, int j, int k, std::uint64_t, PanelList const& here) {
    near.clear();
    findNeighborToOneGridPoint(i, j, k, stencil, grid, other, near);
    for (std::size_t e : here) regular_[e] = near;
  });
}

// Counts the pairs that setupRegularNeighbor() would store, without building lists: 3 panels at a
// point whose stencil covers 20 panels add 3 * 20 = 60.
std::size_t GridElement::countNumRegularNeighbor(GridElement const& other, Grid const& grid,
                                                 Stencil const& stencil) const {
  std::size_t count = 0;
  forEachOccupiedGridPoint(grid, [&](int i, int j, int k, std::uint64_t, PanelList const& here) {
    count += here.size() * countNumRegularNeighborToOneGridPoint(i, j, k, stencil, grid, other);
  });
  return count;
}

// Stores the irregular lists but only counts the regular ones, so a candidate grid can be costed
// without the memory of its regular lists.
void GridElement::countNumNeighbor(GridElement& other, Grid const& grid, Stencil const& direct) {
  setupIrregularNeighbor(other, grid, direct);
  countNumIrregularNeighbor();
  numRegular_ = countNumRegularNeighbor(other, grid, direct);
  numNeighbor_ = numRegular_ + numIrregular_;
}

void GridElement::setupElementNeighbor(GridElement& other, Grid const& grid,
                                       Stencil const& direct) {
  setupIrregularNeighbor(other, grid, direct);
  setupRegularNeighbor(other, grid, direct);
}

// Until countNumNeighbor() has set a non-zero total, the estimate covers only the irregular lists,
// which are recounted here from their present contents.
std::size_t GridElement::memoryUsage(bool withNeighbours) {
  // Four bytes an entry: the grid search's trade-off between sparse and FFT
  // memory is weighed with these costs, whatever width the lists use.
  constexpr std::size_t kEntryBytes = 4;
  std::size_t bytes = kEntryBytes * (numPanel() + gridPointOfPanel_.size());
  if (!withNeighbours) return bytes;
  if (numNeighbor_ == 0) {
    countNumIrregularNeighbor();
    return bytes + kEntryBytes * numIrregular_;
  }
  return bytes + kEntryBytes * numNeighbor_;
}

// Adds what memoryUsage() leaves out: the list headers, and the other four bytes of each
// eight-byte entry. With 8 grid points, 10 panels and 100 entries that is 28 headers plus 4 * 110
// = 440 bytes.
std::uint64_t GridElement::unweighedBytes(std::uint64_t paddedSize,
                                          std::uint64_t numEntries) const {
  std::uint64_t const n = numPanel();
  // Per grid point one list; per panel a regular and an irregular list.
  std::uint64_t const headers = sizeof(PanelList) * (paddedSize + 2 * n);
  return headers + (sizeof(std::uint64_t) - 4) * (numEntries + n);
}

std::uint64_t GridElement::numNeighborEntry() const {
  std::uint64_t n = 0;
  for (PanelList const& l : regular_) n += l.size();
  for (PanelList const& l : irregular_) n += l.size();
  return n;
}

// Returns zero for a grid point without panels, which leaves a search window of one grid diagonal.
double GridElement::findMaxBoundingSphereRadius(std::uint64_t index) const {
  double r = 0.0;
  for (std::size_t e : panelsPerGridPoint_[index])
    r = std::max(r, (*panels_)[e].boundingSphereRadius());
  return r;
}

// With x = 2 and both radii 1, panels count as close when their centroids are less than 3 + 1 = 4
// apart. Swapping e1 and e2 changes the limit when the radii differ.
bool GridElement::AreClose(element const& e1, element const& e2, double x) const {
  return (e1.centroid() - e2.centroid()).length() <
         (x + 1.0) * e1.boundingSphereRadius() + e2.boundingSphereRadius();
}

void GridElement::countNumIrregularNeighbor() { numIrregular_ = totalLength(irregular_); }

// Walks the same stencil points as findNeighborToOneGridPoint() but sums list lengths, so the two
// have to change together.
std::size_t GridElement::countNumRegularNeighborToOneGridPoint(int x, int y, int z,
                                                               Stencil const& stencil,
                                                               Grid const& grid,
                                                               GridElement const& other) const {
  std::size_t count = 0;
  stencil.forEachGridPointAround(
      x, y, z, grid,
      [&](int i, int j, int k) {
        count += other
                     .panelsAtGridPoint(grid.paddedIndex(static_cast<std::uint64_t>(i),
                                                         static_cast<std::uint64_t>(j),
                                                         static_cast<std::uint64_t>(k)))
                     .size();
      },
      "Stencil::findGlobalIndexOfStencilPoint()");
  return count;
}

void GridElement::countMinMaxNumNeighbor() {
  maxNumNeighbor_ = 0;
  minNumNeighbor_ = numPanel();
  for (std::size_t i = 0; i < numPanel(); ++i) {
    // A list that has not been set up counts as zero neighbours, so the result covers whichever of
    // the two relations is present.
    std::size_t const n = (i < regular_.size() ? regular_[i].size() : 0) +
                          (i < irregular_.size() ? irregular_[i].size() : 0);
    maxNumNeighbor_ = std::max(maxNumNeighbor_, n);
    minNumNeighbor_ = std::min(minNumNeighbor_, n);
  }
}

// Writes one line per panel, such as "0 : 3 7 ". A file that cannot be opened brings a warning and
// an early return, since the dump is not needed for the computation itself.
void GridElement::dumpNeighborInfo(std::vector<PanelList> const& lists, char const* fileName,
                                   char const* where) const {
  std::ofstream os(fileName);
  if (!os) {
    warningMessage(where, "cannot open the neighbour file for writing");
    return;
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    os << i << " : ";
    for (std::size_t n : lists[i]) os << n << " ";
    os << "\n";
  }
  os << "\n";
}

void GridElement::dumpIrregularNeighborInfo() const {
  dumpNeighborInfo(irregular_, "irregularInfo.dat", "gridElement : dumpIrregularNeighborInfo");
}

void GridElement::dumpRegularNeighborInfo() const {
  dumpNeighborInfo(regular_, "regularInfo.dat", "gridElement : dumpRegularNeighborInfo");
}

}  // namespace rezu
