// Mesh-file reader with the structure file it needs. The input holds both:
// the structure file, a line "@mesh", then the mesh file (an input without
// that line is a structure file and an empty mesh file). A mesh that reads
// is then written in both formats and made into panels, as the run does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/condInfo.h"
#include "inc/element.h"
#include "mesh/mesh.h"
#include "tests/fuzz/fuzzSupport.h"

namespace {

void useMesh(mesh::Mesh const& m) {
  m.outputMesh("/dev/null", mesh::PATRAN_FORMAT);
  m.outputMesh("/dev/null", mesh::PELZOR_FORMAT);
  std::vector<rezu::vector3D<double>> corners;
  for (int i = 0; i < m.numCond_; ++i)
    for (int j = 0; j < m.numPanel(i); ++j) {
      corners.clear();
      for (int k = 0; k < m.numVertex(i, j); ++k)
        corners.push_back(m.node(i, m.globalNodeIndexOnOneCond(i, j, k)));
      rezu::element e(corners, j, i, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::splitAtMeshLine(data, size);
  std::string structure = fuzz::writeInput("structure.str", data, parts.first);
  std::string meshFile = fuzz::writeInput("input.mesh", data + parts.second, size - parts.second);
  std::vector<surf::CondInfo*> list;
  fuzz::runUntilFatal([&] {
    surf::readCondInfo(structure.c_str(), list);
    mesh::Mesh m;
    m.readMeshFile(list, meshFile.c_str());
    useMesh(m);
  });
  for (surf::CondInfo* c : list) delete c;
  return 0;
}
