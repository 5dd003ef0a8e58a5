// The grid search on meshes of long thin bars, whose cross-sections fall
// on one grid point: every grid coarse enough to be accurate is crowded,
// and the grids fitted to the domain jump from crowded to too fine. The
// search must still accept a grid cheaper than the fallback, and the
// product on it must match the dense one. Only the panel lists and the
// operators are built, no run.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "inc/fullwaveCollocation.h"
#include "inc/rezu.h"
#include "inc/staticCollocation.h"
#include "tests/common/conductors.h"
#include "tests/engine/gridFixtures.h"

using C = std::complex<double>;
using V = rezu::vector3D<double>;
using Ops = std::vector<rezu::DifferentialOperator>;
using StaticColloc = rezu::StaticCollocation<rezu::element>;
using ComplexKColloc = rezu::FullwaveCollocation<C, rezu::element>;
using StaticRezu = rezu::Rezu<double, C, rezu::OneOverR, StaticColloc>;
using ComplexKRezu = rezu::Rezu<C, C, rezu::EikrOverR<C>, ComplexKColloc>;

namespace {

const Ops kOuter = {rezu::NO_DERIVATIVE, rezu::NO_DERIVATIVE};
const Ops kInner = {rezu::NO_DERIVATIVE, rezu::D_DN};

// numBar bars of 1000 x 10 x 2 at a pitch of 20 along x, each divided
// nw x nt x nl: the first bar's panels, all panels and the non-contact
// ones (the conductor and the outer equations' lists).
struct Bus {
  std::vector<rezu::element> first, all, nonContact;
};

Bus makeBus(int numBar, int nw, int nt, int nl) {
  meshtest::Structure s;
  for (int i = 0; i < numBar; ++i) {
    double const x = 20.0 * i;
    s.bar(V(x, 0, 0), V(x + 10, 0, 0), V(x, 0, 2), V(x, 1000, 0), nw, nt, nl);
  }
  auto m = meshtest::generate(s);
  Bus b;
  b.all = gridfix::meshPanels(*m);
  for (rezu::element const& e : b.all) {
    if (e.boundaryIndex() == 0) b.first.push_back(e);
    if (m->isNonContact(e.boundaryIndex(), e.name())) b.nonContact.push_back(e);
  }
  return b;
}

// Every pair near, as on the default grid, for the collocation's m types.
std::uint64_t denseBytes(std::size_t src, std::size_t eval, std::size_t types) {
  return 16 * types * src * eval;
}

// Relative 2-norm error of the product against the dense collocation
// product on every stride-th evaluation panel, for each integral type.
template <class Op, class Colloc>
double worstError(Op& op, Colloc colloc, std::vector<rezu::element> const& src,
                  std::vector<rezu::element> const& eval, std::size_t stride) {
  double worst = 0.0;
  std::size_t const types = colloc.numIntegralType();
  for (std::size_t t = 0; t < types; ++t) {
    std::vector<C> x(src.size());
    for (std::size_t s = 0; s < src.size(); ++s)
      x[s] = C(std::cos(0.37 * static_cast<double>(s * (t + 1))), std::sin(0.11 * s));
    auto const type = colloc.integralTypeList()[t];
    std::vector<C> y(eval.size(), C(0.0));
    op.IEoperator(y, type.first, type.second, x.data());
    double err = 0.0, ref = 0.0;
    for (std::size_t e = 0; e < eval.size(); e += stride) {
      C exact(0.0);
      for (std::size_t s = 0; s < src.size(); ++s) {
        colloc(src[s], eval[e]);
        exact += C(colloc.result(t)) * x[s];
      }
      err += std::norm(y[e] - exact);
      ref += std::norm(exact);
    }
    worst = std::max(worst, std::sqrt(err / ref));
  }
  return worst;
}

}  // namespace

// The 8-bar bus (outer equation: all panels to the non-contact ones) and
// the bar at 16 x 8 x 40 (its conductor equation and its outer equation),
// where the search used to accept no outer grid: each has accurate grids,
// the outer one below half the dense fallback, and no warning;
// with order-1 stencils as the formulation builds them, and order 2.
TEST(GridSearch, AcceptsAGridOnLongThinBars) {
  struct Case {
    const char* name;
    int bars, nw, nt, nl;
  };
  for (Case c : {Case{"8-bar bus", 8, 6, 4, 20}, Case{"bar 16 x 8 x 40", 1, 16, 8, 40}}) {
    Bus b = makeBus(c.bars, c.nw, c.nt, c.nl);
    for (int order : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", stencil size " + std::to_string(order));
      testing::internal::CaptureStdout();
      StaticRezu outer(b.all, b.nonContact, StaticColloc(kOuter, kInner), 3, order, order);
      ComplexKRezu conductor(b.first, b.first, ComplexKColloc(kOuter, kInner, C(0.0)), 3, order,
                             order);
      std::string const out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.find("findOptimalNumGridPoint"), std::string::npos) << out;
      EXPECT_NE(outer.bestCost(), rezu::kNoGridCost);
      EXPECT_NE(conductor.bestCost(), rezu::kNoGridCost);
      EXPECT_LT(outer.memoryEstimate(), denseBytes(b.all.size(), b.nonContact.size(), 2) / 2);
      EXPECT_TRUE(outer.grid().isAccurate());
      EXPECT_TRUE(conductor.grid().isAccurate());
    }
  }
}

// On the bar at 16 x 8 x 40 the outer equation's grid has its step raised
// above the fitted one (the fitted grids are crowded or too fine); its
// product matches the dense one as closely as the grids found before did
// (3e-4 to 2e-3 on the structures of the operator's tests; measured 1e-3).
TEST(GridSearch, RaisedStepGridMatchesTheDenseProduct) {
  Bus b = makeBus(1, 16, 8, 40);
  StaticColloc const sc(kOuter, kInner);
  testing::internal::CaptureStdout();
  StaticRezu op(b.all, b.nonContact, sc, 3, 1, 1);
  testing::internal::GetCapturedStdout();
  ASSERT_GT(op.grid().minStep(), 0.0);
  EXPECT_DOUBLE_EQ(op.grid().h(), op.grid().minStep());
  op.constructKernelDependent(rezu::OneOverR(), sc);
  EXPECT_LT(worstError(op, sc, b.all, b.nonContact, 23), 2e-3);
}
