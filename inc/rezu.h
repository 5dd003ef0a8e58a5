// The precorrected-FFT form of an integral operator from a list of source
// panels to a list of evaluation panels. For an integral type (o, q) of its
// collocation and panel values x,
//
//   result = I_o (K * (P_q x)) + D_(o, q) x,
//
// with P_q the projection onto the grid (inner operator q), K * the FFT
// convolution with the kernel sampled on the grid, I_o the interpolation
// back to the evaluation centroids (outer operator o) and D the precorrected
// direct matrix, which replaces the grid's contribution of every near pair
// by the collocation integral. Grid, stencils, neighbour lists, projection
// and interpolation are built once (constructor); the direct matrix and the
// kernel transform at every kernel (constructKernelDependent).
//
// Copies share the grid elements (shared ownership); everything else is
// copied and re-pointed at the copy's own stencils, grid and collocation.
// The panel lists given to the constructor must outlive every copy.
#ifndef OMBRIX_INC_REZU_H
#define OMBRIX_INC_REZU_H

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "inc/TArray.h"
#include "inc/directMat.h"
#include "inc/element.h"
#include "inc/fullwaveCollocation.h"
#include "inc/grid.h"
#include "inc/gridData.h"
#include "inc/gridElement.h"
#include "inc/interpMat.h"
#include "inc/kernel.h"
#include "inc/kernelIntegration.h"
#include "inc/projectMat.h"
#include "inc/staticCollocation.h"
#include "inc/stencil.h"
#include "inc/utils.h"

namespace rezu {

// The cost of a search that accepted no grid.
constexpr std::uint64_t kNoGridCost = std::numeric_limits<std::uint64_t>::max();

// The grid search refines no grid beyond this many points (FFT arrays of
// about 6 GB): panels that no grid separates (many coincident centroids)
// would otherwise double it without end.
constexpr std::uint64_t kMaxGridPoint = std::uint64_t(1) << 25;

// Rough seconds of the collocation integrals of one near pair, per
// frequency (conductor equation, one thread): the fallback's set-up time.
constexpr double kSecondsPerNearPair = 6e-6;

// a + b, or 2^64 - 1 when the sum does not fit.
inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > kNoGridCost - b ? kNoGridCost : a + b;
}

namespace detail {

// The warnings of the set-up (engine/rezu.cc).
void warnDirectStencilSize(int newSize);
// No grid serves: the fallback's estimated bytes and near pairs, and
// whether some grid was accurate but cost more than the fallback.
void warnNoGrid(std::uint64_t bytes, std::uint64_t nearPairs, bool accurateGridTooCostly);

// Estimated bytes of a candidate grid: FFT arrays of N grid points, and
// direct matrices of m integral types with c neighbour pairs on n sources.
template <class T1>
struct GridCost;
template <>
struct GridCost<double> {
  static std::uint64_t fft(std::uint64_t N) { return 160 * N; }
  static std::uint64_t direct(std::uint64_t m, std::uint64_t c, std::uint64_t n) {
    return m * (16 * c + 24 * n);
  }
};
template <>
struct GridCost<std::complex<double>> {
  static std::uint64_t fft(std::uint64_t N) { return 192 * N; }
  static std::uint64_t direct(std::uint64_t m, std::uint64_t c, std::uint64_t n) {
    return 24 * m * (c + n);
  }
};

// A collocation without integral types: the placeholder operator's.
template <class Collocation>
struct EmptyCollocation;
template <class Panel>
struct EmptyCollocation<StaticCollocation<Panel>> {
  static StaticCollocation<Panel> make() { return StaticCollocation<Panel>({}, {}); }
};
template <class T, class Panel>
struct EmptyCollocation<FullwaveCollocation<T, Panel>> {
  static FullwaveCollocation<T, Panel> make() {
    return FullwaveCollocation<T, Panel>({}, {}, T(0));
  }
};

}  // namespace detail

template <class T1, class T2, class Kernel, class Collocation>
class Rezu {
 public:
  using DirectMatrix = DirectMat<Kernel, Collocation, T1>;
  using FftState = GridData<T1, T2, Kernel>;
  using Complex = std::complex<double>;

  // A placeholder that a built operator is assigned to.
  Rezu() : s_(detail::EmptyCollocation<Collocation>::make()) {}

