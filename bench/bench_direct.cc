// Solver costs on copper bars of growing mesh density: formulation set-up,
// dense fill, assembly with LU factorisation, and whole runs per frequency
// for one and two conductors with the direct solver (-d 0) and with GMRES
// on the assembled operators (-d 1: right preconditioner, local
// coordinates). Prints CSV (panels, unknowns, seconds, GMRES iterations per
// solve, peak memory of the benchmark) unless another --benchmark_format is
// given:
//   build/bench_direct > solvers.csv
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/wire.h"
#include "extraction/extractZ.h"
#include "extraction/formulation.h"
#include "extraction/preconditioner.h"
#include "bench/benchReport.h"

namespace {

// Mesh densities (width, thickness, length divisions) of a 1000 x 10 x 2 um bar.
const int kDensity[][3] = {{2, 1, 5}, {3, 1, 8}, {4, 2, 10}, {6, 3, 16}, {8, 4, 20}};

// The resident-set peak since the last resetPeakMemory, in megabytes; the
// peak of the whole process where the kernel does not let it be reset.
bool peakIsReset = false;

void resetPeakMemory() {
  malloc_trim(0);  // hand freed memory back first, so it does not count
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  peakIsReset = static_cast<bool>(clear);
}

double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (peakIsReset && std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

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
    bench::Quiet q;
    mesh.generateMesh(list, true, true, false);
  }

  std::unique_ptr<surf::Formulation> formulation(surf::SimulationType simu,
                                                 surf::SolverType solver = surf::DIRECT) {
    return std::make_unique<surf::Formulation>(mesh, list, simu, surf::OLD, solver,
                                               surf::makeSurfConst(1e-6),
                                               solver == surf::DIRECT);
  }
};

void counters(benchmark::State& state, surf::Formulation const& f) {
  state.counters["panels"] = static_cast<double>(f.numPanel());
  state.counters["unknowns"] = static_cast<double>(f.totalNumUnknown());
  state.counters["peak_MB"] = peakMegabytes();
  state.counters["iterations_per_solve"] = 0.0;  // set by the iterative runs
}

void BM_FormulationSetup(benchmark::State& state) {
  resetPeakMemory();
  Structure s(static_cast<int>(state.range(0)), 1);
  std::unique_ptr<surf::Formulation> f;
  for (auto _ : state) {
    bench::Quiet q;
    f = s.formulation(surf::MQS);
  }
  counters(state, *f);
}

void BM_DenseFill(benchmark::State& state) {
  resetPeakMemory();
  Structure s(static_cast<int>(state.range(0)), 1);
  bench::Quiet q;
  auto f = s.formulation(surf::MQS);
  for (auto _ : state) f->setupSystem(1e9);
  counters(state, *f);
}

void BM_AssembleAndFactor(benchmark::State& state) {
  resetPeakMemory();
  Structure s(static_cast<int>(state.range(0)), 1);
  bench::Quiet q;
  auto f = s.formulation(surf::MQS);
  f->setupSystem(1e9);
  for (auto _ : state) {
    f->isOneSystemMatFormed_ = false;
    f->LUFactor();
  }
  counters(state, *f);
}

// One sample frequency of a whole run: fill, factor (the system or the
// preconditioner), every port's solves, terminal currents, inversion and
// result files; arguments: density, bars, simulation type, solver.
void BM_RunPerFrequency(benchmark::State& state) {
  int bars = static_cast<int>(state.range(1));
  auto simu = static_cast<surf::SimulationType>(state.range(2));
  auto solver = static_cast<surf::SolverType>(state.range(3));
  surf::PreconditionerType pre = solver == surf::DIRECT ? surf::NONE : surf::RIGHT_PRE_CONDITIONER;
  resetPeakMemory();
  Structure s(static_cast<int>(state.range(0)), bars);
  std::vector<int> iterations;
  {
    bench::Quiet q;
    auto f = s.formulation(simu, solver);
    surf::Preconditioner p(*f, pre, surf::makeSurfConst(1e-6), f->useGlobalCoord_);
    for (auto _ : state) {
      f->setupSystem(1e9);
      p.setup(1e9);
      surf::extractZ(surf::AUTO, pre, *f, p, s.list, s.mesh, surf::makeSurfConst(1e-6), solver,
                     simu);
    }
    iterations = bench::gmresIterations(q.sink.str());
    counters(state, *f);
  }
  if (!iterations.empty()) {
    double sum = 0.0;
    for (int n : iterations) sum += n;
    state.counters["iterations_per_solve"] = sum / static_cast<double>(iterations.size());
  }
}

}  // namespace

BENCHMARK(BM_FormulationSetup)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseFill)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleAndFactor)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunPerFrequency)
    ->ArgNames({"density", "bars", "simu", "solver"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}, {surf::MQS, surf::EMQS}, {surf::DIRECT, surf::ITERATIVE}})
    ->ArgsProduct({{4}, {1}, {surf::MQS, surf::EMQS}, {surf::DIRECT, surf::ITERATIVE}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  bench::initializeWithCsv(argc, argv);
  // Result files of the whole runs go to a scratch directory.
  char dir[] = "/tmp/ombrix-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
