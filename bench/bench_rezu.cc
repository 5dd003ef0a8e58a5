// The default solver (GMRES on the precorrected-FFT operators, -d 2) on
// structures of growing size, beside GMRES on the assembled operators (-d 1)
// and the direct solver (-d 0) where they fit: a bar refined in place, a
// rectangular spiral of more and more turns, and an array of more and more
// parallel bars (one driven, the others grounded), a bus of long thin bars
// of more and more bars (one driven), and one such bar refined in place,
// whose cross-sections fall on one grid point (and a 2-turn rectangular
// spiral refined in place, spiral2, for the memory table). MQS at 100 MHz (or
// --frequency=F), one excitation per frequency. Every case runs in a child
// process of its own, so that its peak resident memory is its own. Prints CSV:
//
//   structure, solver, panels, unknowns, setup_s, per_frequency_s,
//   matvec_s, gmres_iterations, peak_MB, KB_per_panel
//
// (CPU seconds), then the fitted exponents t ~ panels^a of the product and
// of the time per frequency per structure and solver, as comment lines.
//   build/bench_rezu [--max-panels=N] [--dense-max-panels=N] [--direct-max-panels=N]
//                    [--structure=bar|spiral|array|bus|thinbar] [--frequency=F]
//   build/bench_rezu --sweep[=turns]   resident memory over a 20-frequency sweep
//   build/bench_rezu [--structure=...] --stages=n   resident memory after each stage
//   build/bench_rezu [--structure=...] --list       panel counts of the sizes
//   build/bench_rezu --memory [--structure=thinbar|spiral2] [--solver=0|1|2]
//                    [--frequency=F] [--simulation=0|1|2]
//       the printed memory estimates against the peak resident memory and
//       the peak address space mapped from the formulation on, CSV:
//       structure, size, solver, simulation, frequency, panels, unknowns,
//       estimate_MB, peak_resident_MB, their ratio, address_space_MB,
//       peak_mapped_MB, their ratio, and the LU factors' entries per row
// The direct solver needs minutes and gigabytes from about 1500 panels on.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/rectSpiral.h"
#include "driver/wire.h"
#include "extraction/extractZ.h"
#include "extraction/formulation.h"
#include "extraction/preconditioner.h"
#include "inc/vec.h"
#include "bench/benchReport.h"

namespace {

constexpr double kUnit = 1e-6;
// The sample frequency, 100 MHz unless --frequency= says otherwise.
double gFrequency = 1e8;

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One line of /proc/self/status ("VmRSS:", "VmHWM:", "VmSize:", "VmPeak:")
// in megabytes.
double statusMegabytes(std::string const& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  return 0.0;
}

double residentMegabytes() { return statusMegabytes("VmRSS:"); }

// The conductors of one case and their mesh.
struct Structure {
  std::vector<std::unique_ptr<surf::CondInfo>> owned;
  std::vector<surf::CondInfo*> list;
  mesh::Mesh mesh;

  surf::Wire* bar(double x, double w, double t, double l, int nw, int nt, int nl, int type) {
    auto b = std::make_unique<surf::Wire>(type, kUnit);
    b->p0 = {x, 0, 0};
    b->p1 = {x + w, 0, 0};
    b->p2 = {x, 0, t};
    b->p3 = {x, l, 0};
    b->nWidth = nw;
    b->nThickness = nt;
    b->nLength = nl;
    b->conductivity = 5.8e7;
    surf::Wire* raw = b.get();
    list.push_back(raw);
    owned.push_back(std::move(b));
    return raw;
  }

