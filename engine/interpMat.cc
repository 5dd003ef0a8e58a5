/*
 * Builds one sparse matrix per distinct outer operator, taking values at grid points to values at
 * panel centroids. Each row belongs to a panel, and its entries come from the stencil's basis
 * functions evaluated at the centroid. The stencil needs its grid step set before setup() is
 * called.
 */
#include "inc/interpMat.h"

namespace rezu {

InterpMat::InterpMat() : stencil_(nullptr), gridElement_(nullptr), ops_(nullptr), grid_(nullptr) {}

// The pointers are kept, not owned, and ops is read at once to size the matrix list.
InterpMat::InterpMat(Stencil const* stencil, GridElement const* gridElement,
                     KernelIntegration const* ops, Grid const* grid)
    : stencil_(stencil),
      gridElement_(gridElement),
      ops_(ops),
      grid_(grid),
      mat_(ops->numOuterOperator()) {}

void InterpMat::setup() {
  // A stencil that is not ready makes this return quietly, with the matrices left as constructed.
  if (!stencil_->setupComplete()) return;
  std::vector<DifferentialOperator> const& list = ops_->outerOperatorList();
  for (std::size_t i = 0; i < mat_.size(); ++i) setupEachMatrix(list[i], i);
}

void InterpMat::setupEachMatrix(DifferentialOperator op, std::size_t i) {
  mat_[i] = SpRowMat<double>(gridElement_->numPanel(), grid_->paddedSize());
  Stencil const* stencil = stencil_;
  detail::fillStencilMatrix(
      *stencil_, *gridElement_, *grid_, mat_[i],
      [stencil, op](element const& e, vector3D<double> const& g, TNT::Vector<double>& values) {
        // The offset is a local copy because the evaluation scales it to grid units in place.
        vector3D<double> r = e.centroid() - g;
        stencil->evaluateBasisFuncAtOnePoint(r, e.normal(), values, op);
      });
}

std::size_t InterpMat::memoryEstimation() const {
  return stencilMatrixMemory(mat_.size(), *stencil_, *gridElement_);
}

}  // namespace rezu