  // Builds everything that does not depend on the kernel. Stencil sizes:
  // the direct one is raised to projection + interpolation when smaller.
  Rezu(std::vector<element>& source, std::vector<element>& evaluation,
       Collocation const& collocation, int directSize, int projectionSize,
       int interpolationSize)
      : s_(collocation) {
    s_.directSize = directSize;
    s_.projectionSize = projectionSize;
    s_.interpolationSize = interpolationSize;
    checkDirectStencilSize();
    s_.numEvaluation = evaluation.size();
    // Over an empty list the product is zero: nothing to build.
    s_.empty = source.empty() || evaluation.empty();
    if (s_.empty)
      s_.bestCost = s_.usedCost = 0;
    else
      constructKernelIndependent(source, evaluation);
    s_.fullyConstructed = false;
  }

  Rezu(Rezu const& other) : s_(other.s_) { rebind(); }
  Rezu(Rezu&& other) : s_(std::move(other.s_)) {
    rebind();
    other.rebind();
  }
  Rezu& operator=(Rezu const& other) {
    if (this != &other) {
      s_ = other.s_;
      rebind();
    }
    return *this;
  }
  Rezu& operator=(Rezu&& other) {
    if (this != &other) {
      s_ = std::move(other.s_);
      rebind();
      other.rebind();
    }
    return *this;
  }
  ~Rezu() = default;

  // The per-kernel set-up: direct matrix, kernel sampling and transform.
  void constructKernelDependent(Kernel const& kernel, Collocation const& collocation) {
    if (s_.empty) {
      s_.kernel = kernel;
      s_.collocation = collocation;
      s_.fullyConstructed = true;
      return;
    }
    // Only a built operator (not the placeholder) takes a kernel, with the
    // operator lists that its projection and interpolation matrices follow.
    assert(s_.source != nullptr);
    assert(collocation.integralTypeList() == s_.collocation.integralTypeList());
    s_.kernel = kernel;
    s_.collocation = collocation;
    s_.directMat = makeDirectMat();
    Grid const& grid = s_.grid;
    s_.fft.reset();
    s_.fft.resize(grid.nx(), grid.ny(), grid.nz(), grid.h());
    s_.fft.conv_.setKernel(s_.kernel);
    s_.fft.conv_.setupKernel(s_.fft.kernel_);
    s_.directMat.setup();
    s_.fft.conv_.fftOnKernel(s_.fft.kernel_);
    s_.fullyConstructed = true;
  }

  // result[e] = (I_outer (K * (P_inner x)) + D x)[e] for every evaluation
  // panel e; x holds one value per source panel. Entries of result beyond
  // the evaluation panels are left alone.
  void IEoperator(std::vector<Complex>& result, DifferentialOperator outer,
                  DifferentialOperator inner, Complex const* x) {
    std::vector<Complex>* const results[1] = {&result};
    Complex const* const xs[1] = {x};
    IEoperator(results, outer, inner, xs, 1);
  }

  // The same for count <= kMaxProductVectors vectors x[v] into result[v]:
  // each result is the one above, and the direct matrix, whose reading
  // dominates the product, is read once for all of them.
  static constexpr std::size_t kMaxProductVectors = 3;
  void IEoperator(std::vector<Complex>* const* result, DifferentialOperator outer,
                  DifferentialOperator inner, Complex const* const* x, std::size_t count) {
    if (!s_.fullyConstructed)
      errorMessage("rezu: IEoperator()",
                   "rezu object has not been fully constructed yet! Please call function "
                   "construct() first.");
    assert(count >= 1 && count <= kMaxProductVectors);
    if (s_.empty) {
      for (std::size_t v = 0; v < count; ++v)
        std::fill(result[v]->begin(), result[v]->begin() + s_.numEvaluation, Complex(0.0));
      return;
    }
    std::size_t const q = s_.collocation.findInnerOperatorIndex(inner);
    std::size_t const o = s_.collocation.findOuterOperatorIndex(outer);
    std::size_t const t = s_.collocation.findIntegralIndex(outer, inner);
    for (std::size_t v = 0; v < count; ++v) {
      matMultVec(s_.fft.gridData_, s_.projectMat[q], x[v]);
      s_.fft.convolve();
      matMultVec(*result[v], s_.interpMat[o], s_.fft.gridData_);
    }
    Complex* out[kMaxProductVectors];
    for (std::size_t v = 0; v < count; ++v) out[v] = result[v]->data();
    SpColMat<T1> const& D = s_.directMat[t];
    Complex xs[kMaxProductVectors];
    for (std::size_t src = 0; src < D.numCol(); ++src) {
      for (std::size_t v = 0; v < count; ++v) xs[v] = x[v][src];
      for (auto const& entry : D.col(src))
        for (std::size_t v = 0; v < count; ++v) out[v][entry.index] += entry.value * xs[v];
    }
  }

