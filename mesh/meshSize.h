// Node and panel counts of conductor meshes, from the conductor descriptions
// alone (no mesh is built), and the check of a structure against the bounds
// of driver/sizeLimit.h.
#ifndef OMBRIX_MESH_MESHSIZE_H
#define OMBRIX_MESH_MESHSIZE_H

#include <cstdint>
#include <vector>

namespace surf {
class CondInfo;
}

namespace mesh {

class Mesh;

// Counts of one conductor mesh or of a whole mesh; saturating (see
// surf::addCount), so a sum of absurd counts still fails the bounds.
struct MeshSize {
  std::uint64_t numNode = 0;
  std::uint64_t numPanel = 0;
  std::uint64_t numNonContactPanel = 0;  // NON_CONTACT and BUFFER panels
  bool isLowerBound = false;  // counting stopped early, past the bounds

  MeshSize& operator+=(MeshSize const& other);
  bool operator==(MeshSize const& other) const;
};

// The counts that generateMesh gives conductor c with the quadOnly flag it
// is passed; false for a conductor it refuses (a type or a description it
// cannot mesh, or a division count below 1), which is left to its messages.
bool countConductorMesh(const surf::CondInfo& c, bool quadOnly, MeshSize& size);

// One entry per conductor (zero counts for one that cannot be counted).
// Ends the run when a conductor or the whole structure would exceed
// surf::kMaxMeshPanels or surf::kMaxMeshNodes, naming the conductor (the
// largest one for the whole structure), the counts and the bound.
std::vector<MeshSize> checkMeshSize(const std::vector<surf::CondInfo*>& conductors,
                                    bool quadOnly);

// The counts of every conductor of a mesh that exists.
std::vector<MeshSize> conductorSizes(Mesh const& m);

}  // namespace mesh

#endif
