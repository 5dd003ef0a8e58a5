// Straight bars of a rectangular spiral, one per path piece. Segment i keeps
// the piece's frame (X = X(i), Y = d(i), Z = X x Y) and gives w/2 to the
// corner at each joint: it runs from vertex(i) + (w/2) d(i) (i > 0) to
// vertex(i+1) - (w/2) d(i) (i < N-1), so its local box is
//   [-w/2, w/2] x [0, length] x [-t/2, t/2],
// length = l(i) - w/2 [i > 0] - w/2 [i < N-1].
#ifndef OMBRIX_MESH_LINESEGMENT_H
#define OMBRIX_MESH_LINESEGMENT_H

#include <cstdint>
#include <ostream>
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

// Length of segment i of n on a path piece of length pieceLength: the path's
// own numbers, so that a rigid motion of the spiral, which only rounds its
// vertices, leaves every length and step count as it is.
inline double segmentLength(double pieceLength, double width, std::uint64_t i, std::uint64_t n) {
  double length = pieceLength;
  if (i > 0) length -= 0.5 * width;
  if (i + 1 < n) length -= 0.5 * width;
  return length;
}

// The local box [-w/2, w/2] x [0, length] x [-t/2, t/2] of a segment or a
// corner (a corner's length is w).
template <class Piece>
void setLocalBox(Piece& p, double w, double t, double length) {
  p.x1 = -0.5 * w;
  p.x2 = 0.5 * w;
  p.y1 = 0.0;
  p.y2 = length;
  p.z1 = -0.5 * t;
  p.z2 = 0.5 * t;
}

// The frame and box lines of one entry of "seginfo.dat" or "cornerinfo.dat".
template <class Piece>
void writeLocalFrame(std::ostream& out, Piece const& p) {
  out << " local unit X => {" << p.unitX << "}" << '\n';
  out << " local unit Y => {" << p.unitY << "}" << '\n';
  out << " local unit Z => {" << p.unitZ << "}" << '\n';
  out << " x1 = " << p.x1 << " ; " << " x2 = " << p.x2 << " ; " << '\n';
  out << " y1 = " << p.y1 << " ; " << " y2 = " << p.y2 << " ; " << '\n';
  out << " z1 = " << p.z1 << " ; " << " z2 = " << p.z2 << " ; " << '\n';
}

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
