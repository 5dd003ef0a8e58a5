// Corners of a rectangular spiral: corner i is the w x w x t block centred on
// path vertex i+1, between segments i and i+1. It uses segment i's frame with
// its origin at the end of segment i, so its local box is
//   [-w/2, w/2] x [0, w] x [-t/2, t/2];
// segment i enters through y = 0 and segment i+1 leaves through x = +w/2.
#ifndef OMBRIX_MESH_CORNER_H
#define OMBRIX_MESH_CORNER_H

#include <cstdint>
#include <vector>

#include "inc/vector3D.h"
#include "mesh/lineSegment.h"

namespace mesh {

struct Corner {
  std::uint64_t index = 0;
  std::uint64_t leftSegIndex = 0;  // the segment that enters
  std::uint64_t backSegIndex = 0;  // the segment that leaves
  rezu::vector3D<double> leftSegCentroid;  // origin of the local frame
  rezu::vector3D<double> backSegCentroid;
  rezu::vector3D<double> unitX, unitY, unitZ;
  double length = 0.0;
  double width = 0.0;
  double thickness = 0.0;
  double x1 = 0.0, x2 = 0.0;
  double y1 = 0.0, y2 = 0.0;
  double z1 = 0.0, z2 = 0.0;
};

struct CornerList {
  double width = 0.0;
  double thickness = 0.0;
  std::vector<Corner> corners;  // one per pair of consecutive segments

  void setup(double width, double thickness, LineSegmentList const& segments);
  // Writes "cornerinfo.dat" in the current directory.
  void prnInfo() const;
};

}  // namespace mesh

#endif
