// One collocation evaluation (source panel, evaluation panel) of the static
// and full-wave schemes, for near and far pairs. The sources alternate
// between two panels, as in a dense fill where the source changes per call.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "inc/element.h"
#include "inc/fullwaveCollocation.h"
#include "inc/staticCollocation.h"

namespace {

using rezu::element;
using V = rezu::vector3D<double>;
using C = std::complex<double>;
using Ops = std::vector<rezu::DifferentialOperator>;

element quad(V o, V a, V b) { return element({o, o + a, o + a + b, o + b}, 0, 0, 1); }

struct Pairs {
  std::vector<element> src;
  element nearEval, farEval;
};

Pairs makePairs() {
  Pairs p;
  p.src.push_back(quad(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)));
  p.src.push_back(quad(V(1, 0, 0), V(1, 0, 0), V(0, 1, 0)));
  // A neighbour at a right angle and a panel ten sizes away.
  p.nearEval = quad(V(0, 1, 0), V(2, 0, 0), V(0, 0, 1));
  p.farEval = quad(V(4, 7, 6), V(1, 0, 0), V(0, 0.8, 0.3));
  return p;
}

const Ops kOldOuter = {rezu::NO_DERIVATIVE, rezu::NO_DERIVATIVE};
const Ops kOldInner = {rezu::NO_DERIVATIVE, rezu::D_DN};
const Ops kNewOuter = {rezu::D_DN, rezu::D_DN};

template <class Colloc>
void run(benchmark::State& state, Colloc colloc, bool nearPair) {
  Pairs p = makePairs();
  element const& eval = nearPair ? p.nearEval : p.farEval;
  std::size_t i = 0;
  for (auto _ : state) {
    colloc(p.src[i++ & 1], eval);
    benchmark::DoNotOptimize(colloc.result(0));
    benchmark::DoNotOptimize(colloc.result(1));
  }
}

void BM_StaticNear(benchmark::State& s) {
  run(s, rezu::StaticCollocation<element>(kOldOuter, kOldInner), true);
}
void BM_StaticFar(benchmark::State& s) {
  run(s, rezu::StaticCollocation<element>(kOldOuter, kOldInner), false);
}
void BM_FullwaveNear(benchmark::State& s) {
  run(s, rezu::FullwaveCollocation<C, element>(kOldOuter, kOldInner, C(0.5, -0.5)), true);
}
void BM_FullwaveFar(benchmark::State& s) {
  run(s, rezu::FullwaveCollocation<C, element>(kOldOuter, kOldInner, C(0.5, -0.5)), false);
}
void BM_FullwaveRealNear(benchmark::State& s) {
  run(s, rezu::FullwaveCollocation<double, element>(kOldOuter, kOldInner, 0.02), true);
}
// Normal-derivative lists: gradient plus the hypersingular finite difference.
void BM_FullwaveHypersingularNear(benchmark::State& s) {
  run(s, rezu::FullwaveCollocation<C, element>(kNewOuter, kOldInner, C(0.5, -0.5)), true);
}
// Construction cost (Gauss rule shared per process).
void BM_FullwaveConstruct(benchmark::State& s) {
  for (auto _ : s) {
    rezu::FullwaveCollocation<C, element> c(kOldOuter, kOldInner, C(0.5, -0.5));
    benchmark::DoNotOptimize(c);
  }
}

}  // namespace

BENCHMARK(BM_StaticNear);
BENCHMARK(BM_StaticFar);
BENCHMARK(BM_FullwaveNear);
BENCHMARK(BM_FullwaveFar);
BENCHMARK(BM_FullwaveRealNear);
BENCHMARK(BM_FullwaveHypersingularNear);
BENCHMARK(BM_FullwaveConstruct);

BENCHMARK_MAIN();
