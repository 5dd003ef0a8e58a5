// Structure-file reader with the conductor checks: any input either reads
// into a conductor list or ends with a fatal error. A list whose mesh is
// small is meshed as a run would mesh it, and the counts the size limits
// use must then be the mesher's own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/condInfo.h"
#include "mesh/mesh.h"
#include "mesh/meshCheck.h"
#include "mesh/meshSize.h"
#include "tests/fuzz/fuzzSupport.h"

namespace {

// Meshes beyond this are only counted: meshing them would slow the engine
// down without reaching code that smaller ones miss.
constexpr std::uint64_t kMaxMeshedPanels = 4096;

void checkAndMesh(std::vector<surf::CondInfo*> const& list, std::uint8_t flags) {
  bool nonUniform = flags & 1;
  bool quadOnly = flags & 2;
  bool checkAspectRatio = flags & 4;
  std::vector<mesh::MeshSize> counted = mesh::checkMeshSize(list, quadOnly);
  mesh::MeshSize total;
  for (auto const& s : counted) total += s;
  if (total.numPanel > kMaxMeshedPanels) return;

  mesh::Mesh m;
  m.generateMesh(list, nonUniform, quadOnly, checkAspectRatio);
  if (mesh::conductorSizes(m) != counted) __builtin_trap();
  // The structure checks a run makes next.
  mesh::checkBarOverlap(list);
  mesh::checkExtent(m);
  mesh::checkConductorContact(m);
  mesh::checkCoincidentPanels(m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = fuzz::writeInput("structure.str", data, size);
  // The meshing flags come from the input's first byte, so that every
  // mesher path is reached.
  std::uint8_t flags = size ? data[0] : 0;
  std::vector<surf::CondInfo*> list;
  fuzz::runUntilFatal([&] {
    surf::readCondInfo(path.c_str(), list);
    checkAndMesh(list, flags);
  });
  for (surf::CondInfo* c : list) delete c;
  return 0;
}
