// Panels and vectors: geometry against hand-computed values and invariants.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "inc/element.h"
#include "inc/utils.h"
#include "tests/common/testUtil.h"
#include "tests/engine/panelReference.h"

using rezu::element;
using V = rezu::vector3D<double>;
using panelref::transform;

namespace {

// The tolerance is absolute and applies per component, so callers comparing moved panels pass a
// wider one.
void expectNear(V const& a, V const& b, double tol = 1e-14) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Checks for an orthonormal, right-handed frame. The product of tangent2 and the normal needs no
// line of its own, since the cross product check implies it.
void expectFrame(element const& e) {
  EXPECT_NEAR(e.tangent1().length(), 1.0, 1e-14);
  EXPECT_NEAR(e.tangent2().length(), 1.0, 1e-14);
  EXPECT_NEAR(e.normal().length(), 1.0, 1e-14);
  EXPECT_NEAR(e.tangent1() * e.tangent2(), 0.0, 1e-14);
  EXPECT_NEAR(e.tangent1() * e.normal(), 0.0, 1e-14);
  expectNear(rezu::cross(e.tangent1(), e.tangent2()), e.normal());
}

}  // namespace

TEST(Vector3D, ArithmeticAndProducts) {
  V a(1, 2, 3), b(-2, 0.5, 4);
  expectNear(a + b, V(-1, 2.5, 7));
  expectNear(a - b, V(3, 1.5, -1));
  EXPECT_DOUBLE_EQ(a * b, -2 + 1 + 12);
  expectNear(rezu::cross(a, b), V(2 * 4 - 3 * 0.5, 3 * -2 - 1 * 4, 1 * 0.5 - 2 * -2));
  V z;
  // Normalizing a zero vector must leave it zero; dividing by its length would give NaN.
  z.normalize();
  EXPECT_EQ(z, V());
  std::ostringstream os;
  os << V(1, 2.5, -3);
  EXPECT_EQ(os.str(), "(1, 2.5, -3)");
}

TEST(Vector3D, MixedDotProductsAndRotation) {
  using C = std::complex<double>;
  rezu::vector3D<C> c(C(1, 1), C(0, 2), C(3, 0));
  V r(2, 1, -1);
  // The products sum to -1 + 4i; conjugating the complex operand would give -1 - 4i instead.
  C expected = C(2, 2) + C(0, 2) + C(-3, 0);  // no conjugation
  EXPECT_EQ(c * r, expected);
  C res;
  // The complex vector may stand on either side, so both argument orders are checked.
  rezu::dotProd(res, c, r);
  EXPECT_EQ(res, expected);
  rezu::dotProd(res, r, c);
  EXPECT_EQ(res, expected);
  // Components along (X, Y, Z) back to global ones.
  rezu::vector3D<C> v(C(1, 0), C(0, 1), C(2, 0));
  // Computes x*X + y*Y + z*Z: 1*(0, 1, 0) + i*(0, 0, 1) + 2*(1, 0, 0) = (2, 1, i).
  v.rotateCoord(V(0, 1, 0), V(0, 0, 1), V(1, 0, 0));
  EXPECT_EQ(v.x, C(2, 0));
  EXPECT_EQ(v.y, C(1, 0));
  EXPECT_EQ(v.z, C(0, 1));
}

TEST(Element, UnitSquare) {
  element e({V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)}, 3, 2, 1);
  EXPECT_EQ(e.shape(), 4u);
  EXPECT_EQ(e.name(), 3u);
  EXPECT_EQ(e.boundaryIndex(), 2u);
  EXPECT_DOUBLE_EQ(e.area(), 1.0);
  expectNear(e.centroid(), V(0.5, 0.5, 0));
  // The vertices run counterclockwise seen from +z, yet the normal points to -z: the frame takes y
  // as first and x as second tangent, and y cross x is -z. Other tests rely on this sign.
  expectNear(e.tangent1(), V(0, 1, 0));
  expectNear(e.tangent2(), V(1, 0, 0));
  expectNear(e.normal(), V(0, 0, -1));
  EXPECT_DOUBLE_EQ(e.edgeMidPointDist(0), 1.0);
  EXPECT_DOUBLE_EQ(e.edgeMidPointDist(1), 1.0);
  // Half the diagonal: the distance from the centroid to a corner.
  EXPECT_NEAR(e.boundingSphereRadius(), std::sqrt(0.5), 1e-15);
  // Quadrilaterals carry no shape functions; triangles have three.
  EXPECT_EQ(e.numShapeFunc(), 0u);
  EXPECT_DOUBLE_EQ(e.findMinEdgeLength(), 1.0);
  // A default-constructed panel has no edge to measure and reports 1e20.
  EXPECT_EQ(element().findMinEdgeLength(), 1e20);
}

