/*
 * Holds the geometry of triangular and quadrilateral panels and reads them from text. Corners
 * enter through setVertices(), which stores them and has setupElement() derive area, centroid,
 * local frame, flatness, bounding radius and, for triangles, linear shape functions. The
 * constructors that take corners and operator>> both go this way, so the derived values follow the
 * corners. shiftToLocalCoord() is the exception: it rewrites the corners alone. Bad geometry is
 * reported through errorMessage, whereas malformed panel text throws std::domain_error.
 */
#include "inc/element.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "inc/utils.h"

namespace rezu {

namespace {
// Bound on the local z of a triangle vertex, relative to the longest edge.
constexpr double kPlaneTolerance = 1e-10;
// Smallest edge-midpoint distance of a quadrilateral.
constexpr double kMinEdgeMidPointDist = 1e-16;
}  // namespace

// Leaves an empty panel without corners; its geometry has no meaning until setVertices() has run.
element::element()
    : name_(0),
      boundaryIndex_(0),
      tag_(1),
      numVertex_(0),
      vertex_{},
      area_(0.0),
      boundingSphereRadius_(0.0),
      nonPlanarity_(0.0),
      edgeMidPointDist_{0.0, 0.0},
      numShapeFunc_(0),
      shapeFunc_{} {}

element::element(std::vector<vector3D<double>> const& vertices, int name, int boundaryIndex,
                 int tag)
    : element() {
  name_ = static_cast<std::size_t>(name);
  boundaryIndex_ = static_cast<std::size_t>(boundaryIndex);
  tag_ = static_cast<std::int16_t>(tag);
  setVertices(vertices);
}

element::element(vector3D<double> const& v0, vector3D<double> const& v1,
                 vector3D<double> const& v2, int name, int boundaryIndex, int tag)
    : element(std::vector<vector3D<double>>{v0, v1, v2}, name, boundaryIndex, tag) {}

element::element(vector3D<double> const& v0, vector3D<double> const& v1,
                 vector3D<double> const& v2, vector3D<double> const& v3, int name,
                 int boundaryIndex, int tag)
    : element(std::vector<vector3D<double>>{v0, v1, v2, v3}, name, boundaryIndex, tag) {}

void element::setVertices(std::vector<vector3D<double>> const& vertices) {
  // Tested before the copy because vertex_ has room for maxVertex corners only. Too few corners
  // are caught later, in compCentroidAndArea().
  if (vertices.size() > maxVertex) {
    errorMessage("element:compCentroidAndArea", "A panel has at most four vertices!");
  }
  numVertex_ = vertices.size();
  std::copy(vertices.begin(), vertices.end(), vertex_.begin());
  setupElement();
}

// The order matters: the flatness measure needs both centroid and normal, the bounding radius
// needs the centroid, and the shape functions need the tangents and normal.
void element::setupElement() {
  compCentroidAndArea();
  compNormalAndTangent();
  compNonPlanarity();
  compBoundingSphereRadius();
  compShapeFunction();
}

void element::compCentroidAndArea() {
  if (numVertex_ < 3) {
    errorMessage("element:compCentroidAndArea", "Panel area is zero! There must be a bug here!!");
  }
  // Signed areas of the fan triangles against the panel's vector area, so
  // that non-convex quadrilaterals get their true area and centroid.
  vector3D<double> const& v0 = vertex_[0];
  vector3D<double> vectorArea;
  for (std::size_t i = 1; i + 1 < numVertex_; ++i) {
    vectorArea += cross(vertex_[i] - v0, vertex_[i + 1] - v0);
  }
  double twiceArea = vectorArea.length();
  // Corners on one line give zero, and so does a crossed quadrilateral whose two halves cancel.
  // The division below needs a nonzero length.
  if (twiceArea == 0.0) {
    errorMessage("element:compCentroidAndArea", "Panel area is zero! There must be a bug here!!");
  }
  vector3D<double> unitArea = vectorArea / twiceArea;
  double sum = 0.0;
  vector3D<double> c;
  for (std::size_t i = 1; i + 1 < numVertex_; ++i) {
    // The sign comes from the dot product with unitArea, so a fan triangle outside the panel is
    // subtracted. For corners (4,0), (1,1), (0,4), (0,0) the two areas are -4 and 8, which sum to
    // the true area 4.
    double a = 0.5 * (cross(vertex_[i] - v0, vertex_[i + 1] - v0) * unitArea);
    sum += a;
    c += (a / 3.0) * (v0 + vertex_[i] + vertex_[i + 1]);
  }
  area_ = sum;
  centroid_ = c / sum;
}

// The normal points away from a viewer who sees the corners run counterclockwise. For the unit
// square (0,0), (1,0), (1,1), (0,1), tangent1_ is +y and second is +x, so their cross product is
// -z; triangles follow the same convention.
void element::compNormalAndTangent() {
  vector3D<double> second;
  if (numVertex_ == 4) {
    tangent1_ = 0.5 * (vertex_[2] + vertex_[3]) - 0.5 * (vertex_[0] + vertex_[1]);
    second = 0.5 * (vertex_[1] + vertex_[2]) - 0.5 * (vertex_[3] + vertex_[0]);
    // Taken before tangent1_ is normalized, while it still has the length of the mid-point line.
    // Triangles do not set these distances.
    edgeMidPointDist_[0] = tangent1_.length();
    edgeMidPointDist_[1] = second.length();
    if (edgeMidPointDist_[0] < kMinEdgeMidPointDist ||
        edgeMidPointDist_[1] < kMinEdgeMidPointDist) {
      errorMessage("element:compNormalAndTangent",
                   "edgeMidPointDist is zero! There must be a bug here!!");
    }
  } else {
    tangent1_ = vertex_[1] - vertex_[0];
    second = vertex_[1] - vertex_[2];
  }
  tangent1_.normalize();
  normal_ = cross(tangent1_, second);
  normal_.normalize();
  // Recomputed from the normal rather than taken from second, since the two mid-point lines of a
  // skewed panel need not be perpendicular.
  tangent2_ = cross(normal_, tangent1_);
  tangent2_.normalize();
}

// For a quadrilateral the normal is that of the diagonals: with a = v2 - v0
// and b = v1 - v3, the two mid-point lines are (a - b) / 2 and (a + b) / 2,
// whose cross product is a x b / 2.
void element::compNonPlanarity() {
  nonPlanarity_ = 0.0;
  if (numVertex_ != 4) return;
  for (std::size_t k = 0; k < 4; ++k)
    nonPlanarity_ = std::fmax(nonPlanarity_, std::fabs((vertex_[k] - centroid_) * normal_));
  // Makes the measure independent of scale. The diagonal cannot be zero for a panel with area,
  // because both fan triangles share it as a side.
  nonPlanarity_ /= (vertex_[2] - vertex_[0]).length();
}

// The sphere is centred on the centroid, so it encloses every corner but need not be the smallest
// one that does.
void element::compBoundingSphereRadius() {
  double r = 0.0;
  for (std::size_t i = 0; i < numVertex_; ++i) {
    r = std::max(r, (vertex_[i] - centroid_).length());
  }
  boundingSphereRadius_ = r;
}

void element::compShapeFunction() {
  // Reset first, so that an element reused for a quadrilateral does not keep the count of an
  // earlier triangle.
  numShapeFunc_ = 0;
  if (numVertex_ != 3) return;
  double longest = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    longest = std::max(longest, (vertex_[(i + 1) % 3] - vertex_[i]).length());
  }
  // Scaled by the longest edge, so the test works in any length unit: an edge of 3 allows an
  // offset below 3e-10.
  double tol = kPlaneTolerance * longest;
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t j = (i + 1) % 3;
    std::size_t k = (i + 2) % 3;
    vector3D<double> d0 = vertex_[k] - vertex_[i];
    vector3D<double> d1 = vertex_[j] - vertex_[i];
    double x0 = d0 * tangent1_, y0 = d0 * tangent2_, z0 = d0 * normal_;
    if (std::fabs(z0) >= tol) {
      std::cout << "node[0].z = " << z0 << std::endl;
      errorMessage("element::compShapeFunction", "z should be zero, There must be a bug here!");
    }
    double x1 = d1 * tangent1_, y1 = d1 * tangent2_, z1 = d1 * normal_;
    if (std::fabs(z1) >= tol) {
      std::cout << "node[1].z = " << z1 << std::endl;
      errorMessage("element::compShapeFunction", "z should be zero, There must be a bug here!");
    }
    // Function i is 1 at vertex i, the local origin, and 0 at the other two; cx and cy solve these
    // two conditions by Cramer's rule. For (0,0), (1,0), (0,1) and i = 0, the local points are
    // (0,-1) and (1,0), so det = 1, cx = -1 and cy = 1.
    double det = x0 * y1 - x1 * y0;
    shapeFunc_[i].cx = (y0 - y1) / det;
    shapeFunc_[i].cy = (x1 - x0) / det;
    shapeFunc_[i].c = 1.0;
  }
  numShapeFunc_ = 3;
}

