// Solver costs on copper bars of growing mesh density: formulation set-up,
// dense fill, assembly with LU factorisation, and whole runs per frequency
// for one and two conductors with the direct solver (-d 0) and with GMRES
// on the assembled operators (-d 1: right preconditioner, local
// coordinates). Every benchmark runs in a process of its own, so that the
// peak resident memory (peak_MB, from the kernel's account of that process)
// is its own. Prints CSV (panels, unknowns, seconds, GMRES iterations per
// solve, peak memory) unless another --benchmark_format is given; the peaks
// then follow as comment lines:
//   build/bench_direct > solvers.csv
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
#include "bench/benchReport.h"

namespace {

// Mesh densities (width, thickness, length divisions) of a 1000 x 10 x 2 um bar.
const int kDensity[][3] = {{2, 1, 5}, {3, 1, 8}, {4, 2, 10}, {6, 3, 16}, {8, 4, 20}};

// Set in the environment of the process that runs one benchmark.
const char kOneCase[] = "OMBRIX_BENCH_ONE_CASE";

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
  state.counters["iterations_per_solve"] = 0.0;  // set by the iterative runs
}

void BM_FormulationSetup(benchmark::State& state) {
  Structure s(static_cast<int>(state.range(0)), 1);
  std::unique_ptr<surf::Formulation> f;
  for (auto _ : state) {
    bench::Quiet q;
    f = s.formulation(surf::MQS);
  }
  counters(state, *f);
}

void BM_DenseFill(benchmark::State& state) {
  Structure s(static_cast<int>(state.range(0)), 1);
  bench::Quiet q;
  auto f = s.formulation(surf::MQS);
  for (auto _ : state) f->setupSystem(1e9);
  counters(state, *f);
}

// The fill is not timed; it gives every factorisation a fresh system.
void BM_AssembleAndFactor(benchmark::State& state) {
  Structure s(static_cast<int>(state.range(0)), 1);
  bench::Quiet q;
  auto f = s.formulation(surf::MQS);
  for (auto _ : state) {
    state.PauseTiming();
    f->setupSystem(1e9);
    state.ResumeTiming();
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

// The output of a child that runs argv, and its peak resident memory in
// megabytes; false when it could not run or failed.
bool runChild(std::vector<std::string> const& argv, std::string& out, double& peakMB) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  pid_t const pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    dup2(fd[1], STDOUT_FILENO);
    close(fd[1]);
    std::vector<char*> args;
    for (std::string const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    setenv(kOneCase, "1", 1);
    execv("/proc/self/exe", args.data());
    _exit(127);
  }
  close(fd[1]);
  out.clear();
  char buf[4096];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fd[0]);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> lines(std::string const& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

// Lists the benchmarks that the arguments select, then runs each in a child
// and adds its peak memory to its CSV line.
int runEachInOwnProcess(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  bool csv = true;
  for (int i = 1; i < argc; ++i)
    if (args[i].rfind("--benchmark_format", 0) == 0) csv = args[i] == "--benchmark_format=csv";
  std::vector<std::string> list = args;
  list.push_back("--benchmark_list_tests=true");
  std::string out;
  double peak = 0.0;
  if (!runChild(list, out, peak)) return 1;
  bool header = false;
  for (std::string const& name : lines(out)) {
    std::vector<std::string> one = args;
    one.push_back("--benchmark_filter=^" + name + "$");
    if (!runChild(one, out, peak)) {
      std::cout << "# " << name << " failed" << std::endl;
      continue;
    }
    if (!csv) {
      std::cout << out << "# " << name << ": peak_MB " << peak << std::endl;
      continue;
    }
    for (std::string const& line : lines(out)) {
      if (line.rfind("name,", 0) == 0) {
        if (!header) std::cout << line << ",\"peak_MB\"" << std::endl;
        header = true;
      } else if (!line.empty() && line[0] == '"') {
        std::cout << line << "," << peak << std::endl;
      }
    }
  }
  return 0;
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
  if (std::getenv(kOneCase) == nullptr) {
    // Result files of the whole runs go to a scratch directory.
    char dir[] = "/tmp/ombrix-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
    return runEachInOwnProcess(argc, argv);
  }
  bench::initializeWithCsv(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