  // A copper rectangular spiral of a 10 um wide, 2 um thick track from the
  // origin along x, its axis along z.
  void rectSpiral(int turns, double spacing, double firstLength, int nw, int nh, int nFirst) {
    auto r = std::make_unique<surf::RectSpiral>(surf::RECT_SPIRAL_COND, kUnit);
    r->numFullTurns = turns;
    r->width = 10;
    r->spacing = spacing;
    r->thickness = 2;
    r->firstLength = firstLength;
    r->nwinc = nw;
    r->nhinc = nh;
    r->nFirstLength = nFirst;
    r->conductivity = 5.8e7;
    r->startPoint = {0, 0, 0};
    r->direction = {1, 0, 0};
    r->normal = {0, 0, 1};
    list.push_back(r.get());
    owned.push_back(std::move(r));
  }

  void generate() {
    bench::Quiet q;
    mesh.generateMesh(list, true, true, false);
  }
};

// Size parameter n of each family; the panel counts grow about as n^2.
void build(std::string const& family, int n, Structure& s) {
  if (family == "bar") {
    // 200 x 20 x 20 um, divisions n x n x 10n: refined in place.
    s.bar(0, 20, 20, 200, n, n, 10 * n, surf::WIRE_COND);
  } else if (family == "spiral") {
    // n full turns of a 10 um wide, 2 um thick track at a 20 um spacing.
    s.rectSpiral(n, 20, 40, 2, 1, 2);
  } else if (family == "spiral2") {
    // 2 turns of a 10 um wide, 2 um thick track 5 um apart, first segment
    // 50 um; 2n x n divisions across, 6n along the first segment.
    s.rectSpiral(2, 5, 50, 2 * n, n, 6 * n);
  } else if (family == "bus") {
    // 4 n bars of 1000 x 10 x 2 um at a 20 um pitch, 6 x 4 x 20 divisions.
    for (int i = 0; i < 4 * n; ++i)
      s.bar(20.0 * i, 10, 2, 1000, 6, 4, 20, i == 0 ? surf::WIRE_COND : surf::GROUNDED_COND);
  } else if (family == "thinbar") {
    // 1000 x 10 x 2 um, divisions 2n x n x 5n: refined in place.
    s.bar(0, 10, 2, 1000, 2 * n, n, 5 * n, surf::WIRE_COND);
  } else {
    // 10 n bars of 500 x 10 x 2 um at a 30 um pitch; the first is driven.
    for (int i = 0; i < 10 * n; ++i)
      s.bar(30.0 * i, 10, 2, 500, 2, 1, 24, i == 0 ? surf::WIRE_COND : surf::GROUNDED_COND);
  }
  s.generate();
}

// The direct solve works on the assembled global matrix without a
// preconditioner; GMRES is right-preconditioned, as in a run.
std::pair<bool, surf::PreconditionerType> solverSetup(surf::SolverType solver) {
  if (solver == surf::DIRECT) return {true, surf::NONE};
  return {false, surf::RIGHT_PRE_CONDITIONER};
}

struct Result {
  double panels = 0, unknowns = 0, setup = 0, perFrequency = 0, matvec = 0, iterations = 0;
  double peakMB = 0;
};

// One case in this process; the parent measures the peak memory.
Result runCase(std::string const& family, int n, surf::SolverType solver) {
  Result r;
  Structure s;
  build(family, n, s);
  auto const [global, pre] = solverSetup(solver);
  surf::SurfConst const c = surf::makeSurfConst(kUnit);
  bench::Quiet q;
  double t = cpuSeconds();
  surf::Formulation f(s.mesh, s.list, surf::MQS, surf::OLD, solver, c, global);
  surf::Preconditioner p(f, pre, c, global);
  r.setup = cpuSeconds() - t;
  t = cpuSeconds();
  f.setupSystem(gFrequency);
  if (solver != surf::DIRECT) p.setup(gFrequency);
  surf::extractZ(surf::AUTO, pre, f, p, s.list, s.mesh, c, solver, surf::MQS);
  r.perFrequency = cpuSeconds() - t;
  std::vector<int> const it = bench::gmresIterations(q.sink.str());
  for (int k : it) r.iterations += k / static_cast<double>(it.size());
  r.panels = static_cast<double>(f.numPanel());
  r.unknowns = static_cast<double>(f.totalNumUnknown());
  if (solver != surf::DIRECT) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int const N = static_cast<int>(f.totalNumUnknown());
    TNT::Vector<std::complex<double>> x(N), y(N);
    int const reps = 5;
    double sum = 0.0;
    for (int k = 0; k < reps; ++k) {
      for (int i = 0; i < N; ++i) x[i] = std::complex<double>(u(gen), u(gen));
      double const t0 = cpuSeconds();
      f.matMultVec(y, x);
      sum += cpuSeconds() - t0;
    }
    r.matvec = sum / reps;
  }
  return r;
}

