/*
 * Cuts a wire path into straight bars, one per path piece, each with a right-handed frame and a
 * box in that frame, and can list them in a text file. The bars depend on the path alone, so setup
 * runs again whenever the path or the cross-section changes.
 */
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
    // With w = 2, three pieces of length 10 give bars of 9, 8 and 9; a single piece keeps its 10.
    s.length = segmentLength(path.length[i], w, i, n);
    // A path of one piece counts as FIRST_SEGMENT, because i == 0 is tested before the last index.
    s.segPosition = i == 0 ? FIRST_SEGMENT : (i + 1 == n ? LAST_SEGMENT : MIDDLE_SEGMENT);
    setLocalBox(s, w, t, s.length);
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
    writeLocalFrame(out, s);
  }
  out << '\n' << '\n';
}

}  // namespace mesh
