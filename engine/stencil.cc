/*
 * Describes the set of grid points around a centre and, for projection and interpolation, the
 * polynomial basis fitted on them. The constructor picks shape and basis and lists the points;
 * setup() then takes the grid step and computes the basis values and the fitting weights.
 * Evaluation and integration yield one value per basis function, which compCoef() turns into one
 * coefficient per stencil point. Polynomials work in grid units, offsets divided by the step, so
 * derivatives carry a factor 1/h. A direct stencil has points only.
 */
#include "inc/stencil.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "inc/dense.h"

namespace rezu {

namespace {
// Weights of the compact stencil's equations by squared distance d^2 = 0..5
// from the centre.
const double kCompactEquationScale[] = {1.0, 0.7, 0.43, 0.38, 0.005, 0.075};

// Largest exponent of any basis (order 3: 2p = 6).
const int kMaxExponent = 6;
using PowerTable = std::array<double, kMaxExponent + 1>;

// Entry 0 is 1 even for u = 0, so constant terms survive at the centre. n must not exceed
// kMaxExponent; u = 2 and n = 3 give 1, 2, 4, 8.
void fillPowers(double u, int n, PowerTable& p) {
  p[0] = 1.0;
  for (int e = 1; e <= n; ++e)
    p[static_cast<std::size_t>(e)] = p[static_cast<std::size_t>(e - 1)] * u;
}

bool isKnownOperator(DifferentialOperator op) { return op >= NO_DERIVATIVE && op <= D_DN; }
}  // namespace

Stencil::Stencil()
    : shape_(NO_SHAPE),
      type_(DIRECT_STENCIL),
      order_(0),
      compactRadius2_(0),
      h_(0.0),
      basis_(NO_BASIS),
      numPoint_(0),
      numBasis_(0),
      useEquaScale_(false),
      invH_(0.0),
      maxOrder_(0),
      highestOrder_(0) {}

// The shape has to be known before the points are listed. A projection or interpolation stencil
// still needs setup(h) before it can be used.
Stencil::Stencil(StencilType type, int order) : Stencil() {
  type_ = type;
  order_ = order;
  findBasisType();
  setupStencilPoint();
}

// Orders 1 and 3 use the full cube with a tensor basis, order 2 a rounder point set with a
// total-degree basis. Direct stencils keep the defaults, as they have no basis.
void Stencil::findBasisType() {
  if (type_ != PROJECTION_STENCIL && type_ != INTERPOLATION_STENCIL) return;
  switch (order_) {
    case 1:
    case 3:
      basis_ = TENSOR_PRODUCT;
      shape_ = CUBE;
      break;
    case 2:
      basis_ = TOTAL_DEGREE;
      shape_ = COMPACT;
      compactRadius2_ = compactRadius2;
      break;
    default:
      errorMessage("stencil::findBasisType()",
                   "The order of interpolation or projection is too high. Computational cost "
                   "is prohibitive");
  }
  maxOrder_ = 2 * order_;
  useEquaScale_ = basis_ == TOTAL_DEGREE;
}

// One (2p+1) by (2p+1) table per x offset, filled with -1 to mark points outside the shape.
std::vector<TNT::Matrix<int>> Stencil::emptyIndexMap() const {
  int const w = 2 * order_ + 1;
  return std::vector<TNT::Matrix<int>>(static_cast<std::size_t>(w), TNT::Matrix<int>(w, w, -1));
}

// Lists the points of the shape with z running fastest. For a cube transfer3DIndexTo1D() computes
// the same order by formula, so the loops and that formula must agree; the other shapes record
// each position in a map.
void Stencil::setupStencilPoint() {
  if (type_ == DIRECT_STENCIL) {
    assert(order_ >= 0);
    basis_ = NO_BASIS;
    shape_ = SPHERE;
  } else if (type_ != PROJECTION_STENCIL && type_ != INTERPOLATION_STENCIL) {
    shape_ = NO_SHAPE;
    errorMessage("Stencil::setupStencilPoint()", "unknown stencil shape!");
  }
  int const p = order_;
  std::vector<TNT::Matrix<int>>* indexMap = nullptr;
  if (shape_ == SPHERE) indexMap = &(sphereIndexMap_ = emptyIndexMap());
  if (shape_ == COMPACT) indexMap = &(compactIndexMap_ = emptyIndexMap());
  points_.clear();
  for (int i = -p; i <= p; ++i)
    for (int j = -p; j <= p; ++j)
      for (int k = -p; k <= p; ++k) {
        if (!isInsideStencil(i, j, k)) continue;
        if (indexMap)
          (*indexMap)[static_cast<std::size_t>(i + p)][j + p][k + p] =
              static_cast<int>(points_.size());
        points_.push_back(GridIndex(i, j, k));
      }
  numPoint_ = static_cast<int>(points_.size());
  // A tensor basis has as many functions as the cube has points, 27 for order 1. The total-degree
  // count is that of monomials up to degree 2p: order 2 gives 5 * 6 * 7 / 6 = 35.
  if (basis_ == TENSOR_PRODUCT) numBasis_ = numPoint_;
  if (basis_ == TOTAL_DEGREE) numBasis_ = (2 * p + 1) * (2 * p + 2) * (2 * p + 3) / 6;
}

// The steps build on each other: basis values need the equation scales and the exponents, and the
// weights need the basis values. h must not be zero, as its inverse is taken.
void Stencil::setup(double h) {
  h_ = h;
  if (type_ != PROJECTION_STENCIL && type_ != INTERPOLATION_STENCIL) return;
  setupEquaScale();
  setupPolyOrder();
  setupBasisValue();
  setupWeight();
}

// A direct stencil is complete as soon as it has points, which the constructor provides; the
// others also need the results of setup().
bool Stencil::setupComplete() const {
  if (type_ == DIRECT_STENCIL) return !points_.empty();
  return basisValue_.size() > 0 && weight_.size() > 0;
}

// Scales each point's equation in the least-squares fit. Everything stays at 1 except for the
// order 2 total-degree basis.
void Stencil::setupEquaScale() {
  equaScale_.assign(static_cast<std::size_t>(numPoint_), 1.0);
  if (!useEquaScale_ || order_ != 2) return;
  for (std::size_t s = 0; s < points_.size(); ++s) {
    int const d2 = points_[s].length2();
    // The squared distance indexes the scale table directly, so points beyond the compact radius
    // are refused first.
    if (d2 > compactRadius2_) errorMessage("Stencil::setupEquaScale()", "grid point index error!");
    equaScale_[s] = kCompactEquationScale[d2];
  }
}

// Lists the exponents (a, b, c) of each monomial; entry q in the three lists describes basis
// function q everywhere else. highestOrder_ is the largest total degree, which later decides the
// cubature: 3 * 6 = 18 for the order 3 tensor basis, but 4 for order 2.
void Stencil::setupPolyOrder() {
  xOrder_.clear();
  yOrder_.clear();
  zOrder_.clear();
  xOrder_.reserve(static_cast<std::size_t>(numBasis_));
  yOrder_.reserve(static_cast<std::size_t>(numBasis_));
  zOrder_.reserve(static_cast<std::size_t>(numBasis_));
  int const n = maxOrder_;
  if (basis_ == TENSOR_PRODUCT) {
    highestOrder_ = 3 * n;
    for (int a = 0; a <= n; ++a)
      for (int b = 0; b <= n; ++b)
        for (int c = 0; c <= n; ++c) {
          xOrder_.push_back(a);
          yOrder_.push_back(b);
          zOrder_.push_back(c);
        }
  } else if (basis_ == TOTAL_DEGREE) {
    highestOrder_ = n;
    for (int a = 0; a <= n; ++a)
      for (int b = 0; b <= n - a; ++b)
        for (int c = 0; c <= n - a - b; ++c) {
          xOrder_.push_back(a);
          yOrder_.push_back(b);
          zOrder_.push_back(c);
        }
  } else {
    errorMessage("Stencil::setupPolyOrder()", "unknown basis type!");
  }
  // The count was worked out separately in setupStencilPoint(); a mismatch would make the loops
  // over numBasis_ miss terms or run past the lists.
  if (static_cast<int>(xOrder_.size()) != numBasis_)
    errorMessage("Stencil::setupPolyOrder()", "inconsistent numBasis and polyTermIndex!");
}

void Stencil::setupBasisValue() {
  // Has to be set before the evaluation below, which multiplies by it; h_ * g.x then comes back as
  // the integer offset g.x.
  invH_ = 1.0 / h_;
  basisValue_ = TNT::Matrix<double>(numPoint_, numBasis_, 0.0);
  std::vector<double> values(static_cast<std::size_t>(numBasis_));
  for (int s = 0; s < numPoint_; ++s) {
    GridIndex const& g = points_[static_cast<std::size_t>(s)];
    evaluateBasisFuncAtOnePoint(h_ * g.x, h_ * g.y, h_ * g.z, values);
    double const scale = equaScale_[static_cast<std::size_t>(s)];
    for (int q = 0; q < numBasis_; ++q)
      basisValue_[s][q] = scale * values[static_cast<std::size_t>(q)];
  }
}

// Inverts the scaled basis matrix in the least-squares sense. The point scales enter twice, once
// in basisValue_ and once on the columns of the result, so that the weights apply to unscaled grid
// values.
void Stencil::setupWeight() {
  int const m = numPoint_, n = numBasis_;
  // The inverse overwrites its input: m by n goes in and n by m comes out, so the work matrix must
  // be square in the larger size.
  int const block = std::max(m, n);
  TNT::Matrix<double> work(block, block, 0.0);
  for (int s = 0; s < m; ++s)
    for (int q = 0; q < n; ++q) work[s][q] = basisValue_[s][q];
  pseudo_inverse(static_cast<double**>(work), m, n);
  weight_ = TNT::Matrix<double>(n, m, 0.0);
  for (int q = 0; q < n; ++q)
    for (int s = 0; s < m; ++s)
      weight_[q][s] = equaScale_[static_cast<std::size_t>(s)] * work[q][s];
}

// Adds weight times each basis function, or its derivative, to values. Adding instead of assigning
// lets the cubature sum over its points, so callers clear the array first. u is in grid units, and
// normal matters only for D_DN.
void Stencil::addBasisValues(vector3D<double> const& u, vector3D<double> const& normal,
                             DifferentialOperator op, double weight, double* values) const {
  PowerTable px, py, pz;
  fillPowers(u.x, maxOrder_, px);
  fillPowers(u.y, maxOrder_, py);
  fillPowers(u.z, maxOrder_, pz);
  // d/du_x of u_x^a is a u_x^(a-1); the chain rule adds 1/h.
  auto derivative = [this](int a, PowerTable const& p) {
    // A constant factor has derivative zero, and the early exit also avoids reading entry -1. For
    // a = 2, u = 0.5 and h = 0.1 the result is 2 * 0.5 * 10 = 10.
    return a == 0 ? 0.0 : a * p[static_cast<std::size_t>(a - 1)] * invH_;
  };
  for (std::size_t q = 0; q < static_cast<std::size_t>(numBasis_); ++q) {
    int const a = xOrder_[q], b = yOrder_[q], c = zOrder_[q];
    double const fx = px[static_cast<std::size_t>(a)], fy = py[static_cast<std::size_t>(b)],
                 fz = pz[static_cast<std::size_t>(c)];
    double v = 0.0;
    switch (op) {
      case NO_DERIVATIVE:
        v = fx * fy * fz;
        break;
      case D_DX:
        v = derivative(a, px) * fy * fz;
        break;
      case D_DY:
        v = fx * derivative(b, py) * fz;
        break;
      case D_DZ:
        v = fx * fy * derivative(c, pz);
        break;
      case D_DN:
        v = normal.x * (derivative(a, px) * fy * fz) + normal.y * (fx * derivative(b, py) * fz) +
            normal.z * (fx * fy * derivative(c, pz));
        break;
    }
    values[q] += weight * v;
  }
}

// Overwrites r with its value in grid units, so callers must pass a copy if they still need the
// offset. Entries of values past numBasis_ are left as they were.
void Stencil::evaluateBasisFuncAtOnePoint(vector3D<double>& r, vector3D<double> const& normal,
                                          TNT::Vector<double>& values,
                                          DifferentialOperator op) const {
  if (!isKnownOperator(op))
    errorMessage("Stencil::evaluateBasisFuncAtOnePoint()", "unknown stencil basis type!");
  assert(values.dim() >= numBasis_);
  r *= invH_;
  double* v = &values[0];
  std::fill(v, v + numBasis_, 0.0);
  addBasisValues(r, normal, op, 1.0, v);
}

void Stencil::evaluateBasisFuncAtOnePoint(double x, double y, double z,
                                          std::vector<double>& values) const {
  assert(values.size() >= static_cast<std::size_t>(numBasis_));
  std::fill(values.begin(), values.begin() + numBasis_, 0.0);
  addBasisValues(vector3D<double>(x * invH_, y * invH_, z * invH_), vector3D<double>(),
                 NO_DERIVATIVE, 1.0, values.data());
}

// Multiplies the transposed weights by the basis values. The result has one coefficient per
// stencil point, in the order of points_; the outer loop goes over basis functions so that weight_
// is read row by row.
void Stencil::compCoef(TNT::Vector<double> const& basisValues, TNT::Vector<double>& coef) const {
  if (coef.dim() != numPoint_) coef.newsize(numPoint_);
  for (int s = 0; s < numPoint_; ++s) coef[s] = 0.0;
  for (int q = 0; q < numBasis_; ++q) {
    double const bq = basisValues[q];
    double const* w = weight_[q];
    for (int s = 0; s < numPoint_; ++s) coef[s] += w[s] * bq;
  }
}

// Integrates every basis function over the panel, with centre as the origin. setup() has to come
// first, for invH_ and for the degree used to choose the cubature.
void Stencil::integrateBasisFuncOverElement(element const& e, vector3D<double> const& centre,
                                            vector3D<double> const& normal,
                                            TNT::Vector<double>& values, DifferentialOperator op) {
  assert(values.dim() >= numBasis_);
  for (int q = 0; q < numBasis_; ++q) values[q] = 0.0;
  // Built on first use and then kept: it depends on the basis degree and not on h, so a later
  // setup() with another step can go on using it.
  if (cubature_.weights().empty()) cubature_ = Cubature(highestOrder_ + 1, 1, Cubature::TRIANGLE);
  triangle_.resize(3);
  auto toGrid = [&](std::size_t v) { return (e.vertex(v) - centre) * invH_; };
  // The fan (P0, P_i, P_i+1): one triangle for a triangle panel, two for a quadrilateral.
  for (std::size_t i = 1; i + 1 < e.numVertex(); ++i) {
    triangle_[0] = toGrid(0);
    triangle_[1] = toGrid(i);
    triangle_[2] = toGrid(i + 1);
    addIntegralOverTriangle(triangle_, normal, values, op);
  }
}

void Stencil::addIntegralOverTriangle(std::vector<vector3D<double>> const& triangle,
                                      vector3D<double> const& normal, TNT::Vector<double>& values,
                                      DifferentialOperator op) const {
  if (!isKnownOperator(op))
    errorMessage("Stencil::addIntegralOverTriangle()", "unknown stencil basis type!");
  // The cross product of two edges is twice the triangle's area. With h = 0.1 and two
  // perpendicular edges of one grid unit it is 1, and x becomes 1 * 0.01 = 0.01.
  double const twiceGridArea = cross(triangle[1] - triangle[0], triangle[1] - triangle[2]).length();
  // Twice the physical area: the grid-unit area times h^2.
  double const x = twiceGridArea * 0.5 / (0.5 * invH_ * invH_);
  double* v = &values[0];
  for (std::size_t i = 0; i < cubature_.numPoint(); ++i)
    addBasisValues(cubature_.point(triangle, i), normal, op, cubature_.weight(x, i), v);
}

// Appends the padded indices of the stencil points around (x, y, z) and keeps what out already
// holds.
void Stencil::findGlobalIndexOfStencilPoint(int x, int y, int z, Grid const& grid,
                                            std::vector<std::uint64_t>& out) const {
  forEachGridPointAround(
      x, y, z, grid,
      [&](int i, int j, int k) {
        out.push_back(grid.paddedIndex(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j),
                                       static_cast<std::uint64_t>(k)));
      },
      "Stencil::findGlobalIndexOfStencilPoint()");
}

