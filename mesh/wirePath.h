// Centre line of a rectangular spiral: N straight pieces, each turning by a
// right angle from the one before.
//   d(0) = d0, d(i) = d(i-1) x n,  X(i) = d(i) x n  (width direction),
//   l(0) = l(1) = L0, l(i) = L0 + floor(i/2) (w + s),
//   vertex(i+1) = vertex(i) + l(i) d(i).
#ifndef OMBRIX_MESH_WIREPATH_H
#define OMBRIX_MESH_WIREPATH_H

#include <vector>

#include "inc/vector3D.h"

namespace mesh {

struct WirePath {
  double width = 0.0;
  double thickness = 0.0;
  std::vector<rezu::vector3D<double>> vertex;  // N + 1 path vertices
  std::vector<rezu::vector3D<double>> unitX;   // N width directions
  std::vector<rezu::vector3D<double>> unitY;   // N piece directions
  std::vector<double> length;                  // N piece lengths

  // Writes "wirepath.dat" in the current directory.
  void prnInfo() const;
};

}  // namespace mesh

#endif
