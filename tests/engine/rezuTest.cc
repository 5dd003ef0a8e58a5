// The accelerated operator against the dense product of the same
// collocation integrals: on meshed conductors for the three kernels, with
// every pair near, pair by pair after the precorrection, and through
// copies; the grid search's stops and the set-up's warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "inc/fullwaveCollocation.h"
#include "inc/rezu.h"
#include "inc/staticCollocation.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"
#include "tests/engine/gridFixtures.h"

using C = std::complex<double>;
using V = rezu::vector3D<double>;
using Ops = std::vector<rezu::DifferentialOperator>;
using rezu::D_DN;
using rezu::NO_DERIVATIVE;

using StaticColloc = rezu::StaticCollocation<rezu::element>;
using RealKColloc = rezu::FullwaveCollocation<double, rezu::element>;
using ComplexKColloc = rezu::FullwaveCollocation<C, rezu::element>;
using StaticRezu = rezu::Rezu<double, C, rezu::OneOverR, StaticColloc>;
using RealKRezu = rezu::Rezu<C, C, rezu::EikrOverR<double>, RealKColloc>;
using ComplexKRezu = rezu::Rezu<C, C, rezu::EikrOverR<C>, ComplexKColloc>;

namespace {

// Single and double layer, as the outer equations use them.
const Ops kOuter = {NO_DERIVATIVE, NO_DERIVATIVE};
const Ops kInner = {NO_DERIVATIVE, D_DN};
// The conductor equation differentiated along the evaluation normal.
const Ops kOuterNew = {D_DN, D_DN};

std::vector<C> randomVector(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<C> x(n);
  for (C& v : x) v = C(u(gen), u(gen));
  return x;
}

double norm(std::vector<C> const& v) {
  double s = 0.0;
  for (C const& x : v) s += std::norm(x);
  return std::sqrt(s);
}

double relativeError(std::vector<C> const& got, std::vector<C> const& ref) {
  std::vector<C> d(ref.size());
  for (std::size_t i = 0; i < ref.size(); ++i) d[i] = got[i] - ref[i];
  return norm(d) / norm(ref);
}

// Evaluation rows that the dense reference computes: every stride-th.
std::vector<std::size_t> sampleRows(std::size_t n, std::size_t stride) {
  std::vector<std::size_t> rows;
  for (std::size_t e = 0; e < n; e += stride) rows.push_back(e);
  return rows;
}

// y_t[r] = sum over s of colloc_t(s, rows[r]) x_t[s] for every integral
// type t, every source panel.
template <class Colloc>
std::vector<std::vector<C>> denseProducts(Colloc colloc, std::vector<rezu::element> const& src,
                                          std::vector<rezu::element> const& eval,
                                          std::vector<std::size_t> const& rows,
                                          std::vector<std::vector<C>> const& x) {
  std::size_t const types = colloc.numIntegralType();
  std::vector<std::vector<C>> y(types, std::vector<C>(rows.size(), C(0.0)));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t s = 0; s < src.size(); ++s) {
      colloc(src[s], eval[rows[r]]);
      for (std::size_t t = 0; t < types; ++t) y[t][r] += C(colloc.result(t)) * x[t][s];
    }
  return y;
}

template <class Op>
std::vector<C> fastProduct(Op& op, std::size_t numEval, rezu::DifferentialOperator outer,
                           rezu::DifferentialOperator inner, std::vector<C> const& x) {
  std::vector<C> y(numEval, C(0.0));
  op.IEoperator(y, outer, inner, x.data());
  return y;
}