// Valid for triangles with i below 3; neither is checked. Any offset of p along the normal is
// ignored. At the centroid each function gives 1/3.
double element::evalShapeFunc(std::size_t i, vector3D<double> const& p) const {
  vector3D<double> d = p - vertex_[i];
  LinearShapeFunc const& f = shapeFunc_[i];
  return f.c + f.cx * (d * tangent1_) + f.cy * (d * tangent2_);
}

double element::findMinEdgeLength() const {
  // Starting value above any expected edge length; it is returned as it stands for a panel without
  // corners.
  double m = 1e20;
  for (std::size_t i = 0; i < numVertex_; ++i) {
    m = std::min(m, (vertex_[(i + 1) % numVertex_] - vertex_[i]).length());
  }
  return m;
}

// Each corner becomes its coordinates along tangent1_, tangent2_ and normal_, measured from
// origin. The centroid and the frame vectors keep their values in the former coordinates.
void element::shiftToLocalCoord(vector3D<double> const& origin) {
  for (std::size_t i = 0; i < numVertex_; ++i) {
    vector3D<double> d = vertex_[i] - origin;
    vertex_[i] = vector3D<double>(d * tangent1_, d * tangent2_, d * normal_);
  }
}

double element::compTriangleArea(vector3D<double> const& a, vector3D<double> const& b,
                                 vector3D<double> const& c) {
  return 0.5 * cross(b - a, c - a).length();
}

