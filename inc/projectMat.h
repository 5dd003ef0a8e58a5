// Projection matrices: one sparse matrix (padded grid points x source
// panels) per inner operator. Column e holds the weights that spread a unit
// density on panel e, differentiated by the operator, onto the projection
// stencil's grid points around e's grid point g:
//
//   P_op(s, e) = sum_q W[q][s] * integral over e of (op phi_q)((r - g)/h) dS.
#ifndef OMBRIX_INC_PROJECTMAT_H
#define OMBRIX_INC_PROJECTMAT_H

#include <tnt/tnt_vec.h>

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "inc/grid.h"
#include "inc/gridElement.h"
#include "inc/kernelIntegration.h"
#include "inc/spMat.h"
#include "inc/stencil.h"

namespace rezu {

class ProjectMat {
 public:
  ProjectMat();
  // One empty matrix per inner operator of ops; nothing is owned.
  ProjectMat(Stencil* stencil, GridElement const* gridElement, KernelIntegration const* ops,
             Grid const* grid);

  // Builds every matrix once the stencil is set up; otherwise does nothing.
  void setup();
  // Points the matrices' builder at another owner's stencil, grid element,
  // operator lists and grid (the matrices stay).
  void rebind(Stencil* stencil, GridElement const* gridElement, KernelIntegration const* ops,
              Grid const* grid) {
    stencil_ = stencil;
    gridElement_ = gridElement;
    ops_ = ops;
    grid_ = grid;
  }
  void setupEachMatrix(DifferentialOperator op, std::size_t i);
  // Bytes estimated before the matrices exist.
  std::size_t memoryEstimation() const;

  std::size_t numMatrix() const { return mat_.size(); }
  SpColMat<double> const& operator[](std::size_t i) const { return mat_[i]; }

 private:
  Stencil* stencil_;
  GridElement const* gridElement_;
  KernelIntegration const* ops_;
  Grid const* grid_;
  std::vector<SpColMat<double>> mat_;
};

// The estimate of both stencil matrices: per matrix 16 bytes per stencil
// point and panel plus 24 bytes per panel.
std::size_t stencilMatrixMemory(std::size_t numMatrix, Stencil const& stencil,
                                GridElement const& gridElement);

namespace detail {

// Fills vector e of mat (a column or a row) for every panel e, grid point
// by grid point: basis(panel, grid point position, values) gives the basis
// values, the stencil turns them into one coefficient per stencil point,
// and the coefficients above DBL_MIN are stored with the padded indices of
// their grid points. Work vectors are sized once.
template <class Mat, class Basis>
void fillStencilMatrix(Stencil const& stencil, GridElement const& gridElement, Grid const& grid,
                       Mat& mat, Basis basis) {
  std::size_t const numPoint = static_cast<std::size_t>(stencil.numPoint());
  TNT::Vector<double> values(stencil.numBasis()), coef(stencil.numPoint());
  std::vector<std::uint64_t> points;
  points.reserve(numPoint);
  std::vector<element> const& panels = gridElement.panels();
  gridElement.forEachOccupiedGridPoint(
      grid, [&](int i, int j, int k, std::uint64_t, GridElement::PanelList const& here) {
        points.clear();
        stencil.findGlobalIndexOfStencilPoint(i, j, k, grid, points);
        // The grid margin keeps every stencil on the grid: points[s] pairs with coef[s].
        assert(points.size() == numPoint);
        vector3D<double> const g(grid.x()[static_cast<std::size_t>(i)],
                                 grid.y()[static_cast<std::size_t>(j)],
                                 grid.z()[static_cast<std::size_t>(k)]);
        for (std::size_t e : here) {
          basis(panels[e], g, values);
          stencil.compCoef(values, coef);
          SpVec<double>& v = mat[e];
          v.reserve(numPoint);
          for (std::size_t s = 0; s < numPoint; ++s) {
            double const c = coef[static_cast<TNT::Subscript>(s)];
            if (std::fabs(c) > DBL_MIN) v.append(points[s], c);
          }
        }
      });
}

}  // namespace detail
}  // namespace rezu

#endif
