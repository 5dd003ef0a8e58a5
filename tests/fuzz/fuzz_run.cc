// The whole run on what it reads: structure file (or structure and mesh
// file) -> mesh -> formulation -> preconditioner -> solve and impedance at
// one frequency, as main runs it. The input is one byte of options, then
// the structure file, then optionally a line "@mesh" and the mesh file.
// The option byte b chooses, as the command line would:
//   solver b % 3 (-d 0, 1, 2), simulation type (b / 3) % 3 (-s),
//   extraction (b / 9) % 3: whole matrix, one column (-l), transmission
//   line (-t 1), and the frequency (b / 27) % 4 from kFrequencies.
// Meshes beyond kMaxRunPanels panels are not computed, so that every
// execution takes milliseconds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/condInfo.h"
#include "driver/frequencySample.h"
#include "driver/surf.h"
#include "mesh/meshSize.h"
#include "tests/fuzz/fuzzSupport.h"

namespace {

constexpr std::uint64_t kMaxRunPanels = 48;
constexpr double kFrequencies[] = {1e9, 1e3, 1e6, 1e11};

struct Options {
  surf::SolverType solver;
  surf::SimulationType simu;
  int column = -1;
  bool transmissionLine = false;
  double frequency;
};

// The settings the option byte gives; a column of a grounded conductor,
// which the option check refuses, becomes the whole matrix.
Options decode(std::uint8_t b, std::vector<surf::CondInfo*> const& list) {
  Options o;
  o.solver = static_cast<surf::SolverType>(b % 3);
  o.simu = static_cast<surf::SimulationType>(b / 3 % 3);
  int const extraction = b / 9 % 3;
  o.frequency = kFrequencies[b / 27 % 4];
  if (extraction == 1 && !list.empty()) {
    std::size_t const c = b % list.size();
    if (list[c]->condType != surf::GROUNDED_COND) o.column = static_cast<int>(c);
  }
  o.transmissionLine = extraction == 2;
  return o;
}

std::uint64_t totalPanels(std::vector<mesh::MeshSize> const& sizes) {
  mesh::MeshSize total;
  for (auto const& s : sizes) total += s;
  return total.numPanel;
}

void run(std::string const& structure, std::string const* meshFile, Options const& o,
         std::vector<surf::CondInfo*> const& list) {
  // A generated mesh is counted before it is made.
  if (!meshFile && totalPanels(mesh::checkMeshSize(list, true)) > kMaxRunPanels) return;
  bool const direct = o.solver == surf::DIRECT;
  surf::Surf run(structure.c_str(), nullptr, meshFile ? meshFile->c_str() : nullptr, o.simu,
                 direct ? surf::NONE : surf::RIGHT_PRE_CONDITIONER, direct, surf::OLD,
                 surf::AUTO, o.solver, true, false, o.transmissionLine, true,
                 surf::FrequencySample(o.frequency, o.frequency, 1, surf::LOGRITHMIC), o.column,
                 list);
  if (totalPanels(mesh::conductorSizes(run.mesh)) > kMaxRunPanels) return;
  run.extract();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t const optionByte = data[0];
  ++data;
  --size;
  auto parts = fuzz::splitAtMeshLine(data, size);
  bool const hasMesh = parts.first < size;
  std::string structure = fuzz::writeInput("run.str", data, parts.first);
  std::string meshFile = fuzz::writeInput("run.mesh", data + parts.second, size - parts.second);
  std::vector<surf::CondInfo*> list;
  fuzz::InScratchDirectory const cwd("run");
  fuzz::runUntilFatal([&] {
    surf::readCondInfo(structure.c_str(), list);
    run(structure, hasMesh ? &meshFile : nullptr, decode(optionByte, list), list);
  });
  for (surf::CondInfo* c : list) delete c;
  return 0;
}