// Resident memory after each stage of one default-solver case.
void stages(std::string const& family, int n) {
  Structure s;
  build(family, n, s);
  surf::SurfConst const c = surf::makeSurfConst(kUnit);
  std::vector<std::pair<std::string, double>> rss = {{"mesh", residentMegabytes()}};
  {
    bench::Quiet q;
    surf::Formulation f(s.mesh, s.list, surf::MQS, surf::OLD, surf::ITERATIVE_WITH_rEZU, c, false);
    rss.emplace_back("formulation", residentMegabytes());
    surf::Preconditioner p(f, surf::RIGHT_PRE_CONDITIONER, c, false);
    f.setupSystem(gFrequency);
    rss.emplace_back("setupSystem", residentMegabytes());
    p.setup(gFrequency);
    rss.emplace_back("preconditioner", residentMegabytes());
    surf::extractZ(surf::AUTO, surf::RIGHT_PRE_CONDITIONER, f, p, s.list, s.mesh, c,
                   surf::ITERATIVE_WITH_rEZU, surf::MQS);
    rss.emplace_back("solve", residentMegabytes());
    std::cout.rdbuf(q.old);
    std::cout << "# panels " << f.numPanel() << ", unknowns " << f.totalNumUnknown()
              << ", rezu estimate " << (f.estimateMemoryUsage_rezu() >> 20) << " MB\n";
    auto describe = [](char const* name, auto const& op) {
      rezu::Grid const& g = op.grid();
      rezu::GridElement const& ge = *op.sourceGridElement();
      std::size_t pairs = 0;
      for (std::size_t i = 0; i < ge.numPanel(); ++i)
        pairs += ge.regularNeighbor(i).size() + ge.irregularNeighbor(i).size();
      std::cout << "# " << name << ": grid " << g.nx() << " x " << g.ny() << " x " << g.nz()
                << ", step " << g.h() << ", near pairs per source panel "
                << static_cast<double>(pairs) / static_cast<double>(ge.numPanel())
                << ", estimate " << (op.bestCost() >> 20) << " MB\n";
    };
    for (auto const& op : f.equa1Rezu_) describe("equation 1", op);
    describe("equation 2a", f.equa2aStaticRezu_);
  }
  for (auto const& e : rss) std::cout << e.first << "," << e.second << "\n";
}

// Runs fn() in a child process and reads its result back; peakMB gets the
// child's peak resident memory. False when the child failed.
template <class R, class Fn>
bool inChild(Fn fn, R& r, double& peakMB) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  pid_t const pid = fork();
  if (pid == 0) {
    close(fd[0]);
    R const got = fn();
    ssize_t const w = write(fd[1], &got, sizeof got);
    _exit(w == static_cast<ssize_t>(sizeof got) ? 0 : 1);
  }
  close(fd[1]);
  ssize_t const got = read(fd[0], &r, sizeof r);
  close(fd[0]);
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return got == static_cast<ssize_t>(sizeof r) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the case in a child; false when the child failed.
bool runInChild(std::string const& family, int n, surf::SolverType solver, Result& r) {
  return inChild([&] { return runCase(family, n, solver); }, r, r.peakMB);
}

