// Operator lists and collocation schemes: self terms with known limits,
// non-self pairs against the brute-force reference, rejected operator pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "inc/constants.h"
#include "inc/element.h"
#include "inc/fullwaveCollocation.h"
#include "inc/kernel.h"
#include "inc/kernelIntegration.h"
#include "inc/staticCollocation.h"
#include "tests/common/testUtil.h"
#include "tests/engine/panelReference.h"

using rezu::element;
using V = rezu::vector3D<double>;
using C = std::complex<double>;
using Ops = std::vector<rezu::DifferentialOperator>;
using Static = rezu::StaticCollocation<element>;
using FullReal = rezu::FullwaveCollocation<double, element>;
using FullCplx = rezu::FullwaveCollocation<C, element>;
using panelref::at;
using panelref::makePanel;
using panelref::relErr;
using panelref::transform;
using panelref::unitSquare;
using rezu::D_DN;
using rezu::D_DX;
using rezu::D_DY;
using rezu::D_DZ;
using rezu::NO_DERIVATIVE;

namespace {

using rezu::kPiFull;

// The three panels lie in the plane z = 0. A self term is evaluated at the panel's own centroid,
// so it always falls on the singular in-plane case.
std::vector<element> selfPanels() {
  return {unitSquare(), makePanel({{0, 0, 0}, {1.2, 0.1, 0}, {0.3, 0.8, 0}}, true),
          makePanel({{0, 0, 0}, {2, 0.2, 0}, {1.7, 1.3, 0}, {0.1, 0.9, 0}}, true)};
}

// Every integral type the schemes support, in one list.
const Ops kAllOuter = {NO_DERIVATIVE, NO_DERIVATIVE, D_DN, D_DX, D_DY, D_DZ, D_DN};
// Entry i of this list pairs with entry i of kAllOuter: 0 is the single layer, 1 the double layer,
// 2 the normal derivative, 3 to 5 the x, y and z derivatives, 6 the hypersingular term. The tests
// read result(i) by these positions, so a reordering must also be made in referenceValues and in
// the hard-coded indices.
const Ops kAllInner = {NO_DERIVATIVE, D_DN, NO_DERIVATIVE, NO_DERIVATIVE, NO_DERIVATIVE,
                       NO_DERIVATIVE, D_DN};

// Expected values of the kAll* list from the reference at the evaluation
// panel's centroid.
std::vector<C> referenceValues(element const& src, element const& eval, C k) {
  // The gradients are taken with respect to the evaluation point, so projecting them on the
  // evaluation panel's normal gives the outer normal derivative. With k = 0 the kernel e^(ikr)/r
  // reduces to 1/r, which lets the static tests share this helper.
  panelref::Result r = panelref::integrate(src, eval.centroid(), k);
  V n = eval.normal();
  return {r.S, r.D, r.gradS * n, r.gradS.x, r.gradS.y, r.gradS.z, r.gradD * n};
}

}  // namespace

// The two operator lists are sorted and hold each operator once, while the integral type list
// keeps the order and the duplicates of the input. The pair (D_DN, NO_DERIVATIVE) stands at
// positions 0 and 2, and the lookup must return the first, 0.
TEST(KernelIntegration, SortedListsAndLookups) {
  rezu::KernelIntegration ki({D_DN, NO_DERIVATIVE, D_DN}, {NO_DERIVATIVE, D_DN, NO_DERIVATIVE});
  EXPECT_EQ(ki.outerOperatorList(), (Ops{NO_DERIVATIVE, D_DN}));
  EXPECT_EQ(ki.innerOperatorList(), (Ops{NO_DERIVATIVE, D_DN}));
  using P = rezu::KernelIntegration::IntegralType;
  EXPECT_EQ(ki.integralTypeList(),
            (std::vector<P>{{D_DN, NO_DERIVATIVE}, {NO_DERIVATIVE, D_DN}, {D_DN, NO_DERIVATIVE}}));
  EXPECT_EQ(ki.findIntegralIndex(D_DN, NO_DERIVATIVE), 0u);
  EXPECT_EQ(ki.findIntegralIndex(NO_DERIVATIVE, D_DN), 1u);
  EXPECT_EQ(ki.findInnerOperatorIndex(D_DN), 1u);
  EXPECT_EQ(ki.findOuterOperatorIndex(NO_DERIVATIVE), 0u);
  rezu::KernelIntegration copy(ki);
  EXPECT_EQ(copy.integralTypeList(), ki.integralTypeList());
}

