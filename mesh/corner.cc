/*
 * Derives a corner block from each pair of consecutive segments and dumps the blocks as text.
 * LineSegmentList::setup must fill the list first, since the corners copy its shortened ends and
 * unit vectors.
 */
#include "mesh/corner.h"

#include <fstream>

namespace mesh {

void CornerList::setup(double w, double t, LineSegmentList const& list) {
  width = w;
  thickness = t;
  std::vector<LineSegment> const& seg = list.segments;
  // An empty list is tested apart because the unsigned 0 - 1 would wrap to a huge count; three
  // segments give two corners.
  corners.resize(seg.empty() ? 0 : seg.size() - 1);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    Corner& c = corners[i];
    c.index = i;
    c.leftSegIndex = i;
    c.backSegIndex = i + 1;
    c.length = w;
    c.width = w;
    c.thickness = t;
    // Segment i stops w/2 before the shared vertex, which puts that vertex at local y = w/2.
    c.leftSegCentroid = seg[i].endVertex;
    c.backSegCentroid = seg[i + 1].startVertex;
    c.unitX = seg[i].unitX;
    c.unitY = seg[i].unitY;
    c.unitZ = rezu::cross(c.unitX, c.unitY);
    setLocalBox(c, w, t, w);
  }
}

void CornerList::prnInfo() const {
  std::ofstream out("cornerinfo.dat", std::ios::out | std::ios::trunc);
  out << " <-----   corner info  -----> " << '\n' << '\n';
  for (std::size_t k = 0; k < corners.size(); ++k) {
    Corner const& c = corners[k];
    out << " line " << k << " : " << '\n';
    out << " index => " << c.index << '\n';
    out << " left segment index => " << c.leftSegIndex << '\n';
    out << " back segment index => " << c.backSegIndex << '\n';
    out << " left seg centroid  => }" << c.leftSegCentroid << "}" << '\n';
    out << " back seg centroid => }" << c.backSegCentroid << "}" << '\n';
    writeLocalFrame(out, c);
  }
  out << '\n' << '\n';
}

}  // namespace mesh
