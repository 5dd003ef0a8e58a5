// Fixed-point integration rules over a triangle: points in barycentric
// coordinates (b0, b1, b2) and one weight per point, chosen by the degree of
// exactness and a rule number (key degree * 100 + rule). For a triangle
// P0, P1, P2 of area A,
//
//   integral of f  ~=  sum_i weight(2A, i) * f(point({P0, P1, P2}, i)),
//
// exact for every polynomial of total degree up to the rule's degree; the
// weights of a rule add up to 1/2, the area of the reference triangle
// (0,0), (1,0), (0,1). An unknown key falls back to the 28-point rule of
// degree 11 with a warning.
#ifndef OMBRIX_INC_CUBATURE_H
#define OMBRIX_INC_CUBATURE_H

#include <cstddef>
#include <vector>

#include "inc/vector3D.h"

namespace rezu {

class Cubature {
 public:
  enum Shape { TRIANGLE = 0, SQUARE = 1 };

  // An empty rule (no points).
  Cubature();
  // Throws std::domain_error("unknown cubature shape") for a shape other
  // than TRIANGLE or SQUARE; SQUARE carries no rule.
  Cubature(int degree, int rule, Shape shape);

  // b0*P0 + b1*P1 + b2*P2 for the i-th point and the first three vertices.
  vector3D<double> point(std::vector<vector3D<double>> const& vertices, std::size_t i) const;
  // w_i * x; the caller passes twice the triangle's area.
  double weight(double x, std::size_t i) const;

  std::size_t numPoint() const { return numPoint_; }
  int degree() const { return degree_; }
  int rule() const { return rule_; }
  Shape shape() const { return static_cast<Shape>(shape_); }
  std::vector<vector3D<double>> const& barycentricPoints() const { return points_; }
  std::vector<double> const& weights() const { return weights_; }

  void setupTriangleCubtature();
  void setupSquareCubtature() {}
  void findNumPointInTriangleCubature();
  void findPointAndWeightInTriangle();

  // Orbit generators: write their points at the running index, all with
  // weight w, and advance it. coord3 = 1 - coord1 - coord2.
  void SIMPLEX2_FULLY1(double coord1, double coord2, double w);       // the centroid
  void SIMPLEX2_FULLY3(double coord1, double coord2, double w);       // coord1 == coord2
  void SIMPLEX2_FULLY6(double coord1, double coord2, double w);       // coord1 != coord2
  void SIMPLEX2_ROTATIONAL3(double coord1, double coord2, double w);  // cyclic shifts

 private:
  int key() const { return degree_ * 100 + rule_; }
  void put(double b0, double b1, double w);

  std::vector<vector3D<double>> points_;
  std::vector<double> weights_;
  int degree_;
  int rule_;
  int shape_;
  std::size_t numPoint_;
  std::size_t index_;
};

}  // namespace rezu

#endif
