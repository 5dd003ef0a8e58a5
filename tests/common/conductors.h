// Conductor descriptions built field by field for the tests.
#ifndef OMBRIX_TESTS_COMMON_CONDUCTORS_H
#define OMBRIX_TESTS_COMMON_CONDUCTORS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/otherShape.h"
#include "driver/rectSpiral.h"
#include "driver/ring.h"
#include "driver/spiral.h"
#include "driver/wire.h"
#include "mesh/mesh.h"

namespace meshtest {

using V = rezu::vector3D<double>;

// Owns the conductors and hands out the pointer list the mesh takes.
struct Structure {
  // Both vectors grow together in add, so list[i] points to the object held by owned[i]. The
  // objects sit on the heap: their addresses survive vector growth and end with the Structure.
  std::vector<std::unique_ptr<surf::CondInfo>> owned;
  std::vector<surf::CondInfo*> list;

  // Returns the concrete type, so a test can still change fields of a conductor after adding it.
  template <class T>
  T* add(std::unique_ptr<T> c) {
    // Taken before the move, which leaves c null.
    T* raw = c.get();
    owned.push_back(std::move(c));
    list.push_back(raw);
    return raw;
  }

  // p0 is the corner the three edges share: p1 ends the width, p2 the thickness and p3 the length.
  // The division counts follow the same order, whereas countBox takes width, length, thickness.
  surf::Wire* bar(V p0, V p1, V p2, V p3, int nWidth, int nThickness, int nLength,
                  double unit = 1.0, int type = surf::WIRE_COND, double sigma = 5.8e7) {
    auto w = std::make_unique<surf::Wire>(type, unit);
    w->p0 = p0;
    w->p1 = p1;
    w->p2 = p2;
    w->p3 = p3;
    w->nWidth = nWidth;
    w->nThickness = nThickness;
    w->nLength = nLength;
    w->conductivity = sigma;
    return add(std::move(w));
  }

  // Axis-aligned bar of width w (x), thickness t (z) and length l (y).
  surf::Wire* box(double w, double t, double l, int nWidth, int nThickness, int nLength,
                  double unit = 1.0, int type = surf::WIRE_COND) {
    // box(2, 1, 10, ...) gives p1 = (2, 0, 0), p2 = (0, 0, 1) and p3 = (0, 10, 0), so the edges
    // are square to each other.
    return bar(V(0, 0, 0), V(w, 0, 0), V(0, 0, t), V(0, l, 0), nWidth, nThickness, nLength,
               unit, type);
  }

  surf::Ring* ring(double outer, double inner, double gap, double thickness, int nWidth,
                   int nThickness, int nLength, double unit = 1.0, V centre = V(0, 0, 0),
                   V axis = V(0, 0, 1), V start = V(1, 0, 0)) {
    auto r = std::make_unique<surf::Ring>(surf::RING_COND, unit);
    r->p0 = centre;
    // The distance from p0 to p1 equals thickness only if axis has unit length.
    r->p1 = centre + thickness * axis;
    r->p2 = centre + start;
    r->outerRadius = outer;
    r->innerRadius = inner;
    r->gapFraction = gap;
    r->nWidth = nWidth;
    r->nThickness = nThickness;
    r->nLength = nLength;
    r->conductivity = 5.8e7;
    return add(std::move(r));
  }

  // The strip is outer - inner wide and moves out by nextInner - inner per turn; turns may be
  // fractional. With inner 10, outer 12, nextInner 15 and 2 turns, the inner edge runs from radius
  // 10 to 20, with a gap of 3 between turns.
  surf::Spiral* spiral(double inner, double outer, double nextInner, double turns,
                       double thickness, int nWidth, int nThickness, int nLength,
                       double unit = 1.0, V centre = V(0, 0, 0), V axis = V(0, 0, 1),
                       V start = V(1, 0, 0)) {
    auto s = std::make_unique<surf::Spiral>(surf::SPIRAL_COND, unit);
    s->p0 = centre;
    s->p1 = centre + thickness * axis;
    // MeshSpiral takes the strip's height from |p1 - p0|, so axis must be a unit vector here too.
    s->p2 = centre + start;
    s->innerRadius = inner;
    s->outerRadius = outer;
    s->nextInnerRadius = nextInner;
    s->numTurns = turns;
    s->nWidth = nWidth;
    s->nThickness = nThickness;
    s->nLength = nLength;
    s->conductivity = 5.8e7;
    return add(std::move(s));
  }

  // A rectangular spiral of fullTurns, halfTurns and extra segments in the
  // plane through start with the given normal.
  surf::RectSpiral* rectSpiral(std::int64_t fullTurns, std::int64_t halfTurns,
                               std::int64_t extraSegments, double width, double spacing,
                               double thickness, double firstLength, std::int64_t nw,
                               std::int64_t nh, std::int64_t nFirstLength, double unit = 1.0,
                               V start = V(0, 0, 0), V direction = V(1, 0, 0),
                               V normal = V(0, 0, 1), double sigma = 5.8e7) {
    // Unlike the shapes above, this one is placed by a start point and two directions, and its
    // size comes from turn counts and lengths instead of corner points.
    auto r = std::make_unique<surf::RectSpiral>(surf::RECT_SPIRAL_COND, unit);
    r->numFullTurns = fullTurns;
    r->numHalfTurns = halfTurns;
    r->numExtraSegments = extraSegments;
    r->width = width;
    r->spacing = spacing;
    r->thickness = thickness;
    r->firstLength = firstLength;
    r->nwinc = nw;
    r->nhinc = nh;
    r->nFirstLength = nFirstLength;
    r->conductivity = sigma;
    r->startPoint = start;
    r->direction = direction;
    r->normal = normal;
    return add(std::move(r));
  }

  // Sets no geometry: the caller fills in the shape through the returned pointer before meshing.
  surf::OtherShape* other(double unit = 1.0, int type = surf::OTHER_SHAPE_COND) {
    auto o = std::make_unique<surf::OtherShape>(type, unit);
    o->conductivity = 5.8e7;
    return add(std::move(o));
  }
};

// Meshes the structure with the report kept off the test output.
inline std::unique_ptr<mesh::Mesh> generate(Structure const& s, bool nonUniform = true,
                                            bool quadOnly = true, bool check = false) {
  // The defaults mesh non-uniformly with quadrilaterals only and leave the aspect ratio check off;
  // a test of that check has to pass true.
  auto m = std::make_unique<mesh::Mesh>();
  ::testing::internal::CaptureStdout();
  m->generateMesh(s.list, nonUniform, quadOnly, check);
  ::testing::internal::GetCapturedStdout();
  return m;
}

}  // namespace meshtest

#endif