TEST(Element, UnitTriangleAndShapeFunctions) {
  element e({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, 0, 0, 1);
  EXPECT_DOUBLE_EQ(e.area(), 0.5);
  expectNear(e.centroid(), V(1.0 / 3, 1.0 / 3, 0));
  expectNear(e.tangent1(), V(1, 0, 0));
  expectNear(e.normal(), V(0, 0, -1));
  expectNear(e.tangent2(), V(0, -1, 0));
  ASSERT_EQ(e.numShapeFunc(), 3u);
  // The first shape function is 1 - x - y, with its coefficients taken along the tangents. Because
  // tangent2 is -y, cy comes out as +1 while cx is -1.
  EXPECT_DOUBLE_EQ(e.shapeFunc(0).cx, -1.0);
  EXPECT_DOUBLE_EQ(e.shapeFunc(0).cy, 1.0);
  EXPECT_DOUBLE_EQ(e.shapeFunc(0).c, 1.0);
  // Nodal property: shape function i is 1 at vertex i and 0 at the other two.
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      EXPECT_NEAR(e.evalShapeFunc(i, e.vertex(j)), i == j ? 1.0 : 0.0, 1e-14);
}

// Geometry follows rigid motions; shape functions keep their nodal values.
TEST(Element, InvariantUnderRotationAndTranslation) {
  std::vector<std::vector<V>> panels = {
      {V(0, 0, 0), V(2, 0, 0), V(2.5, 1, 0), V(0, 1.5, 0)},
      {V(0, 0, 0), V(3, 0.2, 0), V(1, 2, 0)},
      {V(0, 0, 0), V(2, 0, 0), V(0.7, 0.5, 0), V(0, 2, 0)},  // reflex at vertex 2
  };
  for (auto const& p : panels) {
    std::vector<V> q;
    for (auto const& v : p) q.push_back(transform(v));
    element a(p, 0, 0, 1), b(q, 0, 0, 1);
    EXPECT_NEAR(a.area(), b.area(), 1e-13);
    expectNear(transform(a.centroid()), b.centroid(), 1e-13);
    EXPECT_NEAR(a.boundingSphereRadius(), b.boundingSphereRadius(), 1e-13);
    expectFrame(a);
    expectFrame(b);
    // A normal is a direction, so subtracting the transformed origin removes the translation and
    // leaves the rotation.
    expectNear(transform(a.normal()) - transform(V()), b.normal(), 1e-13);
    // Holds for the triangle alone; the two quadrilaterals skip this part.
    if (b.numShapeFunc() == 3) {
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
          EXPECT_NEAR(b.evalShapeFunc(i, b.vertex(j)), i == j ? 1.0 : 0.0, 1e-12);
    }
  }
}

// A non-convex quadrilateral: area and centroid from signed fan triangles.
TEST(Element, NonConvexQuadrilateralAreaAndCentroid) {
  // Reflex angle at vertex 1; fan triangle (0,1,2) is negatively oriented.
  element e({V(0, 0, 0), V(1, 1, 0), V(2, 0, 0), V(1, 3, 0)}, 0, 0, 1);
  // Shoelace: the polygon is the triangle (0,0)-(2,0)-(1,3) minus (0,0)-(2,0)-(1,1).
  EXPECT_NEAR(e.area(), 3.0 - 1.0, 1e-14);
  // Centroid: (3*(1,1) - 1*(1,1/3)) / 2.
  expectNear(e.centroid(), V(1.0, (3.0 - 1.0 / 3.0) / 2.0, 0), 1e-14);
}

// A valid triangle with edges of some tens of units far from the origin.
TEST(Element, LargeTriangleIsAccepted) {
  // Near 1.2e6 neighbouring doubles are about 2.3e-10 apart, while the edges are roughly 35 to 50
  // long. Rounding at this distance must neither make the panel look degenerate nor spoil its
  // frame.
  V o(1.2e6, -3.4e5, 7.7e5);
  element e({o, o + V(37.3, 11.9, -5.1), o + V(-4.4, 29.1, 17.7)}, 0, 0, 1);
  EXPECT_EQ(e.numShapeFunc(), 3u);
  expectFrame(e);
}

TEST(Element, EqualityComparesVerticesOnly) {
  element a({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, 1, 2, 1);
  // Same corners as the first panel but another name and boundary index, which equality has to
  // ignore.
  element b({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, 5, 7, 1);
  element c({V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)}, 1, 2, 1);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a != c);
}

TEST(Element, ShiftToLocalCoord) {
  element e({V(0, 0, 2), V(1, 0, 2), V(1, 1, 2), V(0, 1, 2)}, 0, 0, 1);
  element l = e;
  l.shiftToLocalCoord(V(0.5, 0.5, 0));
  // Relative to the new origin this vertex is (-0.5, -0.5, 2); projecting on the normal (0, 0, -1)
  // turns the height into -2.
  expectNear(l.vertex(0), V(-0.5, -0.5, -2));  // t1 = y, t2 = x, n = -z
  expectNear(l.vertex(2), V(0.5, 0.5, -2));
  // The centroid stays in global coordinates, so after the shift the vertices and the centroid no
  // longer share one system.
  expectNear(l.centroid(), e.centroid());
}

TEST(ElementDeath, DegeneratePanelsAreFatal) {
  std::vector<std::vector<V>> cases = {
      {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)},  // collinear
      {V(0, 0, 0), V(1, 0, 0)},              // too few vertices
      // Crossed quadrilaterals whose opposite edge midpoints coincide: the
      // vector area (t1 x second) vanishes with the midpoint distance.
      {V(0, 0, 0), V(2, 0, 0), V(1, 1, 0), V(1, -1, 0)},
      {V(0, 0, 0), V(2, 0, 0), V(2, 1, 0), V(0, -1, 0)},
  };
  for (auto const& c : cases) {
    // The constructor ends the process for such a panel, so it has to run in a child.
    auto r = testutil::runInChild([&] { element e(c, 0, 0, 1); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\t Error in element:compCentroidAndArea\n"
                         "\t Panel area is zero! There must be a bug here!!\n\t Exit ... \n"),
              std::string::npos)
        << r.out;
  }
}

