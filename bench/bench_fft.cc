// Grid convolution by FFT on grids of 16^3 to 128^3 points (doubled grids of
// 32^3 to 256^3), for the real 1/r kernel and the complex e^(ikr)/r kernel,
// against one plain forward and one inverse in-place 3-D transform of the
// doubled grid (estimating planner, plans made beforehand, as the
// convolution's plans are cached). Prints CSV:
//   grid,kernel,seconds per conv,seconds per reference pair,ratio
//   build/bench_fft > fft.csv
#include <benchmark/benchmark.h>
#include <fftw.h>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inc/gridData.h"
#include "inc/kernel.h"

namespace {

using C = std::complex<double>;

// A grid step in metres, and a conductor's wavenumber of that scale.
const double kStep = 1e-6;
const C kWaveNumber(-1.5e5, -1.5e5);

std::vector<fftw_complex> randomValues(std::uint64_t n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<fftw_complex> v(n);
  for (auto& x : v) x = fftw_complex{u(gen), u(gen)};
  return v;
}

// Projected charges on the nx x ny x nz part of the padded grid data.
template <class Data>
void loadCharges(Data& d, std::vector<fftw_complex> const& q, std::uint64_t n) {
  std::uint64_t m = 0;
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t j = 0; j < 2 * n; ++j)
      for (std::uint64_t k = 0; k < 2 * n; ++k)
        d.gridData_(i, j, k) = j < n && k < n ? q[m++] : fftw_complex{0.0, 0.0};
}

template <class T1, class Kernel>
void convolution(benchmark::State& state, Kernel const& kernel) {
  std::uint64_t const n = static_cast<std::uint64_t>(state.range(0));
  rezu::GridData<T1, C, Kernel> d;
  d.reset();
  d.resize(n, n, n, kStep);
  d.conv_.setKernel(kernel);
  d.conv_.setupKernel(d.kernel_);
  d.conv_.fftOnKernel(d.kernel_);
  std::vector<fftw_complex> const q = randomValues(n * n * n);
  for (auto _ : state) {
    state.PauseTiming();
    loadCharges(d, q, n);
    state.ResumeTiming();
    d.convolve();
    benchmark::DoNotOptimize(d.gridData_.data());
  }
}

void BM_ConvReal(benchmark::State& state) {
  convolution<double>(state, rezu::OneOverR());
}

void BM_ConvComplex(benchmark::State& state) {
  convolution<C>(state, rezu::EikrOverR<C>(kWaveNumber));
}

// One forward and one inverse transform of the doubled grid.
void BM_ReferencePair(benchmark::State& state) {
  int const n2 = 2 * static_cast<int>(state.range(0));
  std::uint64_t const length = std::uint64_t(n2) * n2 * n2;
  std::vector<fftw_complex> const q = randomValues(length);
  std::vector<fftw_complex> a(length);
  int const flags = FFTW_IN_PLACE | FFTW_ESTIMATE;
  fftwnd_plan fwd = fftw3d_create_plan(n2, n2, n2, FFTW_BACKWARD, flags);
  fftwnd_plan inv = fftw3d_create_plan(n2, n2, n2, FFTW_FORWARD, flags);
  for (auto _ : state) {
    state.PauseTiming();
    a = q;
    state.ResumeTiming();
    fftwnd_one(fwd, a.data(), nullptr);
    fftwnd_one(inv, a.data(), nullptr);
    benchmark::DoNotOptimize(a.data());
  }
  fftwnd_destroy_plan(fwd);
  fftwnd_destroy_plan(inv);
}

// Collects seconds per iteration by benchmark and grid (the least over
// --benchmark_repetitions, the least disturbed by other load), and prints
// the table.
class CsvTable : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(Context const&) override { return true; }
  void ReportRuns(std::vector<Run> const& runs) override {
    for (Run const& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      double const t = r.real_accumulated_time / static_cast<double>(r.iterations);
      auto& best = seconds_[r.run_name.function_name]
                       .emplace(std::stoi(r.run_name.args), t)
                       .first->second;
      if (t < best) best = t;
    }
  }
  void Finalize() override {
    std::printf("grid,kernel,seconds per conv,seconds per reference pair,ratio\n");
    for (auto const& [grid, ref] : seconds_["BM_ReferencePair"]) {
      for (auto const& [bench, kernel] : {std::pair<std::string, char const*>{"BM_ConvReal", "1/r"},
                                          {"BM_ConvComplex", "e^(ikr)/r"}}) {
        auto it = seconds_[bench].find(grid);
        if (it == seconds_[bench].end()) continue;
        std::printf("%d^3,%s,%.6g,%.6g,%.3f\n", grid, kernel, it->second, ref, it->second / ref);
      }
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, std::map<int, double>> seconds_;
};

}  // namespace

BENCHMARK(BM_ConvReal)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvComplex)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePair)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CsvTable table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
  return 0;
}
