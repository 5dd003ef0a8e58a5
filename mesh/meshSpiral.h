// Mesh of a flat circular spiral strip (conductor type 3).
#ifndef OMBRIX_MESH_MESHSPIRAL_H
#define OMBRIX_MESH_MESHSPIRAL_H

#include "mesh/meshCond.h"

namespace surf {
class Spiral;
}

namespace mesh {

class MeshSpiral : public MeshCond {
 public:
  MeshSpiral(const surf::Spiral* spiral, bool nonUniform, bool quadOnly,
             bool checkAspectRatio);
  ~MeshSpiral() override = default;

  // Box: x the radius at the start, y the angle in radians, z the height.
  void mapToCube(const surf::Spiral* spiral);

  // The counts the constructor gives this description (see
  // MeshCond::countBox); false when a division count is below 1.
  static bool countMesh(const surf::Spiral* spiral, bool quadOnly, MeshSize& size);
  // (x, angle, z) -> (r cos angle, r sin angle, z) with r = x + pitch * angle.
  void mapPolarToCard(const surf::Spiral* spiral);
};

}  // namespace mesh

#endif
