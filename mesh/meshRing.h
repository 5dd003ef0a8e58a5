// Mesh of an annular sector (conductor type 2).
#ifndef OMBRIX_MESH_MESHRING_H
#define OMBRIX_MESH_MESHRING_H

#include "mesh/meshCond.h"

namespace surf {
class Ring;
}

namespace mesh {

class MeshRing : public MeshCond {
 public:
  MeshRing(const surf::Ring* ring, bool nonUniform, bool quadOnly, bool checkAspectRatio);
  ~MeshRing() override = default;

  // Box: x the radius, y the angle in radians, z the height.
  void mapToCube(const surf::Ring* ring);

  // The counts the constructor gives this description (see
  // MeshCond::countBox); false when a division count is below 1.
  static bool countMesh(const surf::Ring* ring, bool quadOnly, MeshSize& size);
  // (r, angle, z) -> (r cos angle, r sin angle, z).
  void mapPolarToCard();
};

}  // namespace mesh

#endif
