// The uniform 3-D grid of one accelerated operator: nx x ny x nz points
// (powers of two) with one step h on every axis, origin (x0, y0, z0) and
// grid point (i, j, k) at (x0 + i h, y0 + j h, z0 + k h). The step is the
// smallest that fits the panels' domain box with a margin of b steps,
// b = max(projection order, interpolation order) - 0.5, on every side:
//
//   h = max over the axes of (max - min) / (n - 2b - 1).
//
// checkGridSize judges the size (acceptable, too coarse, too fine) from
// the panels mapped to it; doubleNumPoint refines the axis of the largest
// step. Point (i, j, k) has the padded index (i * 2ny + j) * 2nz + k.
#ifndef OMBRIX_INC_GRID_H
#define OMBRIX_INC_GRID_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "inc/gridIndex.h"

namespace rezu {

class GridElement;
class Stencil;

class Grid {
 public:
  enum SizeStatus { SIZE_ACCEPTABLE = 0, SIZE_TOO_COARSE = 1, SIZE_TOO_FINE = 2 };

  // More panels than this on one grid point make the grid too coarse.
  static constexpr std::size_t maxElementPerGridPoint = 110;
  // Points per axis at construction: the default grid.
  static constexpr std::size_t kInitialNumPoint = 4;

  Grid();
  // Both grid elements must hold their size statistics and domain boxes.
  Grid(GridElement* source, GridElement* evaluation, Stencil* projection, Stencil* interpolation,
       Stencil* direct, double stepThreshold);

  void setupGridSize();
  // SizeStatus of the current size; both grid elements must be mapped to it.
  int checkGridSize();
  // The two "too fine" tests of checkGridSize alone. They only tighten as
  // the step shrinks, so once they hold no finer grid can be acceptable.
  bool isTooFine() const;
  // More than maxElementPerGridPoint panels on one grid point.
  bool isCrowded() const;
  // The step is too large for the stencils to represent the panels.
  bool isTooCoarseForAccuracy() const;
  // Neither too coarse nor too fine for an accurate operator: every test of
  // checkGridSize but the crowding and volume ones, which only weigh cost.
  bool isAccurate() const;
  // From the next setupGridSize on, the step is at least the smallest that
  // is not too fine: the grid then reaches beyond the panels. Where sizes
  // fitted to the domain jump from crowded to too fine, this gives a grid
  // in between.
  void raiseStepToFineLimit();
  double minStep() const { return minStep_; }
  void doubleNumPoint();
  // Points the grid at other grid elements and stencils (an owner's copy
  // points it at its own).
  void rebind(GridElement* source, GridElement* evaluation, Stencil* projection,
              Stencil* interpolation, Stencil* direct);

  // Inverse of the padded index.
  GridIndex transfer1DIndexTo3D(std::uint64_t n) const;
  std::uint64_t paddedIndex(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
    return (i * 2 * ny_ + j) * 2 * nz_ + k;
  }
  // nx * 2ny * 2nz: the length of the padded FFT grid data.
  std::uint64_t paddedSize() const { return nx_ * 2 * ny_ * 2 * nz_; }
  std::uint64_t numGridPoint() const { return nx_ * ny_ * nz_; }

  double distance(int i1, int j1, int k1, int i2, int j2, int k2) const;

  // The grid search keeps the best step, least step and sizes and restores
  // them.
  void saveStepAndSize();
  void restoreStepAndSize();
  double savedStep() const { return savedStep_; }
  std::size_t savedNx() const { return savedNx_; }
  std::size_t savedNy() const { return savedNy_; }
  std::size_t savedNz() const { return savedNz_; }

  std::size_t nx() const { return nx_; }
  std::size_t ny() const { return ny_; }
  std::size_t nz() const { return nz_; }
  double dx() const { return dx_; }
  double dy() const { return dy_; }
  double dz() const { return dz_; }
  double h() const { return h_; }
  double x0() const { return x0_; }
  double y0() const { return y0_; }
  double z0() const { return z0_; }
  double x1() const { return x1_; }
  double y1() const { return y1_; }
  double z1() const { return z1_; }
  std::vector<double> const& x() const { return x_; }
  std::vector<double> const& y() const { return y_; }
  std::vector<double> const& z() const { return z_; }
  double margin() const { return margin_; }
  int doublingAxis() const { return doublingAxis_; }
  double averageElementSize() const { return avgSize_; }
  double minElementSize() const { return minSize_; }
  double maxElementSize() const { return maxSize_; }
  double currentVolume() const { return currentVolume_; }
  double previousVolume() const { return previousVolume_; }

 private:
  GridElement* source_;
  GridElement* evaluation_;
  Stencil* projection_;
  Stencil* interpolation_;
  Stencil* direct_;
  double stepThreshold_;
  std::size_t nx_, ny_, nz_;
  double dx_, dy_, dz_;
  double h_;
  double savedStep_;
  double minStep_, savedMinStep_;
  double x0_, x1_, y0_, y1_, z0_, z1_;
  std::vector<double> x_, y_, z_;
  double xmin_, xmax_, ymin_, ymax_, zmin_, zmax_;
  double margin_;
  std::size_t savedNx_, savedNy_, savedNz_;
  double avgSize_, minSize_, maxSize_;
  int doublingAxis_;
  double previousVolume_, currentVolume_;
};

}  // namespace rezu

#endif
