// Mesher costs: rectangular spirals of ten turns at growing division counts,
// the spiral mesher alone and the whole mesh with its vertex list. Prints CSV
// (panels, nodes, seconds) unless another --benchmark_format is given:
//   build/bench_mesh > mesh.csv
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/rectSpiral.h"
#include "mesh/mesh.h"
#include "mesh/meshRectSpiral.h"
#include "bench/benchReport.h"

namespace {

// Divisions across the width, across the thickness and along the first
// segment of a ten-turn spiral 10 um wide, 2 um thick, 5 um apart.
const int kDivisions[][3] = {{2, 1, 5}, {4, 2, 10}, {8, 4, 20}, {12, 6, 40}};

std::unique_ptr<surf::RectSpiral> tenTurns(int density) {
  int const* d = kDivisions[density];
  auto r = std::make_unique<surf::RectSpiral>(surf::RECT_SPIRAL_COND, 1e-6);
  r->numFullTurns = 10;
  r->width = 10;
  r->spacing = 5;
  r->thickness = 2;
  r->firstLength = 100;
  r->nwinc = d[0];
  r->nhinc = d[1];
  r->nFirstLength = d[2];
  r->conductivity = 5.8e7;
  r->direction = {1, 0, 0};
  r->normal = {0, 0, 1};
  return r;
}

void counters(benchmark::State& state, mesh::MeshCond const& m) {
  state.counters["panels"] = static_cast<double>(m.panelList_.size());
  state.counters["nodes"] = static_cast<double>(m.nodeList.size());
}

void BM_RectSpiralMesher(benchmark::State& state) {
  auto r = tenTurns(static_cast<int>(state.range(0)));
  std::unique_ptr<mesh::MeshRectSpiral> m;
  for (auto _ : state) {
    m = std::make_unique<mesh::MeshRectSpiral>(r.get(), true, true, false);
    benchmark::DoNotOptimize(m->nodeList.data());
  }
  counters(state, *m);
}

// generateMesh as a run does it: the mesher, the totals and the vertex list.
void BM_RectSpiralGenerateMesh(benchmark::State& state) {
  auto r = tenTurns(static_cast<int>(state.range(0)));
  std::vector<surf::CondInfo*> list = {r.get()};
  std::unique_ptr<mesh::Mesh> m;
  for (auto _ : state) {
    bench::Quiet q;
    m = std::make_unique<mesh::Mesh>();
    m->generateMesh(list, true, true, false);
  }
  counters(state, *m->meshCondList_[0]);
}

}  // namespace

BENCHMARK(BM_RectSpiralMesher)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectSpiralGenerateMesh)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  bench::initializeWithCsv(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
