// Interpolation matrices: one sparse matrix (evaluation panels x padded
// grid points) per outer operator. Row e holds the coefficients that
// interpolate a grid field, differentiated by the operator, at the centroid
// c of panel e from the interpolation stencil's grid points around e's grid
// point g:
//
//   I_op(e, s) = sum_q W[q][s] * (op phi_q)((c - g)/h).
#ifndef OMBRIX_INC_INTERPMAT_H
#define OMBRIX_INC_INTERPMAT_H

#include <cstddef>
#include <vector>

#include "inc/grid.h"
#include "inc/gridElement.h"
#include "inc/kernelIntegration.h"
#include "inc/projectMat.h"
#include "inc/spMat.h"
#include "inc/stencil.h"

namespace rezu {

class InterpMat {
 public:
  InterpMat();
  // One empty matrix per outer operator of ops; nothing is owned.
  InterpMat(Stencil const* stencil, GridElement const* gridElement, KernelIntegration const* ops,
            Grid const* grid);

  // Builds every matrix once the stencil is set up; otherwise does nothing.
  void setup();
  // Points the matrices' builder at another owner's stencil, grid element,
  // operator lists and grid (the matrices stay).
  void rebind(Stencil const* stencil, GridElement const* gridElement, KernelIntegration const* ops,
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
  SpRowMat<double> const& operator[](std::size_t i) const { return mat_[i]; }

 private:
  Stencil const* stencil_;
  GridElement const* gridElement_;
  KernelIntegration const* ops_;
  Grid const* grid_;
  std::vector<SpRowMat<double>> mat_;
};

}  // namespace rezu

#endif