// One whole run against the memory estimate that its formulation printed:
// the peak resident memory of the process (what /usr/bin/time -v shows) and
// the peak address space mapped from the formulation on (what the check
// compares with the address space left under a limit).
struct MemoryResult {
  double panels = 0, unknowns = 0, estimateMB = 0, addressSpaceMB = 0, peakMappedMB = 0,
         peakResidentMB = 0, luPerRow = 0;
};

// The number after the first occurrence of label in out, 0 if none.
double numberAfter(std::string const& out, std::string const& label) {
  std::size_t const at = out.find(label);
  return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + label.size());
}

MemoryResult memoryCase(std::string const& family, int n, surf::SolverType solver,
                        surf::SimulationType simu) {
  MemoryResult r;
  Structure s;
  build(family, n, s);
  auto const [global, pre] = solverSetup(solver);
  surf::SurfConst const c = surf::makeSurfConst(kUnit);
  double const mappedBefore = statusMegabytes("VmSize:");
  {
    bench::Quiet q;
    surf::Formulation f(s.mesh, s.list, simu, surf::OLD, solver, c, global);
    surf::Preconditioner p(f, pre, c, global);
    f.setupSystem(gFrequency);
    if (solver != surf::DIRECT) p.setup(gFrequency);
    surf::extractZ(surf::AUTO, pre, f, p, s.list, s.mesh, c, solver, simu);
    r.panels = static_cast<double>(f.numPanel());
    r.unknowns = static_cast<double>(f.totalNumUnknown());
    std::string const out = q.sink.str();
    r.estimateMB = numberAfter(out, "Estimated memory usage by the whole program := ");
    r.addressSpaceMB = numberAfter(
        out, "Estimated memory usage by the formulation and the solves in address space := ");
    r.luPerRow = numberAfter(out, "The number of nonzero's after LU :=") / r.unknowns;
  }
  r.peakMappedMB = statusMegabytes("VmPeak:") - mappedBefore;
  r.peakResidentMB = statusMegabytes("VmHWM:");
  return r;
}

// Least-squares slope of log y against log x.
double exponent(std::vector<double> const& x, std::vector<double> const& y) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  double const m = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double const a = std::log(x[i]), b = std::log(y[i]);
    sx += a;
    sy += b;
    sxx += a * a;
    sxy += a * b;
  }
  return (m * sxy - sx * sy) / (m * sxx - sx * sx);
}

// Approximate panel count of size n, for choosing which cases to run.
double panelEstimate(std::string const& family, int n) {
  if (family == "bar") return 42.0 * n * n;
  if (family == "spiral") return 37.0 * n * n + 50.0 * n;
  if (family == "bus") return 448.0 * 4 * n;
  if (family == "thinbar") return 34.0 * n * n;
  if (family == "spiral2") return 450.0 * n * n;
  return 2.0 * 10 * n * (2 * 24 + 24 + 2);
}

// The largest size of a family: the bus and the thin bar stop at 64 bars
// and at 32 x 16 x 80 (about 2 GB and 0.5 GB), where their series end.
int largestSize(std::string const& family) {
  return family == "bus" || family == "thinbar" ? 16 : 37;
}