// These errors print a message and end the process with exit code 1, so each case runs in a child
// and the test itself survives to compare the output. Two empty lists are of equal length and
// construct without error; there it is the lookup that fails.
TEST(KernelIntegration, FatalErrors) {
  struct Case {
    std::function<void()> fn;
    std::string what;
  };
  std::vector<Case> cases = {
      {[] { rezu::KernelIntegration ki({D_DN}, {}); },
       "inner and outer operator lists are not of same length"},
      {[] { rezu::KernelIntegration({}, {}).findInnerOperatorIndex(NO_DERIVATIVE); },
       "Can not find innerOperatorIndex, there must be a bug"},
      {[] { rezu::KernelIntegration({D_DN}, {D_DN}).findOuterOperatorIndex(NO_DERIVATIVE); },
       "Can not find outerOperatorIndex, there must be a bug"},
      {[] { rezu::KernelIntegration({D_DN}, {D_DN}).findIntegralIndex(D_DN, NO_DERIVATIVE); },
       "Can not find integralTypeIndex, there must be a bug"},
  };
  for (auto const& c : cases) {
    testutil::RunResult r = testutil::runInChild(c.fn);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\n\t Error in kernelIntegration: \n\t " + c.what + "\n\t Exit ... \n");
  }
}

TEST(StaticCollocation, ResultAndCalculationLists) {
  Static a({NO_DERIVATIVE, D_DN}, {NO_DERIVATIVE, NO_DERIVATIVE});
  EXPECT_EQ(a.resultTypeList(), (std::vector<Static::ResultType>{Static::SINGLE_LAYER,
                                                                 Static::NORMAL_DERIVATIVE}));
  // The normal derivative is not integrated directly: the scheme computes the gradient and
  // projects it on the evaluation panel's normal. The result list therefore names what was asked
  // for, and the calculation list what the integrator has to deliver.
  EXPECT_EQ(a.calculationList(),
            (std::vector<Static::ResultType>{Static::SINGLE_LAYER, Static::GRADIENT}));
  EXPECT_TRUE(a.integrator().gradientFlag());
  EXPECT_FALSE(a.integrator().doubleLayerGradientFlag());
  element src = unitSquare();
  // This panel lies in the plane x = 0, so its normal runs along the x axis and the projection
  // picks out the x component of the gradient, up to sign.
  element eval = makePanel({{0, 0, 1}, {0, 1, 1}, {0, 1, 2}}, false);
  a(src, eval);
  EXPECT_EQ(a.result(1), eval.normal() * a.gradient());

  // The hypersingular term needs the gradient of the double layer alone, so the flag for the
  // single-layer gradient must stay off.
  Static h({D_DN}, {D_DN});
  EXPECT_EQ(h.resultTypeList(), (std::vector<Static::ResultType>{Static::HYPER_SINGULAR}));
  EXPECT_EQ(h.calculationList(), (std::vector<Static::ResultType>{Static::DOUBLE_LAYER_GRADIENT}));
  EXPECT_FALSE(h.integrator().gradientFlag());
  EXPECT_TRUE(h.integrator().doubleLayerGradientFlag());
}

TEST(StaticCollocation, SelfTerms) {
  // The in-plane values are the limits from the side opposite to the panel
  // normal: the double layer -2*pi, the normal derivative of the single
  // layer +2*pi.
  Static s(kAllOuter, kAllInner);
  for (element const& e : selfPanels()) {
    s(e, e);
    // The double layer is compared exactly, as a fixed limit. The normal derivative is a product
    // of gradient and normal and gets a rounding tolerance.
    EXPECT_EQ(s.result(1), -2.0 * kPiFull);
    EXPECT_NEAR(s.result(2), 2.0 * kPiFull, 1e-12);
    EXPECT_LT(relErr(s.result(0), panelref::integrate(e, e.centroid()).S), 1e-10);
  }
  element sq = unitSquare();
  s(sq, sq);
  // In polar coordinates about the centre each side of the square contributes ln(1 + sqrt(2)),
  // which gives about 3.5255 for the four.
  EXPECT_NEAR(s.result(0), 4.0 * std::log(1.0 + std::sqrt(2.0)), 1e-13);
  // The finite part of the integral of 1/r^3 is minus the angular integral of 1/rho, rho being the
  // distance to the edge. Each side, at distance 1/2, gives 2 sqrt(2), so the total is -8 sqrt(2),
  // about -11.314.
  EXPECT_NEAR(s.result(6), -8.0 * std::sqrt(2.0), 1e-12);
  // The x derivative vanishes at the centre by symmetry.
  EXPECT_NEAR(s.result(3), 0.0, 1e-12);
  EXPECT_NEAR(s.result(5), -2.0 * kPiFull, 1e-12);  // d/dz with normal (0, 0, -1)
}

