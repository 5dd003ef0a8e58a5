// Mesh of a straight rectangular bar (conductor types 1 and 4).
#ifndef OMBRIX_MESH_MESHWIRE_H
#define OMBRIX_MESH_MESHWIRE_H

#include "mesh/meshCond.h"

namespace surf {
class Wire;
}

namespace mesh {

class MeshWire : public MeshCond {
 public:
  // Throws std::domain_error("Error in meshWire") when p3 - p0 is not along
  // the local y axis (after printing the reason).
  MeshWire(const surf::Wire* bar, bool nonUniform, bool quadOnly, bool checkAspectRatio);
  ~MeshWire() override = default;

  void mapToCube(const surf::Wire* bar);

  // The counts the constructor gives this description (see
  // MeshCond::countBox); false when a division count is below 1.
  static bool countMesh(const surf::Wire* bar, bool quadOnly, MeshSize& size);
};

}  // namespace mesh

#endif