// Worst relative error over the integral types of the operator, each on its
// own random vector, over the sampled evaluation rows.
template <class Op, class Colloc>
double worstError(Op& op, Colloc const& colloc, std::vector<rezu::element> const& src,
                  std::vector<rezu::element> const& eval, std::size_t stride, unsigned seed) {
  std::size_t const types = colloc.numIntegralType();
  std::vector<std::vector<C>> x;
  for (std::size_t t = 0; t < types; ++t)
    x.push_back(randomVector(src.size(), seed + static_cast<unsigned>(t)));
  std::vector<std::size_t> const rows = sampleRows(eval.size(), stride);
  std::vector<std::vector<C>> const ref = denseProducts(colloc, src, eval, rows, x);
  double worst = 0.0;
  for (std::size_t t = 0; t < types; ++t) {
    auto const type = colloc.integralTypeList()[t];
    std::vector<C> const all = fastProduct(op, eval.size(), type.first, type.second, x[t]);
    std::vector<C> got;
    for (std::size_t e : rows) got.push_back(all[e]);
    worst = std::max(worst, relativeError(got, ref[t]));
  }
  return worst;
}

std::size_t numNearPair(rezu::GridElement const& ge) {
  std::size_t n = 0;
  for (std::size_t s = 0; s < ge.numPanel(); ++s)
    n += ge.irregularNeighbor(s).size() + ge.regularNeighbor(s).size();
  return n;
}

// A structure's panels: all of them, and the non-contact ones.
struct Panels {
  std::string name;
  std::vector<rezu::element> all, nonContact;
  double extent;  // largest side of the domain box
};

Panels makePanels(std::string const& name, std::function<void(meshtest::Structure&)> const& build) {
  meshtest::Structure s;
  build(s);
  auto m = meshtest::generate(s);
  Panels p{name, gridfix::meshPanels(*m), {}, 0.0};
  for (rezu::element const& e : p.all)
    if (m->isNonContact(e.boundaryIndex(), e.name())) p.nonContact.push_back(e);
  rezu::GridElement const ge(&p.all);
  p.extent = std::max({ge.xmax() - ge.xmin(), ge.ymax() - ge.ymin(), ge.zmax() - ge.zmin()});
  return p;
}

std::vector<Panels> const& structures() {
  static std::vector<Panels> const list = [] {
    std::vector<Panels> v;
    v.push_back(makePanels("bar", [](meshtest::Structure& s) { s.box(10, 4, 400, 2, 2, 30); }));
    v.push_back(makePanels("two bars", [](meshtest::Structure& s) {
      s.box(10, 4, 250, 2, 1, 18);
      s.bar(V(25, 0, 0), V(35, 0, 0), V(25, 0, 4), V(25, 250, 0), 2, 1, 18);
    }));
    v.push_back(makePanels("ring", [](meshtest::Structure& s) {
      s.ring(100, 88, 0.1, 4, 2, 1, 36);
    }));
    v.push_back(makePanels("spiral", [](meshtest::Structure& s) {
      s.spiral(40, 50, 62, 1.75, 4, 2, 1, 48);
    }));
    return v;
  }();
  return list;
}

// The operator and its collocation, on (src, eval), for one kernel.
// Stencil sizes: direct, projection, interpolation.
struct Sizes {
  int direct, projection, interpolation;
};
// The formulation's: every operator, and a conductor's at low frequencies.
const Sizes kOrder1 = {3, 1, 1};
const Sizes kOrder2 = {4, 2, 2};

template <class Op, class Colloc, class Kernel>
double buildAndCompare(Colloc const& colloc, Kernel const& kernel, std::vector<rezu::element>& src,
                       std::vector<rezu::element>& eval, std::size_t stride, unsigned seed,
                       Sizes const& sizes = kOrder1) {
  Op op(src, eval, colloc, sizes.direct, sizes.projection, sizes.interpolation);
  op.constructKernelDependent(kernel, colloc);
  return worstError(op, colloc, src, eval, stride, seed);
}

}  // namespace