TEST(StaticCollocation, PairsMatchReference) {
  Static s(kAllOuter, kAllInner);
  element src = makePanel({{0, 0, 0}, {2, 0.2, 0}, {1.7, 1.3, 0}, {0.1, 0.9, 0}}, true);
  // The source lies in z = 0, so the set covers points above it, in its plane but outside it,
  // below it, and at a distance. For the coplanar pair the double layer and the z derivative are
  // zero.
  std::vector<element> evals = {
      makePanel({{0.5, 0.5, 0.4}, {1.5, 0.5, 0.7}, {1.0, 1.5, 0.5}}, true),
      makePanel({{2.5, 0, 0}, {3.5, 0, 0}, {3.5, 1, 0}, {2.5, 1, 0}}, true),   // coplanar
      makePanel({{0.2, 0.1, -0.2}, {1.0, 0.1, -0.3}, {0.6, 0.9, -0.25}}, true),
      makePanel({{-3, 4, 5}, {-2, 4, 5}, {-2, 5, 6}}, true)};
  for (std::size_t j = 0; j < evals.size(); ++j) {
    element const& e = evals[j];
    s(src, e);
    std::vector<C> ref = referenceValues(src, e, 0.0);
    for (std::size_t i = 0; i < ref.size(); ++i) {
      EXPECT_LT(relErr(s.result(i), ref[i], 1e-2), 1e-9)
          << "panel " << j << ", integral " << i << ": " << s.result(i) << " vs " << ref[i];
    }
  }
}

TEST(StaticCollocation, RejectedPairsAndReads) {
  struct Case {
    Ops outer, inner;
    std::string what;
  };
  // The first two cases combine known operators into pairs the schemes do not support. The last
  // two cast a number outside the known operators, on one side at a time, so that the message
  // shows which side was rejected.
  std::vector<Case> cases = {
      {{D_DX}, {D_DN}, "can not handle this integral type"},
      {{NO_DERIVATIVE}, {D_DY}, "can not handle this integral type"},
      {{D_DN}, {static_cast<rezu::DifferentialOperator>(5)}, "unknown inner deferential operator"},
      {{static_cast<rezu::DifferentialOperator>(7)}, {NO_DERIVATIVE},
       "unknown OUTER deferential operator"},
  };
  // Both schemes must reject the same pairs while constructing, with texts that differ only in the
  // prefix. ADD_FAILURE is reached only when a constructor does not throw.
  for (auto const& c : cases) {
    try {
      Static s(c.outer, c.inner);
      ADD_FAILURE() << c.what;
    } catch (std::domain_error const& e) {
      EXPECT_EQ(std::string(e.what()), "staticCollocation: " + c.what);
    }
    try {
      FullReal f(c.outer, c.inner, 1.0);
      ADD_FAILURE() << c.what;
    } catch (std::domain_error const& e) {
      EXPECT_EQ(std::string(e.what()), "fullwaveCollocation: " + c.what);
    }
  }
  // With a single pair only index 0 is valid. The index is checked even though no panel pair has
  // been evaluated yet.
  Static s({NO_DERIVATIVE}, {NO_DERIVATIVE});
  EXPECT_THROW(s.result(1), std::domain_error);
  FullCplx f({NO_DERIVATIVE}, {NO_DERIVATIVE}, C(1, -1));
  try {
    f.result(3);
    ADD_FAILURE();
  } catch (std::domain_error const& e) {
    EXPECT_EQ(std::string(e.what()), "fullwaveCollocation: unknown resultType");
  }
}

