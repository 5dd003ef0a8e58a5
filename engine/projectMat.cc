/*
 * Builds one sparse matrix per distinct inner operator, linking panels to the grid points of their
 * stencils. Entries come from basis functions integrated over the panel, where interpolation
 * evaluates them at its centroid. Also holds the memory estimate that both kinds of matrix use.
 */
#include "inc/projectMat.h"

namespace rezu {

// Grows with stencil points times panels: 2 matrices, 27 points and 1000 panels give 2 * (432000 +
// 24000) = 912000 bytes.
std::size_t stencilMatrixMemory(std::size_t numMatrix, Stencil const& stencil,
                                GridElement const& gridElement) {
  std::size_t const P = static_cast<std::size_t>(stencil.numPoint());
  std::size_t const N = gridElement.numPanel();
  return numMatrix * (16 * P * N + 24 * N);
}

ProjectMat::ProjectMat()
    : stencil_(nullptr), gridElement_(nullptr), ops_(nullptr), grid_(nullptr) {}

ProjectMat::ProjectMat(Stencil* stencil, GridElement const* gridElement,
                       KernelIntegration const* ops, Grid const* grid)
    : stencil_(stencil),
      gridElement_(gridElement),
      ops_(ops),
      grid_(grid),
      mat_(ops->numInnerOperator()) {}

void ProjectMat::setup() {
  // Without a completed stencil there are no weights to fill from, so the matrices stay as
  // constructed.
  if (!stencil_->setupComplete()) return;
  std::vector<DifferentialOperator> const& list = ops_->innerOperatorList();
  for (std::size_t i = 0; i < mat_.size(); ++i) setupEachMatrix(list[i], i);
}

void ProjectMat::setupEachMatrix(DifferentialOperator op, std::size_t i) {
  mat_[i] = SpColMat<double>(gridElement_->numPanel(), grid_->paddedSize());
  // The pointer is not const because integration writes to the stencil's own cubature and scratch
  // triangle; calls that share a stencil must not overlap.
  Stencil* stencil = stencil_;
  detail::fillStencilMatrix(
      *stencil_, *gridElement_, *grid_, mat_[i],
      [stencil, op](element const& e, vector3D<double> const& g, TNT::Vector<double>& values) {
        stencil->integrateBasisFuncOverElement(e, g, e.normal(), values, op);
      });
}

std::size_t ProjectMat::memoryEstimation() const {
  return stencilMatrixMemory(mat_.size(), *stencil_, *gridElement_);
}

}  // namespace rezu
