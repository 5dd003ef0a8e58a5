// A stencil: integer offsets (i, j, k) around a centre grid point, with a
// polynomial basis phi_q(u) = u_x^a u_y^b u_z^c in grid units u = (r - r_g)/h
// and least-squares weights fitted to the points:
//
//   W = (D P)+ D,  P[s][q] = phi_q(s),  D = diag(equation scale of s),
//
// so that coef = W^T phi(u) gives, for grid values f_s, sum_s coef_s f_s =
// the weighted least-squares polynomial fit of f evaluated at u (exact
// interpolation for the square tensor-product basis).
//
// Projection and interpolation stencils of order p = 1 or 3 are the cube
// |i|, |j|, |k| <= p with the tensor-product basis of degree 2p per axis;
// p = 2 is the compact stencil i^2 + j^2 + k^2 <= 5 with the total-degree
// basis of degree 4. A direct stencil is the sphere i^2 + j^2 + k^2 <= p^2
// without basis: it only names the near neighbourhood of a grid point.
#ifndef OMBRIX_INC_STENCIL_H
#define OMBRIX_INC_STENCIL_H

#include <tnt/tnt_vec.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "inc/cubature.h"
#include "inc/element.h"
#include "inc/grid.h"
#include "inc/gridIndex.h"
#include "inc/kernelIntegration.h"
#include "inc/tntMatrix.h"
#include "inc/utils.h"
#include "inc/vector3D.h"

namespace rezu {

enum StencilType : std::int32_t {
  DIRECT_STENCIL = 0,
  PROJECTION_STENCIL = 1,
  INTERPOLATION_STENCIL = 2
};

class Stencil {
 public:
  enum Shape { CUBE = 0, SPHERE = 1, COMPACT = 2, NO_SHAPE = 3 };
  enum Basis { TOTAL_DEGREE = 0, TENSOR_PRODUCT = 1, NO_BASIS = 4 };

  // The compact stencil of order 2: i^2 + j^2 + k^2 <= 5.
  static constexpr int compactRadius2 = 5;

  Stencil();
  // Builds the point set; nothing numeric is set up until setup(h).
  Stencil(StencilType type, int order);

  // Stores the grid step; projection and interpolation stencils then fit
  // their weights.
  void setup(double h);
  bool setupComplete() const;

  // r is the physical offset from the centre grid point; it is scaled in
  // place to grid units. values (sized by the caller) receives op phi_q.
  void evaluateBasisFuncAtOnePoint(vector3D<double>& r, vector3D<double> const& normal,
                                   TNT::Vector<double>& values, DifferentialOperator op) const;
  void evaluateBasisFuncAtOnePoint(double x, double y, double z, std::vector<double>& values) const;
  // coef[s] = sum_q W[q][s] basisValues[q].
  void compCoef(TNT::Vector<double> const& basisValues, TNT::Vector<double>& coef) const;
  // values[q] = integral over e of (op phi_q)((r - centre)/h) dS.
  void integrateBasisFuncOverElement(element const& e, vector3D<double> const& centre,
                                     vector3D<double> const& normal, TNT::Vector<double>& values,
                                     DifferentialOperator op);
  // Adds the integral over one triangle given in grid units.
  void addIntegralOverTriangle(std::vector<vector3D<double>> const& triangle,
                               vector3D<double> const& normal, TNT::Vector<double>& values,
                               DifferentialOperator op) const;

  // Appends the padded indices (or the grid indices) of the stencil's grid
  // points around (x, y, z) that lie on the grid: x outermost, z innermost,
  // each axis clipped to the grid; unclipped, this is the point order.
  void findGlobalIndexOfStencilPoint(int x, int y, int z, Grid const& grid,
                                     std::vector<std::uint64_t>& out) const;
  void findGlobal3DIndexOfStencilPoint(GridIndex const& centre, Grid const& grid,
                                       std::vector<GridIndex>& out) const;
  // Calls f(i, j, k) for every such grid point, in that order.
  template <class F>
  void forEachGridPointAround(int x, int y, int z, Grid const& grid, F f, char const* where) const;

  // Point number of offset s; -1 for an offset of a sphere or compact
  // stencil's box that is outside it.
  int transfer3DIndexTo1D(GridIndex const& s) const;
  bool isInsideStencil(int i, int j, int k) const;
  bool isInsideStencil(GridIndex const& s) const { return isInsideStencil(s.x, s.y, s.z); }

  StencilType type() const { return type_; }
  int order() const { return order_; }
  int shape() const { return shape_; }
  int basis() const { return basis_; }
  int numPoint() const { return numPoint_; }
  int numBasis() const { return numBasis_; }
  std::vector<GridIndex> const& points() const { return points_; }
  double h() const { return h_; }
  Cubature const& cubature() const { return cubature_; }
  double equationScale(int s) const { return equaScale_[static_cast<std::size_t>(s)]; }

 private:
  void findBasisType();
  void setupStencilPoint();
  void setupEquaScale();
  void setupPolyOrder();
  void setupBasisValue();
  void setupWeight();
  // values[q] += weight * (op phi_q)(u) for u in grid units; op in 0..4.
  void addBasisValues(vector3D<double> const& u, vector3D<double> const& normal,
                      DifferentialOperator op, double weight, double* values) const;
  std::vector<TNT::Matrix<int>> emptyIndexMap() const;

  int shape_;
  StencilType type_;
  int order_;
  int compactRadius2_;
  double h_;
  int basis_;
  int numPoint_;
  int numBasis_;
  std::vector<GridIndex> points_;
  TNT::Matrix<double> basisValue_;
  TNT::Matrix<double> weight_;
  bool useEquaScale_;
  std::vector<double> equaScale_;
  double invH_;
  std::vector<int> xOrder_, yOrder_, zOrder_;
  int maxOrder_;
  int highestOrder_;
  Cubature cubature_;
  std::vector<TNT::Matrix<int>> sphereIndexMap_;
  std::vector<TNT::Matrix<int>> compactIndexMap_;
  // Work storage of the element integration (one triangle in grid units).
  std::vector<vector3D<double>> triangle_;
};

template <class F>
void Stencil::forEachGridPointAround(int x, int y, int z, Grid const& grid, F f,
                                     char const* where) const {
  if (shape_ != CUBE && shape_ != SPHERE && shape_ != COMPACT)
    errorMessage(where, "unknown stencil shape!");
  int const p = order_;
  int const nx = static_cast<int>(grid.nx()), ny = static_cast<int>(grid.ny()),
            nz = static_cast<int>(grid.nz());
  for (int i = std::max(0, x - p); i <= std::min(x + p, nx - 1); ++i)
    for (int j = std::max(0, y - p); j <= std::min(y + p, ny - 1); ++j)
      for (int k = std::max(0, z - p); k <= std::min(z + p, nz - 1); ++k)
        if (shape_ == CUBE || isInsideStencil(i - x, j - y, k - z)) f(i, j, k);
}

}  // namespace rezu

#endif