// The three instances on the four structures: relative error (2-norm over
// every fifth evaluation panel) of the product against the dense
// collocation product. The static operator evaluates on the non-contact
// panels, as the outer equation does; k0 turns the phase by two radians
// over the structure; the conductor wavenumbers have skin depths of ten
// panel sizes (low) and of one (high); the last column has the conductor
// operator's low-frequency stencils (4, 2, 2), the others 3, 1, 1. Measured:
//
//   structure  panels  1/r      k0       k low    k high   k low,   k low,
//                                                          d/dn     order 2
//   bar        248     3.1e-04  5.1e-04  4.6e-04  3.7e-04  2.5e-04  2.8e-05
//   two bars   224     7.9e-04  1.2e-03  1.0e-03  1.8e-03  1.1e-03  1.2e-04
//   ring       220     3.8e-04  4.4e-04  3.7e-04  7.3e-04  1.2e-02  6.1e-05
//   spiral     292     1.0e-03  1.3e-03  1.2e-03  1.6e-03  1.1e-02  7.9e-05
//
// The hypersingular pair (d/dn outer and inner, the NEW conductor
// equation) loses about a power of h/r on the grid, as its order-1
// stencils predict; it is held to 3e-2.
TEST(Rezu, ProductMatchesTheDenseCollocationProduct) {
  for (Panels const& cp : structures()) {
    Panels p = cp;
    SCOPED_TRACE(p.name);
    double const k0 = -2.0 / p.extent;
    double const size = rezu::GridElement(&p.all).averageSize();
    C const kLow = C(-1.0, 1.0) / (10.0 * size), kHigh = C(-1.0, 1.0) / size;
    std::size_t const stride = 5;

    testing::internal::CaptureStdout();
    double const eStatic = buildAndCompare<StaticRezu>(
        StaticColloc(kOuter, kInner), rezu::OneOverR(), p.all, p.nonContact, stride, 1);
    double const eReal = buildAndCompare<RealKRezu>(
        RealKColloc(kOuter, kInner, k0), rezu::EikrOverR<double>(k0), p.all, p.all, stride, 3);
    double const eLow = buildAndCompare<ComplexKRezu>(
        ComplexKColloc(kOuter, kInner, kLow), rezu::EikrOverR<C>(kLow), p.all, p.all, stride, 5);
    double const eHigh = buildAndCompare<ComplexKRezu>(ComplexKColloc(kOuter, kInner, kHigh),
                                                       rezu::EikrOverR<C>(kHigh), p.all, p.all,
                                                       stride, 7);
    double const eNew = buildAndCompare<ComplexKRezu>(ComplexKColloc(kOuterNew, kInner, kLow),
                                                      rezu::EikrOverR<C>(kLow), p.all, p.all,
                                                      stride, 9);
    double const eLow2 =
        buildAndCompare<ComplexKRezu>(ComplexKColloc(kOuter, kInner, kLow),
                                      rezu::EikrOverR<C>(kLow), p.all, p.all, stride, 5, kOrder2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::cout << "  " << p.name << " (" << p.all.size() << " panels): 1/r " << eStatic << ", k0 "
              << eReal << ", k low " << eLow << ", k high " << eHigh << ", k low d/dn " << eNew
              << ", k low order 2 " << eLow2 << std::endl;
    for (double e : {eStatic, eReal, eLow, eHigh}) EXPECT_LT(e, 4e-3);
    EXPECT_LT(eNew, 3e-2);
    EXPECT_LT(eLow2, 3e-4);
  }
}

// A direct stencil that reaches every grid point of a short bar makes
// every pair a near pair: the product is the dense one to rounding.
TEST(Rezu, EveryPairNearGivesTheDenseProduct) {
  Panels p = makePanels("short bar", [](meshtest::Structure& s) { s.box(4, 2, 12, 2, 1, 4); });
  double const size = rezu::GridElement(&p.all).averageSize();
  C const k = C(-1.0, 1.0) / size;
  auto check = [&](auto op, auto const& colloc, auto const& kernel,
                   std::vector<rezu::element>& eval) {
    op.constructKernelDependent(kernel, colloc);
    ASSERT_EQ(numNearPair(*op.sourceGridElement()), p.all.size() * eval.size());
    EXPECT_LT(worstError(op, colloc, p.all, eval, 1, 11), 1e-12);
  };
  testing::internal::CaptureStdout();
  StaticColloc const sc(kOuter, kInner);
  check(StaticRezu(p.all, p.nonContact, sc, 12, 1, 1), sc, rezu::OneOverR(), p.nonContact);
  RealKColloc const rc(kOuter, kInner, -0.05);
  check(RealKRezu(p.all, p.all, rc, 12, 1, 1), rc, rezu::EikrOverR<double>(-0.05), p.all);
  ComplexKColloc const cc(kOuter, kInner, k);
  check(ComplexKRezu(p.all, p.all, cc, 12, 1, 1), cc, rezu::EikrOverR<C>(k), p.all);
  testing::internal::GetCapturedStdout();
}

namespace {

// The near pairs of source panel s: its irregular, then regular neighbours.
struct GridElementPairs {
  GridElementPairs(rezu::GridElement const& ge, std::size_t s) {
    list = ge.irregularNeighbor(s);
    list.insert(list.end(), ge.regularNeighbor(s).begin(), ge.regularNeighbor(s).end());
  }
  bool contains(std::size_t e) const {
    return std::find(list.begin(), list.end(), e) != list.end();
  }
  std::vector<std::size_t> list;
};

// y = op applied to the unit vector of source s, for integral type t.
template <class Op>
std::vector<C> column(Op& op, std::size_t numSrc, std::size_t numEval, std::size_t t,
                      std::size_t s) {
  std::vector<C> x(numSrc, C(0.0));
  x[s] = C(1.0, 0.0);
  auto const type = op.collocation().integralTypeList()[t];
  return fastProduct(op, numEval, type.first, type.second, x);
}

// For every near pair of a few source panels: the direct-matrix entry plus
// the grid part (the product on a unit vector) is the collocation result.
// Also: the direct matrix holds exactly the irregular, then the regular
// neighbours, and far pairs differ from the collocation result.
template <class Op, class Colloc, class Kernel>
void expectPrecorrection(std::vector<rezu::element>& src, std::vector<rezu::element>& eval,
                         Colloc colloc, Kernel const& kernel) {
  Op op(src, eval, colloc, 3, 1, 1);
  op.constructKernelDependent(kernel, colloc);
  rezu::GridElement const& ge = *op.sourceGridElement();
  std::size_t far = 0;
  for (std::size_t s = 0; s < src.size(); s += 17) {
    GridElementPairs near(ge, s);
    for (std::size_t t = 0; t < colloc.numIntegralType(); ++t) {
      rezu::SpVec<typename Op::DirectMatrix::Value> const& col = op.directMat()[t][s];
      ASSERT_EQ(col.size(), near.list.size());
      std::vector<C> const y = column(op, src.size(), eval.size(), t, s);
      for (std::size_t e = 0; e < eval.size(); ++e) {
        colloc(src[s], eval[e]);
        C const ref = C(colloc.result(t));
        double const diff = std::abs(y[e] - ref);
        if (near.contains(e)) {
          EXPECT_LE(diff, 1e-10 * std::abs(ref) + 1e-13) << "pair " << s << ", " << e;
        } else if (diff > 1e-10 * std::abs(ref)) {
          ++far;
        }
      }
      for (std::size_t n = 0; n < col.size(); ++n) EXPECT_EQ(col[n].index, near.list[n]);
    }
  }
  EXPECT_GT(far, 0u);  // the grid serves the others
}

}  // namespace

TEST(Rezu, DirectMatrixPlusGridPartIsTheCollocationResult) {
  Panels p = structures()[1];  // two bars
  double const size = rezu::GridElement(&p.all).averageSize();
  C const k = C(-1.0, 1.0) / (3.0 * size);
  testing::internal::CaptureStdout();
  expectPrecorrection<StaticRezu>(p.all, p.nonContact, StaticColloc(kOuter, kInner),
                                  rezu::OneOverR());
  expectPrecorrection<RealKRezu>(p.all, p.all, RealKColloc(kOuter, kInner, -0.01),
                                 rezu::EikrOverR<double>(-0.01));
  expectPrecorrection<ComplexKRezu>(p.all, p.all, ComplexKColloc(kOuterNew, kInner, k),
                                    rezu::EikrOverR<C>(k));
  testing::internal::GetCapturedStdout();
}

namespace {

// An operator built as a temporary and assigned to a member, as the
// formulation does, or copied and moved around: every copy must work on
// its own parts after the original is gone.
struct Holder {
  std::vector<ComplexKRezu> list;
  ComplexKRezu single;
};

}  // namespace

TEST(Rezu, CopiesAndAssignmentsWorkOnTheirOwnParts) {
  Panels p = structures()[0];
  double const size = rezu::GridElement(&p.all).averageSize();
  C const k1 = C(-1.0, 1.0) / (10.0 * size), k2 = C(-1.0, 1.0) / (2.0 * size);
  ComplexKColloc const c1(kOuter, kInner, k1), c2(kOuter, kInner, k2);
  std::vector<C> const x = randomVector(p.all.size(), 31);

  testing::internal::CaptureStdout();
  ComplexKRezu reference(p.all, p.all, c1, 3, 1, 1);
  reference.constructKernelDependent(rezu::EikrOverR<C>(k1), c1);
  std::vector<C> const want = fastProduct(reference, p.all.size(), NO_DERIVATIVE, D_DN, x);

  Holder h;
  h.list.assign(2, ComplexKRezu());
  h.list[1] = ComplexKRezu(p.all, p.all, c1, 3, 1, 1);  // from a temporary
  {
    ComplexKRezu local(p.all, p.all, c1, 3, 1, 1);
    h.single = local;  // copy assignment; local dies
  }
  ComplexKRezu copied(h.list[1]);
  ComplexKRezu moved(std::move(copied));
  for (ComplexKRezu* op : {&h.list[1], &h.single, &moved}) {
    EXPECT_EQ(op->sourceGridElement(), op->evaluationGridElement());
    op->constructKernelDependent(rezu::EikrOverR<C>(k1), c1);
    std::vector<C> const got = fastProduct(*op, p.all.size(), NO_DERIVATIVE, D_DN, x);
    EXPECT_LT(relativeError(got, want), 1e-13);
  }
  // A copy of a fully built operator, with its FFT arrays, and a later
  // kernel on the original leave each other alone.
  ComplexKRezu snapshot = h.single;
  h.single.constructKernelDependent(rezu::EikrOverR<C>(k2), c2);
  EXPECT_LT(relativeError(fastProduct(snapshot, p.all.size(), NO_DERIVATIVE, D_DN, x), want),
            1e-13);
  EXPECT_GT(relativeError(fastProduct(h.single, p.all.size(), NO_DERIVATIVE, D_DN, x), want),
            1e-3);
  testing::internal::GetCapturedStdout();
}

// One grid-elements object serves identical lists; the same panels in
// another order are another list. The product writes exactly one value per
// evaluation panel.
TEST(Rezu, SharedGridElementsAndResultLength) {
  Panels p = structures()[0];
  std::vector<rezu::element> same = p.all;
  std::vector<rezu::element> reversed(p.all.rbegin(), p.all.rend());
  StaticColloc const sc(kOuter, kInner);
  testing::internal::CaptureStdout();
  StaticRezu a(p.all, same, sc, 3, 1, 1);
  StaticRezu b(p.all, reversed, sc, 3, 1, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(a.evaluationListDiffers());
  EXPECT_EQ(a.sourceGridElement(), a.evaluationGridElement());
  EXPECT_TRUE(b.evaluationListDiffers());
  EXPECT_NE(b.sourceGridElement(), b.evaluationGridElement());
  EXPECT_NE(a.bestCost(), rezu::kNoGridCost);
  // The estimate adds the lists' bytes that the search does not weigh.
  EXPECT_GT(a.memoryEstimate(), a.bestCost());
  EXPECT_LT(a.memoryEstimate(), 2 * a.bestCost());

  b.constructKernelDependent(rezu::OneOverR(), sc);
  std::vector<C> const x = randomVector(p.all.size(), 3);
  std::vector<C> y(p.all.size() + 3, C(7.0, -7.0));
  b.IEoperator(y, NO_DERIVATIVE, NO_DERIVATIVE, x.data());
  for (std::size_t e = p.all.size(); e < y.size(); ++e) EXPECT_EQ(y[e], C(7.0, -7.0));
  // Reversed evaluation order: the same values, reversed.
  a.constructKernelDependent(rezu::OneOverR(), sc);
  std::vector<C> z(p.all.size());
  a.IEoperator(z, NO_DERIVATIVE, NO_DERIVATIVE, x.data());
  double worst = 0.0;
  for (std::size_t e = 0; e < p.all.size(); ++e)
    worst = std::max(worst, std::abs(y[p.all.size() - 1 - e] - z[e]) / std::abs(z[e]));
  EXPECT_LT(worst, 1e-12);
}

TEST(Rezu, DirectStencilSizeWarning) {
  Panels p = structures()[0];
  StaticColloc const sc(kOuter, kInner);
  std::string const warning =
      "\n\t Warning in rezu::checkDirectStencilSize()\n"
      "\t illegal direct stencil size, the new size is   2\n\n";
  // (The small direct stencil leaves the bar without an acceptable grid;
  // that warning follows.)
  testing::internal::CaptureStdout();
  StaticRezu ok(p.all, p.all, sc, 2, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("checkDirectStencilSize"),
            std::string::npos);
  EXPECT_EQ(ok.directStencilSize(), 2);
  testing::internal::CaptureStdout();
  StaticRezu raised(p.all, p.all, sc, 1, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, warning.size()), warning);
  EXPECT_EQ(raised.directStencilSize(), 2);
  EXPECT_EQ(raised.directStencil().numPoint(), 33);
}

TEST(Rezu, ProductBeforeAKernelIsFatal) {
  Panels p = structures()[0];
  StaticColloc const sc(kOuter, kInner);
  testing::internal::CaptureStdout();
  StaticRezu op(p.all, p.all, sc, 3, 1, 1);
  testing::internal::GetCapturedStdout();
  std::vector<C> x(p.all.size()), y(p.all.size());
  testutil::RunResult const r =
      testutil::runInChild([&] { op.IEoperator(y, NO_DERIVATIVE, NO_DERIVATIVE, x.data()); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "\n\t Error in rezu: IEoperator()\n\t rezu object has not been fully constructed "
            "yet! Please call function construct() first.\n\t Exit ... \n");
}

namespace {

const char kNoGridWarning[] =
    "\n\t Warning in rezu::findOptimalNumGridPoint()\n"
    "\t Fail to find the optimal grid! Use the default setting. This is almost equivalent to "
    "direct matrix vector product\n\n";

}  // namespace

// A single panel: the first grid is already too fine, the search accepts
// nothing, warns, and the operator works on the 4 x 4 x 4 grid with the
// self term in its direct matrix.
TEST(Rezu, SearchThatAcceptsNoGrid) {
  std::vector<rezu::element> one = {gridfix::square(V(0.3, -0.2, 1.0), 0.5)};
  ComplexKColloc const cc(kOuter, kInner, C(-0.3, 0.3));
  testing::internal::CaptureStdout();
  ComplexKRezu op(one, one, cc, 3, 1, 1);
  std::string const out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, sizeof kNoGridWarning - 1), kNoGridWarning);
  EXPECT_NE(out.find("computes 1 near pairs directly: about 0 MB"), std::string::npos) << out;
  EXPECT_NE(out.find("panels of more even size"), std::string::npos) << out;
  EXPECT_EQ(op.bestCost(), rezu::kNoGridCost);
  // The estimate is the fallback grid's: its 64 points' FFT arrays and one
  // direct entry.
  EXPECT_GE(op.memoryEstimate(), 192u * 64u);
  EXPECT_LT(op.memoryEstimate(), 1u << 20);
  EXPECT_EQ(op.grid().nx() * op.grid().ny() * op.grid().nz(), 64u);
  op.constructKernelDependent(rezu::EikrOverR<C>(C(-0.3, 0.3)), cc);
  EXPECT_LT(worstError(op, cc, one, one, 1, 2), 1e-13);
}

