#include "mesh/corner.h"

#include <fstream>

namespace mesh {

void CornerList::setup(double w, double t, LineSegmentList const& list) {
  width = w;
  thickness = t;
  std::vector<LineSegment> const& seg = list.segments;
  corners.resize(seg.empty() ? 0 : seg.size() - 1);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    Corner& c = corners[i];
    c.index = i;
    c.leftSegIndex = i;
    c.backSegIndex = i + 1;
    c.length = w;
    c.width = w;
    c.thickness = t;
    c.leftSegCentroid = seg[i].endVertex;
    c.backSegCentroid = seg[i + 1].startVertex;
    c.unitX = seg[i].unitX;
    c.unitY = seg[i].unitY;
    c.unitZ = rezu::cross(c.unitX, c.unitY);
    c.x1 = -0.5 * w;
    c.x2 = 0.5 * w;
    c.y1 = 0.0;
    c.y2 = w;
    c.z1 = -0.5 * t;
    c.z2 = 0.5 * t;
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
    out << " local unit X => {" << c.unitX << "}" << '\n';
    out << " local unit Y => {" << c.unitY << "}" << '\n';
    out << " local unit Z => {" << c.unitZ << "}" << '\n';
    out << " x1 = " << c.x1 << " ; " << " x2 = " << c.x2 << " ; " << '\n';
    out << " y1 = " << c.y1 << " ; " << " y2 = " << c.y2 << " ; " << '\n';
    out << " z1 = " << c.z1 << " ; " << " z2 = " << c.z2 << " ; " << '\n';
  }
  out << '\n' << '\n';
}

}  // namespace mesh
