/*
 * Meshes an annular sector as a straight box whose axes are radius, angle and height, then bends
 * the finished nodes into shape. The constructor's order matters: the limits and divisions must be
 * set before the cube is meshed, and the polar step must run before the move to global
 * coordinates, since it reads x as radius and y as angle.
 */
#include "mesh/meshRing.h"

#include <cmath>

#include "driver/ring.h"
#include "inc/constants.h"

namespace mesh {

namespace {

using rezu::kPi;

}  // namespace

MeshRing::MeshRing(const surf::Ring* ring, bool nonUniform, bool quadOnly,
                   bool checkAspectRatio) {
  setupBox(nonUniform, quadOnly, checkAspectRatio, ring->p0, ring->p2, ring->p1);
  mapToCube(ring);
  meshCube(ring);
  mapPolarToCard();
  transferToGlobalCoord();
}

void MeshRing::mapToCube(const surf::Ring* ring) {
  x1_ = ring->innerRadius;
  x2_ = ring->outerRadius;
  y1_ = 0.0;
  // With gapFraction 0.25 the sector spans 0.75 * 2 pi = 1.5 pi radians.
  y2_ = (1.0 - ring->gapFraction) * 2.0 * kPi;
  z1_ = 0.0;
  z2_ = (ring->p1 - ring->p0).length();
  nx_ = ring->nWidth;
  ny_ = ring->nLength;
  nz_ = ring->nThickness;
  // y is an angle: a step along it is this long at the mean radius.
  lengthStepScale_ = 0.5 * (x1_ + x2_);
}

void MeshRing::mapPolarToCard() {
  for (auto& p : nodeList)
    p = rezu::vector3D<double>(p.x * std::cos(p.y), p.x * std::sin(p.y), p.z);
}

bool MeshRing::countMesh(const surf::Ring* ring, bool quadOnly, MeshSize& size) {
  if (ring->nWidth < 1 || ring->nLength < 1 || ring->nThickness < 1) return false;
  size = countBox(ring->nWidth, ring->nLength, ring->nThickness, quadOnly, false);
  return true;
}

}  // namespace mesh