// More than 110 panels on one centroid keep every grid crowded, and the
// crowded accurate grids cost more than the default grid: the search
// warns, and the product is still right (every pair near on the default
// grid).
TEST(Rezu, CoincidentCentroidsStopTheSearch) {
  std::vector<rezu::element> panels;
  for (int i = 0; i < 115; ++i)
    panels.push_back(gridfix::square(V(1, 1, 1), 0.05, i % 3, 0.1 * i));
  for (int i = 0; i < 20; ++i)
    panels.push_back(gridfix::square(V(0.1 * i, 2.0 - 0.1 * i, 0.05 * i), 0.05, i % 3));
  StaticColloc const sc(kOuter, kInner);
  testing::internal::CaptureStdout();
  StaticRezu op(panels, panels, sc, 3, 1, 1);
  std::string const out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, sizeof kNoGridWarning - 1), kNoGridWarning);
  EXPECT_NE(out.find("would cost more"), std::string::npos) << out;
  EXPECT_EQ(op.bestCost(), rezu::kNoGridCost);
  op.constructKernelDependent(rezu::OneOverR(), sc);
  EXPECT_LT(worstError(op, sc, panels, panels, 3, 4), 1e-2);
}

// An operator over an empty list (a conductor with contact panels only has
// no non-contact panels) builds nothing and costs nothing; its product is
// zero on every evaluation panel and writes nothing else.
TEST(Rezu, OperatorOverAnEmptyListDoesNothing) {
  Panels p = structures()[0];
  std::vector<rezu::element> none;
  StaticColloc const sc(kOuter, kInner);
  testing::internal::CaptureStdout();
  StaticRezu noEvaluation(p.all, none, sc, 3, 1, 1);
  StaticRezu noSource(none, p.all, sc, 3, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (StaticRezu* op : {&noEvaluation, &noSource}) {
    EXPECT_EQ(op->memoryEstimate(), 0u);
    op->constructKernelDependent(rezu::OneOverR(), sc);
  }
  std::vector<C> const x = randomVector(p.all.size(), 5);
  std::vector<C> y(3, C(7.0, -7.0));
  noEvaluation.IEoperator(y, NO_DERIVATIVE, D_DN, x.data());
  EXPECT_EQ(y, std::vector<C>(3, C(7.0, -7.0)));
  std::vector<C> z(p.all.size() + 1, C(7.0, -7.0));
  noSource.IEoperator(z, NO_DERIVATIVE, NO_DERIVATIVE, nullptr);
  for (std::size_t e = 0; e < p.all.size(); ++e) EXPECT_EQ(z[e], C(0.0));
  EXPECT_EQ(z.back(), C(7.0, -7.0));
}

// Three vectors through one call give exactly the three single products.
TEST(Rezu, SeveralVectorsAtOnceGiveTheSingleProducts) {
  Panels p = structures()[3];  // spiral
  ComplexKColloc const cc(kOuter, kInner, C(-0.02, 0.02));
  testing::internal::CaptureStdout();
  ComplexKRezu op(p.all, p.all, cc, 3, 1, 1);
  testing::internal::GetCapturedStdout();
  op.constructKernelDependent(rezu::EikrOverR<C>(C(-0.02, 0.02)), cc);
  std::vector<std::vector<C>> x, y(3, std::vector<C>(p.all.size()));
  for (unsigned v = 0; v < 3; ++v) x.push_back(randomVector(p.all.size(), 40 + v));
  std::vector<C>* out[3] = {&y[0], &y[1], &y[2]};
  C const* in[3] = {x[0].data(), x[1].data(), x[2].data()};
  op.IEoperator(out, NO_DERIVATIVE, D_DN, in, 3);
  for (std::size_t v = 0; v < 3; ++v) {
    std::vector<C> const single = fastProduct(op, p.all.size(), NO_DERIVATIVE, D_DN, x[v]);
    for (std::size_t e = 0; e < single.size(); ++e) ASSERT_EQ(y[v][e], single[e]) << v << ", " << e;
  }
}