  // Estimated bytes of the chosen grid; kNoGridCost if none was accepted.
  std::uint64_t bestCost() const { return s_.bestCost; }
  // Estimated bytes of the grid in use: the chosen one, or the default grid
  // the operator falls back to when the search accepts none.
  std::uint64_t memoryEstimate() const { return s_.usedCost; }

  bool isFullyConstructed() const { return s_.fullyConstructed; }
  bool evaluationListDiffers() const { return s_.evalListDiffers; }
  int directStencilSize() const { return s_.directSize; }
  int projectionStencilSize() const { return s_.projectionSize; }
  int interpolationStencilSize() const { return s_.interpolationSize; }
  Grid const& grid() const { return s_.grid; }
  Stencil const& projectionStencil() const { return s_.projection; }
  Stencil const& interpolationStencil() const { return s_.interpolation; }
  Stencil const& directStencil() const { return s_.direct; }
  ProjectMat const& projectMat() const { return s_.projectMat; }
  InterpMat const& interpMat() const { return s_.interpMat; }
  DirectMatrix const& directMat() const { return s_.directMat; }
  FftState const& fftState() const { return s_.fft; }
  Collocation const& collocation() const { return s_.collocation; }
  Kernel const& kernel() const { return s_.kernel; }
  std::shared_ptr<GridElement const> sourceGridElement() const { return s_.source; }
  std::shared_ptr<GridElement const> evaluationGridElement() const { return s_.evaluation; }

  // Steps of the kernel-independent set-up.
  void checkDirectStencilSize() {
    int const sum = s_.projectionSize + s_.interpolationSize;
    if (sum > s_.directSize) {
      detail::warnDirectStencilSize(sum);
      s_.directSize = sum;
    }
  }

  void constructKernelIndependent(std::vector<element>& source, std::vector<element>& evaluation) {
    initialize(source, evaluation);
    setupGridAndGridElement();
    double const h = s_.grid.h();
    s_.interpolation.setup(h);
    s_.projection.setup(h);
    s_.direct.setup(h);
    s_.interpMat.setup();
    s_.projectMat.setup();
  }

  void initialize(std::vector<element>& source, std::vector<element>& evaluation) {
    s_.evalListDiffers = !sameList(source, evaluation);
    s_.interpolation = Stencil(INTERPOLATION_STENCIL, s_.interpolationSize);
    s_.projection = Stencil(PROJECTION_STENCIL, s_.projectionSize);
    s_.direct = Stencil(DIRECT_STENCIL, s_.directSize);
    s_.source = std::make_shared<GridElement>(&source);
    s_.evaluation = s_.evalListDiffers ? std::make_shared<GridElement>(&evaluation) : s_.source;
    s_.grid = Grid(s_.source.get(), s_.evaluation.get(), &s_.projection, &s_.interpolation,
                   &s_.direct, DBL_MAX);
    s_.interpMat = InterpMat(&s_.interpolation, s_.evaluation.get(), &s_.collocation, &s_.grid);
    s_.projectMat = ProjectMat(&s_.projection, s_.source.get(), &s_.collocation, &s_.grid);
    s_.directMat = makeDirectMat();
    s_.fft.reset();
  }

  void setupGridAndGridElement() {
    findOptimalNumGridPoint();
    s_.grid.setupGridSize();
    mapElements();
    s_.source->setupElementNeighbor(*s_.evaluation, s_.grid, s_.direct);
    std::uint64_t entries = s_.source->numNeighborEntry();
    if (s_.evalListDiffers) entries += s_.evaluation->numNeighborEntry();
    s_.usedCost = saturatingAdd(s_.usedCost, unweighedCost(entries));
  }

