// Grid-to-grid kernel tables of the precorrection. For a source panel on
// grid point g and an evaluation panel on g + d (d a direct-stencil offset),
// the grid part of their interaction couples projection point g + p_m with
// interpolation point g + d + s_j through
//
//   K(h |p_m - (d + s_j)|),   K(0) = 0.
//
// G2GUnion tabulates this once for every union point U = d + s (rows, the
// distinct points in sorted order) and projection point p_m (columns);
// rowMap(i, j) is the row of d_i + s_j. computeG2GMatrix gives the table
// G[j][m] = K(h |(source + p_m) - (evaluation + s_j)|) for one pair of grid
// points at any offset.
#ifndef OMBRIX_INC_G2GPOINT_H
#define OMBRIX_INC_G2GPOINT_H

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <vector>

#include "inc/gridIndex.h"
#include "inc/stencil.h"
#include "inc/tntMatrix.h"

namespace rezu {

// One candidate point d_i + s_j of the union; compared by its grid index.
struct G2GPoint {
  GridIndex index;
  int directIndex = 0;
  int interpIndex = 0;
};

inline bool operator<(G2GPoint const& a, G2GPoint const& b) { return a.index < b.index; }
inline bool operator==(G2GPoint const& a, G2GPoint const& b) { return a.index == b.index; }
inline bool operator!=(G2GPoint const& a, G2GPoint const& b) { return !(a == b); }
// Writes "{(x,y,z), direct, interp}".
std::ostream& operator<<(std::ostream& os, G2GPoint const& p);

namespace detail {
// K(h |a|) for an integer offset a; each component is scaled by h first.
template <class T, class Kernel>
T kernelAtOffset(Kernel const& kernel, double h, GridIndex const& a) {
  double const x = h * a.x, y = h * a.y, z = h * a.z;
  return T(kernel(std::sqrt(x * x + y * y + z * z)));
}
}  // namespace detail

template <class Kernel, class T>
class G2GUnion {
 public:
  // All three stencils must be set up with the grid step.
  G2GUnion(Stencil const& projection, Stencil const& interpolation, Stencil const& direct,
           Kernel const& kernel)
      : projection_(projection), interpolation_(interpolation), direct_(direct), kernel_(kernel) {
    std::vector<GridIndex> const& d = direct_.points();
    std::vector<GridIndex> const& s = interpolation_.points();
    points_.reserve(d.size() * s.size());
    for (std::size_t i = 0; i < d.size(); ++i)
      for (std::size_t j = 0; j < s.size(); ++j)
        points_.push_back(G2GPoint{d[i] + s[j], static_cast<int>(i), static_cast<int>(j)});
    std::stable_sort(points_.begin(), points_.end());
    findPointToG2GRowMap();
    fillG2GMat();
  }

  // Row of the union point d_i + s_j.
  int rowMap(std::size_t i, std::size_t j) const { return rowMap_[i][j]; }
  std::vector<std::vector<int>> const& rowMap() const { return rowMap_; }
  TNT::Matrix<T> const& g2gMatrix() const { return g2gMat_; }
  int numRow() const { return g2gMat_.num_rows(); }
  std::vector<G2GPoint> const& points() const { return points_; }

 private:
  void findPointToG2GRowMap() {
    rowMap_.assign(direct_.points().size(), std::vector<int>(interpolation_.points().size(), 0));
    int row = 0;
    for (std::size_t n = 0; n < points_.size(); ++n) {
      G2GPoint const& p = points_[n];
      rowMap_[static_cast<std::size_t>(p.directIndex)][static_cast<std::size_t>(p.interpIndex)] =
          row;
      if (n + 1 < points_.size() && points_[n + 1] != p) ++row;
    }
  }

  void fillG2GMat() {
    points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
    std::vector<GridIndex> const& p = projection_.points();
    int const rows = static_cast<int>(points_.size()), cols = static_cast<int>(p.size());
    g2gMat_ = TNT::Matrix<T>(rows, cols, T(0));
    double const h = direct_.h();
    for (int u = 0; u < rows; ++u)
      for (int m = 0; m < cols; ++m)
        g2gMat_[u][m] = detail::kernelAtOffset<T>(
            kernel_, h,
            p[static_cast<std::size_t>(m)] - points_[static_cast<std::size_t>(u)].index);
  }

  std::vector<std::vector<int>> rowMap_;
  TNT::Matrix<T> g2gMat_;
  Stencil projection_;
  Stencil interpolation_;
  Stencil direct_;
  Kernel kernel_;
  std::vector<G2GPoint> points_;
};

// G (sized by the caller to interpolation points x projection points).
template <class Kernel, class T>
void computeG2GMatrix(double h, Stencil const& projection, Stencil const& interpolation,
                      Kernel const& kernel, GridIndex const& evaluation, GridIndex const& source,
                      TNT::Matrix<T>& G) {
  std::vector<GridIndex> const& s = interpolation.points();
  std::vector<GridIndex> const& p = projection.points();
  assert(G.num_rows() == static_cast<int>(s.size()) && G.num_cols() == static_cast<int>(p.size()));
  GridIndex const offset = source - evaluation;
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t m = 0; m < p.size(); ++m)
      G[static_cast<int>(i)][static_cast<int>(m)] =
          detail::kernelAtOffset<T>(kernel, h, offset + p[m] - s[i]);
}

}  // namespace rezu

#endif
