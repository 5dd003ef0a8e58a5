#include "mesh/lineSegment.h"

#include <fstream>

namespace mesh {

void LineSegmentList::setup(double w, double t, WirePath const& path) {
  width = w;
  thickness = t;
  const std::size_t n = path.length.size();
  segments.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    LineSegment& s = segments[i];
    s.index = i;
    s.startVertexIndex = i;
    s.endVertexIndex = i + 1;
    s.width = w;
    s.thickness = t;
    s.unitX = path.unitX[i];
    s.unitY = path.unitY[i];
    s.unitZ = rezu::cross(s.unitX, s.unitY);
    // The free ends of the path keep their full length.
    s.startVertex = path.vertex[i];
    if (i > 0) s.startVertex += (0.5 * w) * s.unitY;
    s.endVertex = path.vertex[i + 1];
    if (i + 1 < n) s.endVertex -= (0.5 * w) * s.unitY;
    s.length = (s.endVertex - s.startVertex).length();
    s.segPosition = i == 0 ? FIRST_SEGMENT : (i + 1 == n ? LAST_SEGMENT : MIDDLE_SEGMENT);
    s.x1 = -0.5 * w;
    s.x2 = 0.5 * w;
    s.y1 = 0.0;
    s.y2 = s.length;
    s.z1 = -0.5 * t;
    s.z2 = 0.5 * t;
  }
}

void LineSegmentList::prnInfo() const {
  std::ofstream out("seginfo.dat", std::ios::out | std::ios::trunc);
  out << " <-----  line segment info  -----> " << '\n' << '\n';
  for (std::size_t k = 0; k < segments.size(); ++k) {
    LineSegment const& s = segments[k];
    out << " line " << k << " : " << '\n';
    out << " index => " << s.index << '\n';
    out << " start vertex index => " << s.startVertexIndex << '\n';
    out << " end vertex index => " << s.endVertexIndex << '\n';
    out << " start vertex  => }" << s.startVertex << "}" << '\n';
    out << " end vertex => }" << s.endVertex << "}" << '\n';
    out << " local unit X => {" << s.unitX << "}" << '\n';
    out << " local unit Y => {" << s.unitY << "}" << '\n';
    out << " local unit Z => {" << s.unitZ << "}" << '\n';
    out << " x1 = " << s.x1 << " ; " << " x2 = " << s.x2 << " ; " << '\n';
    out << " y1 = " << s.y1 << " ; " << " y2 = " << s.y2 << " ; " << '\n';
    out << " z1 = " << s.z1 << " ; " << " z2 = " << s.z2 << " ; " << '\n';
  }
  out << '\n' << '\n';
}

}  // namespace mesh
