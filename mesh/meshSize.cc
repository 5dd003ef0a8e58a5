/*
 * Predicts the node and panel counts of conductors from their descriptions, so that an oversized
 * structure is rejected before it is meshed. Each conductor is sent to the counter of its mesh
 * class, checked against the bounds by itself, and then added to a total that is checked once at
 * the end. The same record can also be filled from a finished mesh, which lets predicted and real
 * counts be compared.
 */
#include "mesh/meshSize.h"

#include <algorithm>
#include <string>

#include "driver/condInfo.h"
#include "driver/rectSpiral.h"
#include "driver/ring.h"
#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "driver/spiral.h"
#include "driver/wire.h"
#include "mesh/mesh.h"
#include "mesh/meshCond.h"
#include "mesh/meshRectSpiral.h"
#include "mesh/meshRing.h"
#include "mesh/meshSpiral.h"
#include "mesh/meshWire.h"

namespace mesh {

MeshSize& MeshSize::operator+=(MeshSize const& other) {
  numNode = surf::addCount(numNode, other.numNode);
  numPanel = surf::addCount(numPanel, other.numPanel);
  numNonContactPanel = surf::addCount(numNonContactPanel, other.numNonContactPanel);
  // One early-stopped count makes the whole sum a lower bound, and later additions cannot clear
  // the flag.
  isLowerBound = isLowerBound || other.isLowerBound;
  return *this;
}

// isLowerBound takes no part, so a partial count equals a full one with the same three numbers.
bool MeshSize::operator==(MeshSize const& other) const {
  return numNode == other.numNode && numPanel == other.numPanel &&
         numNonContactPanel == other.numNonContactPanel;
}

bool countConductorMesh(const surf::CondInfo& c, bool quadOnly, MeshSize& size) {
  // The same dispatch as generateMesh; a grounded bar is meshed with
  // quadrilaterals only.
  switch (c.condType) {
    case surf::WIRE_COND:
    case surf::GROUNDED_COND:
      // The type tag alone is not enough: the cast yields null when the object is not of the
      // tagged class, and the conductor then counts as uncountable.
      if (auto bar = dynamic_cast<const surf::Wire*>(&c))
        return MeshWire::countMesh(bar, c.condType == surf::GROUNDED_COND || quadOnly, size);
      return false;
    case surf::RING_COND:
      if (auto ring = dynamic_cast<const surf::Ring*>(&c))
        return MeshRing::countMesh(ring, quadOnly, size);
      return false;
    case surf::SPIRAL_COND:
      if (auto spiral = dynamic_cast<const surf::Spiral*>(&c))
        return MeshSpiral::countMesh(spiral, quadOnly, size);
      return false;
    case surf::RECT_SPIRAL_COND:
      // Always meshed with quadrilaterals only.
      if (auto spiral = dynamic_cast<const surf::RectSpiral*>(&c))
        return MeshRectSpiral::countMesh(spiral, size);
      return false;
    default:
      return false;
  }
}

namespace {

// Passing either bound is enough, while a count exactly at its bound is accepted.
bool exceedsBound(MeshSize const& s) {
  return s.numPanel > surf::kMaxMeshPanels || s.numNode > surf::kMaxMeshNodes;
}

std::string describe(MeshSize const& s) {
  auto number = [](std::uint64_t n) {
    // A saturated count has lost its true value, so words are printed in place of a misleading
    // number.
    return n == surf::kCountOverflow ? std::string("more than 2^64") : std::to_string(n);
  };
  return std::string(s.isLowerBound ? "at least " : "") + number(s.numNode) + " nodes and " +
         number(s.numPanel) + " panels";
}

const std::string kBound = "more than the " + std::to_string(surf::kMaxMeshNodes) +
                           " nodes or " + std::to_string(surf::kMaxMeshPanels) +
                           " panels that a run accepts. Please check the numbers of divisions.";

}  // namespace

std::vector<MeshSize> checkMeshSize(const std::vector<surf::CondInfo*>& conductors,
                                    bool quadOnly) {
  const char* where = "mesh::checkMeshSize";
  std::vector<MeshSize> sizes(conductors.size());
  MeshSize total;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < conductors.size(); ++i) {
    // Skipped conductors keep their slot in sizes, so index i means the same conductor in both
    // vectors.
    if (conductors[i] == nullptr || !countConductorMesh(*conductors[i], quadOnly, sizes[i]))
      continue;
    if (exceedsBound(sizes[i]))
      surf::errorMessage(where, "Conductor " + std::to_string(i) + " would be meshed into " +
                                    describe(sizes[i]) + ": " + kBound);
    // Ranks by panels only, and the strict comparison keeps the first of equals: panel counts 10,
    // 40, 40 give largest = 1.
    if (sizes[i].numPanel > sizes[largest].numPanel) largest = i;
    total += sizes[i];
  }
  // An empty list leaves the total at zero, so sizes[largest] is not read in that case.
  if (exceedsBound(total))
    surf::errorMessage(where, "The structure would be meshed into " + describe(total) +
                                  " (the largest, conductor " + std::to_string(largest) +
                                  ", into " + describe(sizes[largest]) + "): " + kBound);
  return sizes;
}

std::vector<MeshSize> conductorSizes(Mesh const& m) {
  std::vector<MeshSize> sizes;
  for (MeshCond const* c : m.meshCondList_) {
    MeshSize s;
    s.numNode = c->nodeList.size();
    s.numPanel = c->panelList_.size();
    // The clamp must come before the cast, because -1 would otherwise become 2^64 - 1.
    s.numNonContactPanel = static_cast<std::uint64_t>(std::max(c->numNonContactPanel_, 0));
    sizes.push_back(s);
  }
  return sizes;
}

}  // namespace mesh
