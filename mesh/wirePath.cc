/*
 * Writes a wire path as plain text, replacing any earlier dump: the cross-section, the vertices,
 * then length and directions piece by piece.
 */
#include "mesh/wirePath.h"

#include <fstream>

namespace mesh {

void WirePath::prnInfo() const {
  std::ofstream out("wirepath.dat", std::ios::out | std::ios::trunc);
  out << " <-------   wire path info  --------> " << '\n' << '\n';
  out << " width of wire path --> " << width << '\n' << '\n';
  out << " thickness of wire path --> " << thickness << '\n' << '\n';
  out << " # of vtx along wire path --> " << vertex.size() << '\n' << '\n';
  for (auto const& v : vertex) out << v << '\n';
  out << " # of segments --> " << length.size() << '\n' << '\n';
  // The count comes from length alone, so unitX and unitY must hold at least as many entries.
  for (std::size_t i = 0; i < length.size(); ++i) {
    out << " (" << i << ")th segment" << '\n';
    out << " length --> " << length[i] << '\n';
    out << " unix Y --> " << unitY[i] << '\n';
    out << " unix X --> " << unitX[i] << '\n';
  }
  out << '\n' << '\n';
}

}  // namespace mesh