TEST(StaticCollocation, SkipAndCopies) {
  Static skip(kAllOuter, kAllInner, true);
  element sq = unitSquare();
  skip(sq, sq);
  // A skipped scheme reports exactly 1 for every integral, even for the singular self pair.
  for (std::size_t i = 0; i < kAllOuter.size(); ++i) EXPECT_EQ(skip.result(i), 1.0);
  Static s(kAllOuter, kAllInner);
  element other = makePanel({{0, 0, 1}, {0, 1, 1}, {0, 1, 2}}, false);
  s(sq, other);
  Static copy(s);
  // The target starts with a single pair, so the assignment must replace its operator lists too;
  // otherwise reading results 1 to 6 would throw.
  Static assigned({NO_DERIVATIVE}, {NO_DERIVATIVE});
  assigned = s;
  // Both copies are evaluated again, which shows that they work on their own and reproduce the
  // original bit for bit.
  copy(sq, other);
  assigned(sq, other);
  for (std::size_t i = 0; i < kAllOuter.size(); ++i) {
    EXPECT_EQ(copy.result(i), s.result(i));
    EXPECT_EQ(assigned.result(i), s.result(i));
  }
}

TEST(FullwaveCollocation, SelfTermsAtSmallWavenumber) {
  Static st(kAllOuter, kAllInner);
  for (element const& e : selfPanels()) {
    st(e, e);
    for (C k : {C(0.0), C(1e-4, 1e-4)}) {
      FullCplx f(kAllOuter, kAllInner, k);
      f(e, e);
      EXPECT_EQ(f.result(1), C(-2.0 * kPiFull, 0.0));
      // The check the conductor equations make on this self term.
      EXPECT_LE(std::fabs(f.result(2).real() * 0.5 / rezu::kPi - 1.0), 0.001);
      EXPECT_NEAR(f.result(2).real(), 2.0 * kPiFull, 1e-12);
      // Expanding e^(ikr)/r adds ik times the area to the static value. The next term, -k^2 r / 2,
      // is what the tolerance has to cover: for the unit square |k^2| = 2e-8 and the integral of r
      // is about 0.38, which makes some 4e-9 against 3.5, or 1e-9 relative.
      EXPECT_LT(relErr(f.result(0), st.result(0) + C(0, 1) * k * e.area()), 1e-8);
      // One-sided finite difference of the double layer over 0.01 of the
      // shortest edge: accurate to its truncation error.
      EXPECT_LT(relErr(f.result(6), st.result(6)), 3e-3) << f.result(6) << " vs " << st.result(6);
    }
  }
  element sq = unitSquare();
  FullReal f({D_DN}, {D_DN}, 0.0);
  f(sq, sq);
  EXPECT_LT(relErr(f.result(0), -8.0 * std::sqrt(2.0)), 3e-3);
}

TEST(FullwaveCollocation, HypersingularOnlyUsesTheFiniteDifference) {
  FullCplx f({D_DN}, {D_DN}, C(2.0, 0.3));
  EXPECT_EQ(f.resultTypeList(), (std::vector<FullCplx::ResultType>{FullCplx::HYPER_SINGULAR}));
  // Unlike the static scheme, which asks its integrator for the double-layer gradient, this one
  // computes the term itself. With nothing else requested the integrator is skipped, yet the
  // result is a real value and not the placeholder 1.
  EXPECT_EQ(f.calculationList(), (std::vector<FullCplx::ResultType>{FullCplx::HYPER_SINGULAR}));
  EXPECT_TRUE(f.integrator().isSkipped());
  element src = unitSquare();
  element eval = makePanel({{0.2, 0.3, 0.5}, {1.0, 0.3, 0.6}, {0.5, 1.2, 0.4}}, false);
  f(src, eval);
  // Central difference over 0.02 of the shortest edge.
  panelref::Result r = panelref::integrate(src, eval.centroid(), C(2.0, 0.3));
  EXPECT_LT(relErr(f.result(0), r.gradD * eval.normal()), 1e-4);
  // The stored result must equal a direct call exactly, so both have to take the same path.
  EXPECT_EQ(f.result(0), f.compHyperSingularIntegral(src, eval));
}

