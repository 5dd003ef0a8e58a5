/*
 * Turns a bar given by corner p0 and its neighbours p1, p2 and p3 into a box with local x across
 * the width, y along the length and z through the thickness. The constructor sets up the axes,
 * sizes the box, meshes it and moves the nodes to global coordinates; countMesh works from the
 * division counts alone.
 */
#include "mesh/meshWire.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "driver/wire.h"

namespace mesh {

namespace {

// |s| may miss 1 by rounding only.
constexpr double kAxisTolerance = 1e-9;

}  // namespace

MeshWire::MeshWire(const surf::Wire* bar, bool nonUniform, bool quadOnly,
                   bool checkAspectRatio) {
  setupBox(nonUniform, quadOnly, checkAspectRatio, bar->p0, bar->p1, bar->p2);
  // Needs unitY_ and may replace origin_, so it runs between setupBox and the transfer.
  mapToCube(bar);
  meshCube(bar);
  transferToGlobalCoord();
}

void MeshWire::mapToCube(const surf::Wire* bar) {
  struct Side {
    rezu::vector3D<double> end;
    char const* name;
  } const sides[] = {{bar->p1, "p1 - p0, the width"},
                     {bar->p2, "p2 - p0, the thickness"},
                     {bar->p3, "p3 - p0, the length"}};
  for (Side const& side : sides)
    if ((side.end - bar->p0).length() == 0.0) {
      std::cout << "\t meshWire : MeshWire"
                << "\t The wire has a side of length 0 (" << side.name << ")" << std::endl;
      throw std::domain_error("Error in meshWire");
    }
  // The loop above has ruled out a zero length, which has no direction to normalize.
  rezu::vector3D<double> d = (bar->p3 - bar->p0).normalize();
  // Cosine between the length and unitY_: with unitY_ = (0, 1, 0), p0 = (0, 0, 0) and p3 = (0, -5,
  // 0), s is -1, so the origin moves to p3 and y runs 0 to 5 back to p0.
  double s = d * unitY_;
  // Written so that a NaN fails too.
  if (!(std::fabs(std::fabs(s) - 1.0) <= kAxisTolerance)) {
    std::cout << "\t meshWire : MeshWire"
              << "\t The wire has unorthogonal sides" << std::endl;
    throw std::domain_error("Error in meshWire");
  }
  // The box extends along +unitY_ from its origin.
  if (s < 0.0) origin_ = bar->p3;
  x1_ = 0.0;
  x2_ = (bar->p1 - bar->p0).length();
  y1_ = 0.0;
  y2_ = (bar->p3 - bar->p0).length();
  z1_ = 0.0;
  z2_ = (bar->p2 - bar->p0).length();
  nx_ = bar->nWidth;
  nz_ = bar->nThickness;
  ny_ = bar->nLength;
}

bool MeshWire::countMesh(const surf::Wire* bar, bool quadOnly, MeshSize& size) {
  // On false, size is left untouched.
  if (bar->nWidth < 1 || bar->nLength < 1 || bar->nThickness < 1) return false;
  size = countBox(bar->nWidth, bar->nLength, bar->nThickness, quadOnly,
                  bar->condType == surf::GROUNDED_COND);
  return true;
}

}  // namespace mesh
