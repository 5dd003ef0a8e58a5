// One list of panels bound to the grid of an accelerated operator: its
// domain box and size statistics (a panel's size is its diameter, twice
// its bounding-sphere radius), the nearest grid point of every panel, and,
// against a second list ("other", possibly the same), the near neighbours
// of every panel:
//
//   regular:   panels of other mapped to the grid points of the direct
//              stencil around the panel's grid point;
//   irregular: panels f of other outside that stencil but close to panel e,
//              |c_e - c_f| < 3 r_e + r_f (found from e's grid point) or
//              |c_e - c_f| < 3 r_f + r_e (found from f's), where the other
//              panel's grid point lies within 4R + sqrt(dx^2 + dy^2 + dz^2)
//              of the searching grid point, R the largest radius there.
//
// Panel numbers and padded grid indices are 64-bit.
#ifndef OMBRIX_INC_GRIDELEMENT_H
#define OMBRIX_INC_GRIDELEMENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "inc/element.h"
#include "inc/grid.h"
#include "inc/stencil.h"

namespace rezu {

class GridElement {
 public:
  using PanelList = std::vector<std::size_t>;

  GridElement();
  // The panels must outlive this object.
  explicit GridElement(std::vector<element>* panels);

  void findScopeOfElementDomain();
  void ElementSizeStatistics();
  void mapElementToGridPoint(Grid const& grid);
  std::size_t maxNumElementMappedToOneGrid() const;

  // Irregular lists on both grid elements, then the regular lists of this one.
  void setupElementNeighbor(GridElement& other, Grid const& grid, Stencil const& direct);
  // Irregular lists as above; the regular pairs are only counted.
  void countNumNeighbor(GridElement& other, Grid const& grid, Stencil const& direct);
  void setupIrregularNeighbor(GridElement& other, Grid const& grid, Stencil const& direct);
  // Bytes: panel and grid-point lists, with the neighbour lists if asked.
  std::size_t memoryUsage(bool withNeighbours);
  // Bytes of the lists that memoryUsage leaves out, on a grid of paddedSize
  // points with numEntries neighbour-list entries: the lists' headers and
  // the upper halves of their eight-byte entries.
  std::uint64_t unweighedBytes(std::uint64_t paddedSize, std::uint64_t numEntries) const;
  // Entries of the regular and irregular lists as built.
  std::uint64_t numNeighborEntry() const;

  // Appends other's panels on the stencil's grid points around (x, y, z).
  void findNeighborToOneGridPoint(int x, int y, int z, Stencil const& stencil, Grid const& grid,
                                  GridElement const& other, PanelList& out) const;
  // The padded indices of the grid points near (x, y, z) (padded index
  // index) outside the stencil that hold panels of candidates; out is
  // cleared first.
  void findNearbyNonStencilGridPoint(std::uint64_t index, int x, int y, int z, Grid const& grid,
                                     Stencil const& stencil, GridElement const& candidates,
                                     std::vector<std::uint64_t>& out) const;
  void findIrregularNeighbour(Grid const& grid, Stencil const& stencil, GridElement& other);
  void removeDuplicateIrregularNeighbor();
  void setupRegularNeighbor(GridElement const& other, Grid const& grid, Stencil const& stencil);
  std::size_t countNumRegularNeighbor(GridElement const& other, Grid const& grid,
                                      Stencil const& stencil) const;
  double findMaxBoundingSphereRadius(std::uint64_t index) const;
  // |c1 - c2| < (x + 1) r1 + r2.
  bool AreClose(element const& e1, element const& e2, double x) const;

  // Diagnostics that no path of the program calls.
  void countNumIrregularNeighbor();
  std::size_t countNumRegularNeighborToOneGridPoint(int x, int y, int z, Stencil const& stencil,
                                                    Grid const& grid,
                                                    GridElement const& other) const;
  void countMinMaxNumNeighbor();
  void neighborReport() const {}
  void dumpIrregularNeighborInfo() const;  // "irregularInfo.dat"
  void dumpRegularNeighborInfo() const;    // "regularInfo.dat"

  // Calls f(i, j, k, padded index, panels) for every grid point that holds
  // panels of this grid element, i outermost, k innermost.
  template <class F>
  void forEachOccupiedGridPoint(Grid const& grid, F f) const;

  std::vector<element> const& panels() const { return *panels_; }
  std::vector<element> const* panelListPointer() const { return panels_; }
  std::size_t numPanel() const { return panels_ ? panels_->size() : 0; }
  std::vector<PanelList> const& irregularNeighbor() const { return irregular_; }
  std::vector<PanelList> const& regularNeighbor() const { return regular_; }
  PanelList const& irregularNeighbor(std::size_t panel) const { return irregular_[panel]; }
  PanelList const& regularNeighbor(std::size_t panel) const { return regular_[panel]; }
  // Panels mapped to the grid point with this padded index, increasing.
  PanelList const& panelsAtGridPoint(std::uint64_t index) const {
    return panelsPerGridPoint_[index];
  }
  std::uint64_t gridPointOfPanel(std::size_t panel) const { return gridPointOfPanel_[panel]; }
  std::vector<std::uint64_t> const& gridPointOfPanel() const { return gridPointOfPanel_; }

  double xmin() const { return xmin_; }
  double xmax() const { return xmax_; }
  double ymin() const { return ymin_; }
  double ymax() const { return ymax_; }
  double zmin() const { return zmin_; }
  double zmax() const { return zmax_; }
  double averageSize() const { return avgSize_; }
  double maxSize() const { return maxSize_; }
  double minSize() const { return minSize_; }
  std::size_t totalNumNeighbor() const { return numNeighbor_; }
  std::size_t numIrregularNeighbor() const { return numIrregular_; }
  std::size_t numRegularNeighbor() const { return numRegular_; }
  std::size_t maxNumNeighbor() const { return maxNumNeighbor_; }
  std::size_t minNumNeighbor() const { return minNumNeighbor_; }

 private:
  void dumpNeighborInfo(std::vector<PanelList> const& lists, char const* fileName,
                        char const* where) const;

  std::vector<element>* panels_;
  std::vector<PanelList> irregular_;
  std::vector<PanelList> regular_;
  std::vector<PanelList> panelsPerGridPoint_;
  std::vector<std::uint64_t> gridPointOfPanel_;
  double xmin_, xmax_, ymin_, ymax_, zmin_, zmax_;
  double avgSize_, maxSize_, minSize_;
  std::size_t numNeighbor_, numIrregular_, numRegular_;
  std::size_t maxNumNeighbor_, minNumNeighbor_;
};

// True when the two refer to different panel lists.
inline bool operator!=(GridElement const& a, GridElement const& b) {
  return a.panelListPointer() != b.panelListPointer();
}

template <class F>
void GridElement::forEachOccupiedGridPoint(Grid const& grid, F f) const {
  for (std::uint64_t i = 0; i < grid.nx(); ++i)
    for (std::uint64_t j = 0; j < grid.ny(); ++j)
      for (std::uint64_t k = 0; k < grid.nz(); ++k) {
        std::uint64_t const n = grid.paddedIndex(i, j, k);
        PanelList const& here = panelsPerGridPoint_[n];
        if (!here.empty())
          f(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k), n, here);
      }
}

}  // namespace rezu

#endif