  // Doubles the grid while a finer grid lowers the estimated memory of FFT
  // arrays plus sparse matrices, or the sparse part still dominates within
  // three times the best; keeps the best grid found. No grid is refined
  // beyond the cost of the fallback, the default grid on which almost every
  // pair is near. Crowding (many panels on one grid point) only costs near
  // pairs: on long thin conductors, whose cross-section is below one step,
  // every accurate grid is crowded, and the fitted grids jump from crowded
  // to too fine. When no grid passes, the cheapest accurate crowded grid or
  // the too-fine one with its step raised to the fine limit (reaching
  // beyond the panels) serves, if cheaper than the fallback.
  void findOptimalNumGridPoint() {
    using Cost = detail::GridCost<T1>;
    Grid& grid = s_.grid;
    s_.bestCost = kNoGridCost;
    std::uint64_t const fallback = fallbackCostBound();
    std::uint64_t candidateCost = kNoGridCost;
    bool found = false, accurate = false, capped = false;
    // Doubles the grid unless no finer grid can pay off.
    auto refine = [&](std::uint64_t fft) {
      if (!mayRefine(fft)) return false;
      capped = saturatingAdd(fft, fft) > fallback;
      if (capped) return false;
      grid.doubleNumPoint();
      return true;
    };
    for (;;) {
      grid.setupGridSize();
      mapElements();
      int const status = grid.checkGridSize();
      if (status == Grid::SIZE_TOO_FINE) break;
      accurate = accurate || grid.isAccurate();
      std::uint64_t const fft = Cost::fft(grid.numGridPoint());
      if (status == Grid::SIZE_TOO_COARSE) {
        if (!found && grid.isCrowded() && grid.isAccurate())
          keepIfCheaper(fallback, candidateCost);
        if (!refine(fft)) break;
        continue;
      }
      if (s_.bestCost < fft) break;
      std::uint64_t const sparse = sparseCost();
      std::uint64_t const total = saturatingAdd(sparse, fft);
      std::uint64_t const ratio = total / s_.bestCost;
      if (ratio < 1) {
        s_.bestCost = total;
        grid.saveStepAndSize();
        found = true;
      } else if (ratio >= 3 || sparse <= fft) {
        break;
      }
      if (!refine(fft)) break;
    }
    if (!found && grid.isTooFine()) tryRaisedStep(fallback, candidateCost);
    if (!found && candidateCost != kNoGridCost) {
      s_.bestCost = candidateCost;
      found = true;
    }
    grid.restoreStepAndSize();
    s_.usedCost = s_.bestCost;
    if (!found) useDefaultGrid(accurate || capped);
  }

 private:
  // Every member; copied and moved as a whole, then re-pointed.
  struct State {
    explicit State(Collocation const& c) : collocation(c) {}

    Kernel kernel;
    Collocation collocation;
    int directSize = 0;
    int projectionSize = 0;
    int interpolationSize = 0;
    bool fullyConstructed = false;
    DirectMatrix directMat;
    ProjectMat projectMat;
    InterpMat interpMat;
    FftState fft;
    bool evalListDiffers = false;
    // An operator over an empty source or evaluation list builds nothing.
    bool empty = false;
    std::size_t numEvaluation = 0;
    std::uint64_t bestCost = kNoGridCost;
    std::uint64_t usedCost = kNoGridCost;
    std::shared_ptr<GridElement> source;
    std::shared_ptr<GridElement> evaluation;
    Grid grid;
    Stencil projection;
    Stencil interpolation;
    Stencil direct;
  };

  static bool sameList(std::vector<element> const& a, std::vector<element> const& b) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

  // Estimated bytes of the sparse matrices and neighbour lists on the
  // current grid (elements already mapped to it).
  std::uint64_t sparseCost() {
    s_.source->countNumNeighbor(*s_.evaluation, s_.grid, s_.direct);
    std::uint64_t sparse = detail::GridCost<T1>::direct(
        s_.collocation.numIntegralType(), s_.source->totalNumNeighbor(), s_.source->numPanel());
    sparse = saturatingAdd(sparse, s_.projectMat.memoryEstimation());
    sparse = saturatingAdd(sparse, s_.interpMat.memoryEstimation());
    sparse = saturatingAdd(sparse, s_.source->memoryUsage(true));
    if (s_.evalListDiffers) sparse = saturatingAdd(sparse, s_.evaluation->memoryUsage(false));
    return sparse;
  }

