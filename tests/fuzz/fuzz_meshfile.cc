// Mesh-file reader with the structure file it needs. The input holds both:
// the structure file, a line "@mesh", then the mesh file (an input without
// that line is a structure file and an empty mesh file). A mesh that reads
// is then written in both formats and made into panels, as the run does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/condInfo.h"
#include "inc/element.h"
#include "mesh/mesh.h"
#include "tests/fuzz/fuzzSupport.h"

namespace {

constexpr char kSeparator[] = "@mesh\n";

// Offset of the first line "@mesh" (or size when there is none), and the
// offset of the line after it.
std::pair<std::size_t, std::size_t> split(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t n = sizeof(kSeparator) - 1;
  for (std::size_t at = 0; at + n - 1 <= size;) {
    bool lineStart = at == 0 || text[at - 1] == '\n';
    if (lineStart && std::memcmp(text + at, kSeparator, n - 1) == 0 &&
        (at + n - 1 == size || text[at + n - 1] == '\n'))
      return {at, std::min(size, at + n)};
    const void* nl = std::memchr(text + at, '\n', size - at);
    if (!nl) break;
    at = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
  }
  return {size, size};
}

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
  auto parts = split(data, size);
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
