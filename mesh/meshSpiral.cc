#include "mesh/meshSpiral.h"

#include <cmath>

#include "driver/spiral.h"
#include "inc/constants.h"

namespace mesh {

namespace {

using rezu::kPi;
using rezu::kTwoPi;

// Radial advance of the strip per radian.
double pitch(const surf::Spiral* spiral) {
  return (spiral->nextInnerRadius - spiral->innerRadius) / kTwoPi;
}

}  // namespace

MeshSpiral::MeshSpiral(const surf::Spiral* spiral, bool nonUniform, bool quadOnly,
                       bool checkAspectRatio) {
  setupBox(nonUniform, quadOnly, checkAspectRatio, spiral->p0, spiral->p2, spiral->p1);
  mapToCube(spiral);
  meshCube(spiral);
  mapPolarToCard(spiral);
  transferToGlobalCoord();
}

void MeshSpiral::mapToCube(const surf::Spiral* spiral) {
  x1_ = spiral->innerRadius;
  x2_ = spiral->outerRadius;
  y1_ = 0.0;
  y2_ = spiral->numTurns * 2.0 * kPi;
  z1_ = 0.0;
  z2_ = (spiral->p1 - spiral->p0).length();
  nx_ = spiral->nWidth;
  ny_ = spiral->nLength;
  nz_ = spiral->nThickness;
  // y is an angle: a step along it is this long at the strip's mean radius
  // (across the width and along the turns).
  lengthStepScale_ = 0.5 * (x1_ + x2_) + pitch(spiral) * 0.5 * y2_;
}

void MeshSpiral::mapPolarToCard(const surf::Spiral* spiral) {
  double p = pitch(spiral);
  for (auto& n : nodeList) {
    double r = n.x + p * n.y;
    n = rezu::vector3D<double>(r * std::cos(n.y), r * std::sin(n.y), n.z);
  }
}

bool MeshSpiral::countMesh(const surf::Spiral* spiral, bool quadOnly, MeshSize& size) {
  if (spiral->nWidth < 1 || spiral->nLength < 1 || spiral->nThickness < 1) return false;
  size = countBox(spiral->nWidth, spiral->nLength, spiral->nThickness, quadOnly, false);
  return true;
}

}  // namespace mesh