TEST(EngineMessages, Layout) {
  ::testing::internal::CaptureStdout();
  rezu::warningMessage("a", "b");
  // Neither this nor the time report adds to the captured output, which holds the warning alone.
  rezu::progressReport("nothing");
  rezu::timeReport("nothing", 1.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n\t Warning in a\n\t b\n\n");
  auto r = testutil::runInChild([] { rezu::errorMessage("a", "b"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "\n\t Error in a\n\t b\n\t Exit ... \n");
}

TEST(PanelReader, ReadsPelzorLines) {
  // The letter fixes the vertex count, Q for four and T for three. The boundary index follows,
  // then x, y and z of the vertices.
  std::istringstream in("Q 2  0 0 0  1 0 0  1 1 0  0 1 0");
  element e;
  in >> e;
  EXPECT_EQ(e.shape(), 4u);
  EXPECT_EQ(e.boundaryIndex(), 2u);
  EXPECT_DOUBLE_EQ(e.area(), 1.0);
  std::istringstream bad("X 1 0 0 0");
  EXPECT_THROW(bad >> e, std::domain_error);
  // A triangle needs nine coordinates and gets five.
  std::istringstream shortv("T 1 0 0 0 1 0");
  EXPECT_THROW(shortv >> e, std::domain_error);
  // The negative index needs its own check, because extracting -1 into an unsigned number wraps to
  // a huge value without failing the stream.
  for (const char* boundary : {"Q -1  0 0 0  1 0 0  1 1 0  0 1 0", "Q x  0 0 0  1 0 0  1 1 0"}) {
    std::istringstream badIndex(boundary);
    EXPECT_THROW(badIndex >> e, std::domain_error) << boundary;
  }
}

// A whole Pelzor file: title, panels numbered from 0 in reading order (also
// when the list already holds panels), the largest conductor number.
TEST(PanelReader, ReadsAPelzorFile) {
  std::string path = testutil::makeTempDir("ombrix-pelzor") + "/p.txt";
  testutil::writeFile(path,
                      "0 mesh in Pelzor format output from Ombrix\n"
                      "Q 1  0 0 0  2 0 0  2 1 0  0 1 0  \n"
                      "* a comment line\n"
                      "T 3  0 0 1  1 0 1  0 1 1  \n");
  // The two panels already in the list must survive, so the new ones start at position 2 while
  // their names still start from 0.
  std::vector<element> panels(2);
  std::string title;
  // A start value above the file's largest index shows that the reader overwrites it and does not
  // merely raise it.
  unsigned long maxIndex = 99;
  EXPECT_EQ(rezu::readElementFile(path.c_str(), panels, title, maxIndex), 1);
  ASSERT_EQ(panels.size(), 4u);
  // The leading 0 of the first line is dropped, but the space after it stays in the title.
  EXPECT_EQ(title, " mesh in Pelzor format output from Ombrix");
  EXPECT_EQ(maxIndex, 3u);
  EXPECT_EQ(panels[2].name(), 0u);
  EXPECT_EQ(panels[3].name(), 1u);
  EXPECT_DOUBLE_EQ(panels[2].area(), 2.0);
  EXPECT_DOUBLE_EQ(panels[3].area(), 0.5);
  EXPECT_EQ(panels[3].boundaryIndex(), 3u);
}
