// Straight bars of a rectangular spiral, one per path piece. Segment i keeps
// the piece's frame (X = X(i), Y = d(i), Z = X x Y) and gives w/2 to the
// corner at each joint: it runs from vertex(i) + (w/2) d(i) (i > 0) to
// vertex(i+1) - (w/2) d(i) (i < N-1), so its local box is
//   [-w/2, w/2] x [0, length] x [-t/2, t/2].
#ifndef OMBRIX_MESH_LINESEGMENT_H
#define OMBRIX_MESH_LINESEGMENT_H

#include <cstdint>
#include <vector>

#include "inc/vector3D.h"
#include "mesh/wirePath.h"

namespace mesh {

// Where a segment sits on the path.
enum SegmentPosition { FIRST_SEGMENT = 0, MIDDLE_SEGMENT = 1, LAST_SEGMENT = 2 };

struct LineSegment {
  std::uint64_t index = 0;
  std::uint64_t startVertexIndex = 0;
  std::uint64_t endVertexIndex = 0;
  rezu::vector3D<double> startVertex;  // origin of the local frame
  rezu::vector3D<double> endVertex;
  rezu::vector3D<double> unitX, unitY, unitZ;
  double length = 0.0;
  double width = 0.0;
  double thickness = 0.0;
  double x1 = 0.0, x2 = 0.0;
  double y1 = 0.0, y2 = 0.0;
  double z1 = 0.0, z2 = 0.0;
  std::int32_t segPosition = FIRST_SEGMENT;
};

struct LineSegmentList {
  double width = 0.0;
  double thickness = 0.0;
  std::vector<LineSegment> segments;  // in path order

  void setup(double width, double thickness, WirePath const& path);
  // Writes "seginfo.dat" in the current directory.
  void prnInfo() const;
};

}  // namespace mesh

#endif