void Stencil::findGlobal3DIndexOfStencilPoint(GridIndex const& centre, Grid const& grid,
                                              std::vector<GridIndex>& out) const {
  forEachGridPointAround(
      centre.x, centre.y, centre.z, grid,
      [&](int i, int j, int k) { out.push_back(GridIndex(i, j, k)); },
      "Stencil::findGlobal3DIndexOfStencilPoint()");
}

// Gives the position of an offset in points_. For order 1 the cube's centre is ((0 + 1) * 3 + 0 +
// 1) * 3 + 0 + 1 = 13. The maps return -1 for an offset inside the cube but outside the shape, so
// callers have to check for that or pass stencil points only.
int Stencil::transfer3DIndexTo1D(GridIndex const& s) const {
  int const p = order_, w = 2 * p + 1;
  assert(std::abs(s.x) <= p && std::abs(s.y) <= p && std::abs(s.z) <= p);
  switch (shape_) {
    case CUBE:
      return ((s.x + p) * w + s.y + p) * w + s.z + p;
    case SPHERE:
      return sphereIndexMap_[static_cast<std::size_t>(s.x + p)][s.y + p][s.z + p];
    case COMPACT:
      return compactIndexMap_[static_cast<std::size_t>(s.x + p)][s.y + p][s.z + p];
    default:
      std::cerr << " sorry! we only recommend to use cube or sphere stencil " << std::endl;
      std::exit(1);
  }
}

// Takes an offset from the centre, not a grid position. In a sphere of order 2, (1, 1, 1) is
// inside since 3 <= 4, while (2, 1, 0) is outside since 5 > 4. Each shape is symmetric, so the
// sign of the offset does not matter.
bool Stencil::isInsideStencil(int i, int j, int k) const {
  int const p = order_;
  switch (shape_) {
    case CUBE:
      return std::abs(i) <= p && std::abs(j) <= p && std::abs(k) <= p;
    case SPHERE:
      return i * i + j * j + k * k <= p * p;
    case COMPACT:
      return i * i + j * j + k * k <= compactRadius2_;
    default:
      errorMessage("Stencil::isInsideStencil()", "unknown stencil shape!");
  }
}

}  // namespace rezu
