// One flat panel: a triangle or a quadrilateral with its geometry.
#ifndef OMBRIX_INC_ELEMENT_H
#define OMBRIX_INC_ELEMENT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "inc/vector3D.h"

namespace rezu {

class element {
 public:
  // Linear shape function of a triangle vertex: c + cx*x + cy*y, where (x, y)
  // are the coordinates of (p - vertex[i]) along tangent1 and tangent2.
  struct LinearShapeFunc {
    double cx = 0.0;
    double cy = 0.0;
    double c = 1.0;
  };

  static constexpr std::size_t maxVertex = 4;

  element();
  element(std::vector<vector3D<double>> const& vertices, int name, int boundaryIndex,
          int tag = 1);
  element(vector3D<double> const& v0, vector3D<double> const& v1,
          vector3D<double> const& v2, int name, int boundaryIndex, int tag = 1);
  element(vector3D<double> const& v0, vector3D<double> const& v1,
          vector3D<double> const& v2, vector3D<double> const& v3, int name,
          int boundaryIndex, int tag = 1);

  std::size_t name() const { return name_; }
  void setName(std::size_t n) { name_ = n; }
  std::size_t boundaryIndex() const { return boundaryIndex_; }
  void setBoundaryIndex(std::size_t b) { boundaryIndex_ = b; }
  std::int16_t tag() const { return tag_; }

  // Number of vertices: 3 (triangle) or 4 (quadrilateral).
  std::size_t shape() const { return numVertex_; }
  std::size_t numVertex() const { return numVertex_; }
  vector3D<double> const& vertex(std::size_t i) const { return vertex_[i]; }
  std::vector<vector3D<double>> vertexList() const {
    return std::vector<vector3D<double>>(vertex_.begin(), vertex_.begin() + numVertex_);
  }

  vector3D<double> const& tangent1() const { return tangent1_; }
  vector3D<double> const& tangent2() const { return tangent2_; }
  vector3D<double> const& normal() const { return normal_; }
  double area() const { return area_; }
  vector3D<double> const& centroid() const { return centroid_; }
  double boundingSphereRadius() const { return boundingSphereRadius_; }
  // Quadrilaterals only: 0 between the midpoints of edges (0,1) and (2,3),
  // 1 between the midpoints of edges (3,0) and (1,2).
  double edgeMidPointDist(std::size_t i) const { return edgeMidPointDist_[i]; }
  // Triangles only (numShapeFunc() == 3).
  std::size_t numShapeFunc() const { return numShapeFunc_; }
  LinearShapeFunc const& shapeFunc(std::size_t i) const { return shapeFunc_[i]; }
  // Value of shape function i at the point p.
  double evalShapeFunc(std::size_t i, vector3D<double> const& p) const;

  double findMinEdgeLength() const;

  // Quadrilaterals: max_k |(v_k - centroid) . normal| / |v_2 - v_0|, the
  // normal being that of the diagonals, (v_2 - v_0) x (v_1 - v_3); 0 for
  // triangles. The panel integrals take a quadrilateral to lie in that plane.
  double nonPlanarity() const { return nonPlanarity_; }

  // Replaces every vertex by its coordinates along (tangent1, tangent2, normal)
  // relative to origin; nothing else changes.
  void shiftToLocalCoord(vector3D<double> const& origin);

  static double compTriangleArea(vector3D<double> const& a, vector3D<double> const& b,
                                 vector3D<double> const& c);

  // Recomputes every derived quantity from the vertex list.
  void setupElement();

  // Replaces the vertex list (used by the panel reader) and sets the panel up.
  void setVertices(std::vector<vector3D<double>> const& vertices);

  friend bool operator==(element const& a, element const& b);

 private:
  void compCentroidAndArea();
  void compNormalAndTangent();
  void compNonPlanarity();
  void compBoundingSphereRadius();
  void compShapeFunction();

  std::size_t name_;
  std::size_t boundaryIndex_;
  std::int16_t tag_;
  std::size_t numVertex_;
  std::array<vector3D<double>, maxVertex> vertex_;
  vector3D<double> tangent1_;
  vector3D<double> tangent2_;
  vector3D<double> normal_;
  double area_;
  vector3D<double> centroid_;
  double boundingSphereRadius_;
  double nonPlanarity_;
  std::array<double, 2> edgeMidPointDist_;
  std::size_t numShapeFunc_;
  std::array<LinearShapeFunc, 3> shapeFunc_;
};

bool operator==(element const& a, element const& b);
inline bool operator!=(element const& a, element const& b) { return !(a == b); }

// Debug printer of the labelled fields.
std::ostream& operator<<(std::ostream& os, element const& e);

// Reads one panel line of the Pelzor panel format: a shape word (3, t, T,
// 4, q, Q), the boundary index and the corner coordinates. Throws
// std::domain_error on corrupted data.
std::istream& operator>>(std::istream& is, element& e);

// Reads a Pelzor panel file; returns 1.
int readElementFile(char const* fileName, std::vector<element>& panels, std::string& title,
                    unsigned long& maxBoundaryIndex);
int readElementFile(char const* fileName, std::vector<element>& panels);

}  // namespace rezu

#endif