  void mapElements() {
    s_.source->mapElementToGridPoint(s_.grid);
    if (s_.evalListDiffers) s_.evaluation->mapElementToGridPoint(s_.grid);
  }

  // A refinement can still help: a finer grid's FFT arrays alone (fft
  // doubles) stay below the best total, the grid stays within
  // kMaxGridPoint, and it is not already too fine (the too-fine tests only
  // tighten with the step).
  bool mayRefine(std::uint64_t fft) const {
    if (s_.bestCost != kNoGridCost && s_.bestCost < fft) return false;
    if (2 * s_.grid.numGridPoint() > kMaxGridPoint) return false;
    return !s_.grid.isTooFine();
  }

  // The estimate of the default grid the operator falls back to, and the
  // warning; costly: some grid was accurate but cost more.
  void useDefaultGrid(bool costly) {
    s_.grid.setupGridSize();
    mapElements();
    std::uint64_t const sparse = sparseCost();
    s_.usedCost = saturatingAdd(sparse, detail::GridCost<T1>::fft(s_.grid.numGridPoint()));
    std::uint64_t const pairs = s_.source->totalNumNeighbor();
    detail::warnNoGrid(saturatingAdd(s_.usedCost, unweighedCost(pairs)), pairs, costly);
  }

  // The too-fine grid with its step raised to the fine limit: a candidate
  // when it is accurate.
  void tryRaisedStep(std::uint64_t fallback, std::uint64_t& best) {
    s_.grid.raiseStepToFineLimit();
    s_.grid.setupGridSize();
    mapElements();
    if (s_.grid.isAccurate()) keepIfCheaper(fallback, best);
  }

  // Saves the current grid when it costs less than best and the fallback.
  void keepIfCheaper(std::uint64_t fallback, std::uint64_t& best) {
    std::uint64_t const total =
        saturatingAdd(sparseCost(), detail::GridCost<T1>::fft(s_.grid.numGridPoint()));
    if (total >= best || total >= fallback) return;
    best = total;
    s_.grid.saveStepAndSize();
  }

  // At least the cost of the fallback grid: its FFT arrays and every
  // source-evaluation pair near.
  std::uint64_t fallbackCostBound() const {
    using Cost = detail::GridCost<T1>;
    std::uint64_t const n = s_.source->numPanel(), e = s_.evaluation->numPanel();
    std::uint64_t const pairs = e != 0 && n > kNoGridCost / e ? kNoGridCost : n * e;
    std::uint64_t const points = Grid::kInitialNumPoint;
    return saturatingAdd(Cost::fft(points * points * points),
                         Cost::direct(s_.collocation.numIntegralType(), pairs, n));
  }

  // Bytes the search does not weigh, with numEntries neighbour-list
  // entries in all.
  std::uint64_t unweighedCost(std::uint64_t numEntries) const {
    std::uint64_t const padded = s_.grid.paddedSize();
    std::uint64_t bytes = s_.source->unweighedBytes(padded, numEntries);
    if (s_.evalListDiffers)
      bytes = saturatingAdd(bytes, s_.evaluation->unweighedBytes(padded, 0));
    return bytes;
  }

  DirectMatrix makeDirectMat() {
    return DirectMatrix(s_.source.get(), s_.evaluation.get(), &s_.collocation, &s_.kernel,
                        &s_.grid, &s_.direct, &s_.interpolation, &s_.projection, &s_.projectMat,
                        &s_.interpMat);
  }

  // Points the members that refer to this object's parts at them.
  void rebind() {
    GridElement* const src = s_.source.get();
    GridElement* const eval = s_.evaluation.get();
    s_.grid.rebind(src, eval, &s_.projection, &s_.interpolation, &s_.direct);
    s_.projectMat.rebind(&s_.projection, src, &s_.collocation, &s_.grid);
    s_.interpMat.rebind(&s_.interpolation, eval, &s_.collocation, &s_.grid);
    s_.directMat.rebind(src, eval, &s_.collocation, &s_.kernel, &s_.grid, &s_.direct,
                        &s_.interpolation, &s_.projection, &s_.projectMat, &s_.interpMat);
  }

  State s_;
};

}  // namespace rezu

#endif