// Corners must match exactly and in the same order, so the same panel listed from another starting
// corner is unequal. Name, boundary index and tag play no part.
bool operator==(element const& a, element const& b) {
  if (a.numVertex_ != b.numVertex_) return false;
  for (std::size_t i = 0; i < a.numVertex_; ++i) {
    if (!(a.vertex_[i] == b.vertex_[i])) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& os, element const& e) {
  os << "name = " << e.name() << std::endl
     << "boundaryIndex = " << e.boundaryIndex() << std::endl
     << "shape = " << e.shape() << std::endl;
  for (std::size_t i = 0; i < e.shape(); ++i) {
    os << "vertex[" << i << "] = " << e.vertex(i) << std::endl;
  }
  os << "area = " << e.area() << std::endl
     << "centroid = " << e.centroid() << std::endl
     << "tangent1 = " << e.tangent1() << std::endl
     << "tangent2 = " << e.tangent2() << std::endl
     << "normal = " << e.normal() << std::endl
     << "boundingSphereRadius = " << e.boundingSphereRadius() << std::endl;
  return os;
}

std::istream& operator>>(std::istream& is, element& e) {
  std::string word;
  // Signed, so that a negative index in the text is seen and refused instead of wrapping to a
  // large unsigned value.
  long long boundary = 0;
  is >> word >> boundary;
  if (!is || boundary < 0) throw std::domain_error("corrupted boundary index in element line");
  std::size_t n = 0;
  if (word == "3" || word == "t" || word == "T") {
    n = 3;
  } else if (word == "4" || word == "q" || word == "Q") {
    n = 4;
  } else {
    throw std::domain_error("corrupted element shape data in element line");
  }
  std::vector<vector3D<double>> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(is >> v[i].x >> v[i].y >> v[i].z)) {
      throw std::domain_error("corrupted vertex data in element line");
    }
  }
  // The element is changed only from here on, after the whole panel has been parsed, so a parsing
  // error leaves it as it was.
  e.setBoundaryIndex(static_cast<unsigned long>(boundary));
  e.setVertices(v);
  return is;
}

// The first character of a line decides its use: 0 starts the title, a shape character starts a
// panel, and any other line is skipped. Panels are appended to those already in the vector, and an
// exception from operator>> passes on to the caller.
int readElementFile(char const* fileName, std::vector<element>& panels, std::string& title,
                    unsigned long& maxBoundaryIndex) {
  std::ifstream in(fileName);
  if (!in) errorMessage("element::readElementFile", "fail to open the element file");
  maxBoundaryIndex = 0;
  std::string line;
  std::size_t numRead = 0;
  int c;
  while ((c = in.get()) != std::char_traits<char>::eof()) {
    char ch = static_cast<char>(c);
    if (ch == '0') {
      std::getline(in, title);
    } else if (ch == '3' || ch == '4' || ch == 't' || ch == 'T' || ch == 'q' || ch == 'Q') {
      // operator>> expects the shape character as its first word.
      in.putback(ch);
      element e;
      in >> e;
      // Names count from 0 in reading order within this call, whatever the file says.
      e.setName(numRead++);
      maxBoundaryIndex = std::max(maxBoundaryIndex, static_cast<unsigned long>(e.boundaryIndex()));
      // A blank line must not reach getline below: its newline is already consumed, so getline
      // would swallow the line after it.
      panels.push_back(e);
    } else if (ch != '\n') {
      std::getline(in, line);
    }
  }
  return 1;
}

int readElementFile(char const* fileName, std::vector<element>& panels) {
  std::string title;
  unsigned long maxIndex = 0;
  return readElementFile(fileName, panels, title, maxIndex);
}

}  // namespace rezu