// The estimate against the peaks on bars and spirals of some 500 to 18000
// panels, at the frequency of --frequency= (else 1 MHz and 1 GHz) and the
// simulation type of --simulation= (else MQS and EMQS).
void memoryTable(std::vector<std::string> const& families, surf::SolverType solver,
                 std::vector<double> const& frequencies,
                 std::vector<surf::SimulationType> const& simus, double maxPanels) {
  std::map<std::string, std::vector<int>> const sizes = {{"thinbar", {4, 6, 12, 16, 22}},
                                                         {"spiral2", {1, 2, 3, 4, 5, 6}}};
  std::cout << "structure,size,solver,simulation,frequency,panels,unknowns,estimate_MB,"
               "peak_resident_MB,estimate_over_resident,address_space_MB,peak_mapped_MB,"
               "address_space_over_mapped,lu_entries_per_row"
            << std::endl;
  for (std::string const& family : families) {
    auto const found = sizes.find(family);
    if (found == sizes.end()) continue;
    for (int n : found->second) {
      if (panelEstimate(family, n) > maxPanels) continue;
      for (surf::SimulationType simu : simus)
        for (double f : frequencies) {
          gFrequency = f;
          MemoryResult r;
          double resident = 0.0;
          if (!inChild([&] { return memoryCase(family, n, solver, simu); }, r, resident)) {
            std::cout << "# " << family << " size " << n << " failed" << std::endl;
            continue;
          }
          std::cout << family << "," << n << "," << solver << "," << simu << "," << f << ","
                    << r.panels << "," << r.unknowns << "," << r.estimateMB << ","
                    << r.peakResidentMB << "," << r.estimateMB / r.peakResidentMB << ","
                    << r.addressSpaceMB << "," << r.peakMappedMB << ","
                    << r.addressSpaceMB / r.peakMappedMB << "," << r.luPerRow << std::endl;
        }
    }
  }
}

// The resident memory after each of 20 frequencies on one structure.
void sweep(int n) {
  Structure s;
  build("spiral", n, s);
  surf::SurfConst const c = surf::makeSurfConst(kUnit);
  std::vector<double> rss;
  {
    bench::Quiet q;
    surf::Formulation f(s.mesh, s.list, surf::MQS, surf::OLD, surf::ITERATIVE_WITH_rEZU, c, false);
    surf::Preconditioner p(f, surf::RIGHT_PRE_CONDITIONER, c, false);
    for (int k = 0; k < 20; ++k) {
      double const fk = 1e6 * std::pow(10.0, 2.0 * k / 19.0);  // 1 MHz to 100 MHz
      f.setupSystem(fk);
      p.setup(fk);
      surf::extractZ(surf::AUTO, surf::RIGHT_PRE_CONDITIONER, f, p, s.list, s.mesh, c,
                     surf::ITERATIVE_WITH_rEZU, surf::MQS);
      q.sink.str("");
      rss.push_back(residentMegabytes());
    }
  }
  std::cout << "frequency_index,resident_MB\n";
  for (std::size_t k = 0; k < rss.size(); ++k) std::cout << k << "," << rss[k] << "\n";
  double lo = rss[1], hi = rss[1];
  for (std::size_t k = 1; k < rss.size(); ++k) {
    lo = std::min(lo, rss[k]);
    hi = std::max(hi, rss[k]);
  }
  std::cout << "# resident memory after frequencies 2 to 20: " << lo << " to " << hi
            << " MB (spread " << 100.0 * (hi - lo) / lo << " %)\n";
}

}  // namespace

