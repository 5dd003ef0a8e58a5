// Direct-solver costs on copper bars of growing mesh density: formulation
// set-up, dense fill, assembly with LU factorisation, and whole runs per
// frequency for one and two conductors. Prints CSV (panels, unknowns,
// seconds, peak memory) unless another --benchmark_format is given:
//   build/bench_direct > direct.csv
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/wire.h"
#include "extraction/extractZ.h"
#include "extraction/formulation.h"
#include "extraction/preconditioner.h"

namespace {

// Mesh densities (width, thickness, length divisions) of a 1000 x 10 x 2 um bar.
const int kDensity[][3] = {{2, 1, 5}, {3, 1, 8}, {4, 2, 10}, {6, 3, 16}, {8, 4, 20}};

double peakMegabytes() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Console reports go nowhere while timing.
struct Quiet {
  std::ostringstream sink;
  std::streambuf* old;
  Quiet() : old(std::cout.rdbuf(sink.rdbuf())) {}
  ~Quiet() { std::cout.rdbuf(old); }
};

struct Structure {
  std::vector<std::unique_ptr<surf::Wire>> bars;
  std::vector<surf::CondInfo*> list;
  mesh::Mesh mesh;

  Structure(int density, int numBars) {
    int const* d = kDensity[density];
    for (int i = 0; i < numBars; ++i) {
      auto b = std::make_unique<surf::Wire>(surf::WIRE_COND, 1e-6);
      double x = 40.0 * i;
      b->p0 = {x, 0, 0};
      b->p1 = {x + 10, 0, 0};
      b->p2 = {x, 0, 2};
      b->p3 = {x, 1000, 0};
      b->nWidth = d[0];
      b->nThickness = d[1];
      b->nLength = d[2];
      b->conductivity = 5.8e7;
      list.push_back(b.get());
      bars.push_back(std::move(b));
    }
    Quiet q;
    mesh.generateMesh(list, true, true, false);
  }

  std::unique_ptr<surf::Formulation> formulation(surf::SimulationType simu) {
    return std::make_unique<surf::Formulation>(mesh, list, simu, surf::OLD, surf::DIRECT,
                                               surf::makeSurfConst(1e-6), true);
  }
};

void counters(benchmark::State& state, surf::Formulation const& f) {
  state.counters["panels"] = static_cast<double>(f.numPanel());
  state.counters["unknowns"] = static_cast<double>(f.totalNumUnknown());
  state.counters["peak_MB"] = peakMegabytes();
}

void BM_FormulationSetup(benchmark::State& state) {
  Structure s(static_cast<int>(state.range(0)), 1);
  std::unique_ptr<surf::Formulation> f;
  for (auto _ : state) {
    Quiet q;
    f = s.formulation(surf::MQS);
  }
  counters(state, *f);
}

void BM_DenseFill(benchmark::State& state) {
  Structure s(static_cast<int>(state.range(0)), 1);
  Quiet q;
  auto f = s.formulation(surf::MQS);
  for (auto _ : state) f->setupSystem(1e9);
  counters(state, *f);
}

void BM_AssembleAndFactor(benchmark::State& state) {
  Structure s(static_cast<int>(state.range(0)), 1);
  Quiet q;
  auto f = s.formulation(surf::MQS);
  f->setupSystem(1e9);
  for (auto _ : state) {
    f->isOneSystemMatFormed_ = false;
    f->LUFactor();
  }
  counters(state, *f);
}

// One sample frequency of a whole run: fill, factor, every port's solves,
// terminal currents, inversion and result files.
void BM_DirectRunPerFrequency(benchmark::State& state) {
  int bars = static_cast<int>(state.range(1));
  auto simu = static_cast<surf::SimulationType>(state.range(2));
  Structure s(static_cast<int>(state.range(0)), bars);
  Quiet q;
  auto f = s.formulation(simu);
  surf::Preconditioner none(*f, surf::NONE, surf::makeSurfConst(1e-6), true);
  for (auto _ : state) {
    f->setupSystem(1e9);
    surf::extractZ(surf::AUTO, surf::NONE, *f, none, s.list, s.mesh, surf::makeSurfConst(1e-6),
                   surf::DIRECT, simu);
  }
  counters(state, *f);
}

}  // namespace

BENCHMARK(BM_FormulationSetup)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseFill)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleAndFactor)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRunPerFrequency)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}, {surf::MQS, surf::EMQS}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool format = false;
  for (int i = 1; i < argc; ++i)
    format |= std::string(argv[i]).rfind("--benchmark_format", 0) == 0;
  static char csv[] = "--benchmark_format=csv";
  if (!format) args.push_back(csv);
  int n = static_cast<int>(args.size());
  // Result files of the whole runs go to a scratch directory.
  char dir[] = "/tmp/ombrix-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