TEST(FullwaveCollocation, PairsMatchReference) {
  element src = makePanel({{0, 0, 0}, {2, 0.2, 0}, {1.7, 1.3, 0}, {0.1, 0.9, 0}}, true);
  std::vector<element> evals = {
      makePanel({{0.5, 0.5, 0.4}, {1.5, 0.5, 0.7}, {1.0, 1.5, 0.5}}, true),
      makePanel({{2.5, 0, 0}, {3.5, 0, 0}, {3.5, 1, 0}, {2.5, 1, 0}}, true),
      makePanel({{-3, 4, 5}, {-2, 4, 5}, {-2, 5, 6}}, true)};
  FullReal fr(kAllOuter, kAllInner, 1.3);
  // The positive imaginary part makes the kernel decay as e^(-0.6 r), so this instance tests
  // damping and phase together.
  FullCplx fc(kAllOuter, kAllInner, C(0.8, 0.6));
  for (element const& e : evals) {
    std::vector<C> refR = referenceValues(src, e, 1.3);
    std::vector<C> refC = referenceValues(src, e, C(0.8, 0.6));
    fr(src, e);
    fc(src, e);
    for (std::size_t i = 0; i < refR.size(); ++i) {
      // The hypersingular term (last) is a finite difference.
      double tol = (i + 1 == refR.size()) ? 1e-4 : 1e-9;
      EXPECT_LT(relErr(fr.result(i), refR[i], 1e-2), tol) << "integral " << i;
      EXPECT_LT(relErr(fc.result(i), refC[i], 1e-2), tol) << "integral " << i;
    }
  }
}

// Without the constant term ik of e^(ikr)/r = 1/r + ik - k^2 r / 2 - ...:
// the single layer loses ik times the source's area, the derivatives keep
// their values, and the kernel of the accelerated operators loses ik at
// every distance but 0 (whose sample is 0 either way).
TEST(FullwaveCollocation, WithoutTheConstantTerm) {
  element src = makePanel({{0, 0, 0}, {2, 0.2, 0}, {1.7, 1.3, 0}, {0.1, 0.9, 0}}, true);
  element eval = makePanel({{2.5, 0, 0}, {3.5, 0, 0}, {3.5, 1, 0}, {2.5, 1, 0}}, true);
  C const k(-0.8, 0.6);
  FullCplx whole(kAllOuter, kAllInner, k), apart(kAllOuter, kAllInner, k);
  apart.leaveOutConstantTerm();
  whole(src, eval);
  apart(src, eval);
  std::vector<C> ref = referenceValues(src, eval, k);
  // Here ik = -0.6 - 0.8i and the source's area is 1.83, so the constant is about -1.098 - 1.464i.
  C const constant = C(0.0, 1.0) * k * src.area();
  EXPECT_LT(relErr(apart.result(0), ref[0] - constant, 1e-2), 1e-9);
  // The gradient of a constant is zero, so leaving the term out must not change even the rounding
  // of the other integrals.
  for (std::size_t i = 1; i < kAllOuter.size(); ++i) EXPECT_EQ(apart.result(i), whole.result(i));

  rezu::EikrOverR<C> full(k), reduced(k, true);
  for (double r : {0.1, 1.0, 7.5}) {
    // The tolerance scales with the full kernel, not with the reduced one. At r = 7.5 the full
    // kernel is about 0.0015 while ik has modulus 1, so the bound lies below one rounding step of
    // the result, and the kernel must match this expression bit for bit.
    EXPECT_NEAR(std::abs(reduced(r) - (std::exp(C(0.0, 1.0) * k * r) / r - C(0.0, 1.0) * k)), 0.0,
                1e-15 * std::abs(full(r)))
        << r;
  }
  EXPECT_EQ(reduced(0.0), C(0.0, 0.0));
}

TEST(FullwaveCollocation, SkipAndCopies) {
  // A fourth argument of 0 is what puts this scheme into the skipped state.
  FullReal skip(kAllOuter, kAllInner, 1.0, 0);
  EXPECT_TRUE(skip.isSkipped());
  element sq = unitSquare();
  skip(sq, sq);
  for (std::size_t i = 0; i < kAllOuter.size(); ++i) EXPECT_EQ(skip.result(i), C(1.0, 0.0));
  FullCplx f(kAllOuter, kAllInner, C(1.0, 0.5));
  element other = makePanel({{0, 0, 1}, {0, 1, 1}, {0, 1, 2}}, false);
  // The copies are taken before the first evaluation, so equal results cannot come from values
  // carried over; operators and wavenumber must have been copied.
  FullCplx copy(f);
  FullCplx assigned({NO_DERIVATIVE}, {NO_DERIVATIVE}, C(3.0));
  assigned = f;
  f(sq, other);
  copy(sq, other);
  assigned(sq, other);
  for (std::size_t i = 0; i < kAllOuter.size(); ++i) {
    EXPECT_EQ(copy.result(i), f.result(i));
    EXPECT_EQ(assigned.result(i), f.result(i));
  }
  // The target was built with wavenumber 3, so this confirms that the assignment replaced it.
  EXPECT_EQ(assigned.waveNumber(), C(1.0, 0.5));
}