int main(int argc, char** argv) {
  double maxPanels = 60000, denseMaxPanels = 3000, directMaxPanels = 1500;
  std::vector<std::string> families = {"bar", "spiral", "array", "bus", "thinbar"};
  bool memory = false;
  bool familyGiven = false;
  surf::SolverType memorySolver = surf::ITERATIVE_WITH_rEZU;
  std::vector<double> frequencies = {1e6, 1e9};
  std::vector<surf::SimulationType> simus = {surf::MQS, surf::EMQS};
  for (int i = 1; i < argc; ++i) {
    std::string const a = argv[i];
    auto value = [&a](std::string const& key) { return a.substr(key.size()); };
    if (a.rfind("--max-panels=", 0) == 0) maxPanels = std::stod(value("--max-panels="));
    else if (a.rfind("--dense-max-panels=", 0) == 0)
      denseMaxPanels = std::stod(value("--dense-max-panels="));
    else if (a.rfind("--direct-max-panels=", 0) == 0)
      directMaxPanels = std::stod(value("--direct-max-panels="));
    else if (a.rfind("--structure=", 0) == 0) {
      families = {value("--structure=")};
      familyGiven = true;
    } else if (a.rfind("--frequency=", 0) == 0) {
      gFrequency = std::stod(value("--frequency="));
      frequencies = {gFrequency};
    } else if (a == "--list") {
      for (std::string const& family : families)
        for (int n : {1, 2, 3, 4, 6, 8, 11, 16, 22, 32, 37}) {
          Structure st;
          build(family, n, st);
          std::cout << family << " " << n << " " << st.mesh.totalNumPanel_ << "\n";
        }
      return 0;
    } else if (a.rfind("--stages=", 0) == 0) {
      stages(families.front(), std::atoi(value("--stages=").c_str()));
      return 0;
    } else if (a == "--memory") {
      memory = true;
    } else if (a.rfind("--solver=", 0) == 0) {
      memorySolver = static_cast<surf::SolverType>(std::atoi(value("--solver=").c_str()));
    } else if (a.rfind("--simulation=", 0) == 0) {
      simus = {static_cast<surf::SimulationType>(std::atoi(value("--simulation=").c_str()))};
    } else if (a.rfind("--sweep", 0) == 0) {
      sweep(a.size() > 8 ? std::atoi(a.c_str() + 8) : 6);
      return 0;
    } else {
      std::cerr << "unknown argument " << a << "\n";
      return 1;
    }
  }
  char dir[] = "/tmp/ombrix-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  if (memory) {
    if (!familyGiven) families = {"thinbar", "spiral2"};
    double const limit = memorySolver == surf::DIRECT      ? directMaxPanels
                         : memorySolver == surf::ITERATIVE ? denseMaxPanels
                                                           : maxPanels;
    memoryTable(families, memorySolver, frequencies, simus, limit);
    return 0;
  }

  std::cout << "structure,solver,panels,unknowns,setup_s,per_frequency_s,matvec_s,"
               "gmres_iterations,peak_MB,KB_per_panel"
            << std::endl;
  struct Series {
    std::vector<double> panels, matvec, perFrequency, kbPerPanel;
  };
  std::map<std::string, Series> series;
  std::vector<int> const sizes = {1, 2, 3, 4, 6, 8, 11, 16, 22, 32, 37};
  int const solvers[] = {surf::ITERATIVE_WITH_rEZU, surf::ITERATIVE, surf::DIRECT};
  for (std::string const& family : families) {
    for (int n : sizes) {
      double const est = panelEstimate(family, n);
      if (est < 700.0 || est > maxPanels || n > largestSize(family)) continue;
      for (int sv : solvers) {
        auto const solver = static_cast<surf::SolverType>(sv);
        if (solver == surf::ITERATIVE && est > denseMaxPanels) continue;
        if (solver == surf::DIRECT && est > directMaxPanels) continue;
        Result r;
        if (!runInChild(family, n, solver, r)) {
          std::cout << "# " << family << " size " << n << " solver " << sv << " failed\n";
          continue;
        }
        double const kb = 1024.0 * r.peakMB / r.panels;
        std::cout << family << "," << sv << "," << r.panels << "," << r.unknowns << ","
                  << r.setup << "," << r.perFrequency << "," << r.matvec << "," << r.iterations
                  << "," << r.peakMB << "," << kb << std::endl;
        Series& ser = series[family + " -d " + std::to_string(sv)];
        ser.panels.push_back(r.panels);
        ser.matvec.push_back(r.matvec > 0 ? r.matvec : 1e-9);
        ser.perFrequency.push_back(r.perFrequency);
        ser.kbPerPanel.push_back(kb);
      }
    }
  }
  for (auto const& e : series) {
    Series const& s = e.second;
    if (s.panels.size() < 2) continue;
    std::cout << "# " << e.first << ": panels " << s.panels.front() << " to " << s.panels.back()
              << ", exponent of the product " << exponent(s.panels, s.matvec)
              << ", of the time per frequency " << exponent(s.panels, s.perFrequency)
              << ", KB per panel " << s.kbPerPanel.front() << " to " << s.kbPerPanel.back()
              << std::endl;
  }
  return 0;
}
