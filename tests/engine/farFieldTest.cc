// Panel integrals far from the panel: both integrators against a long-double
// product-rule reference (tests/engine/panelReference.h), in every direction,
// from the switch to the far-field rule (8 panel radii) to 2e8 radii (1e8
// panel sizes), for triangles and quadrilaterals, every output and both
// kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "inc/calcpForEikrOverR.h"
#include "inc/calcpForFarField.h"
#include "inc/calcpForOneOverR.h"
#include "inc/element.h"
#include "inc/fullwaveCollocation.h"
#include "inc/staticCollocation.h"
#include "tests/common/allocationCount.h"
#include "tests/engine/panelReference.h"

using rezu::element;
using V = rezu::vector3D<double>;
using C = std::complex<double>;
using VC = rezu::vector3D<C>;
using panelref::makePanel;

namespace {

struct NamedPanel {
  std::string name;
  element panel;
  // What the closed forms of both integrators have lost at the switch
  // (measured, with a margin of 3), of each integral's magnitude: it grows
  // as (distance / radius)^2 and with the aspect ratio.
  double closedFormError;
};

std::vector<NamedPanel> testPanels() {
  return {
      {"unit square", panelref::unitSquare(), 1e-13},
      {"moved quad", makePanel({{0, 0, 0}, {2, 0.2, 0}, {1.7, 1.3, 0}, {0.1, 0.9, 0}}, true),
       1e-12},
      {"thin quad", makePanel({{0, 0, 0}, {1, 0, 0}, {1, 0.05, 0}, {0, 0.05, 0}}, true), 1e-10},
      {"reflex quad", makePanel({{0, 0, 0}, {0.3, 0.7, 0}, {1, 1, 0}, {0, 1, 0}}, true), 2e-12},
      {"moved triangle", makePanel({{0, 0, 0}, {1.2, 0.1, 0}, {0.3, 0.8, 0}}, true), 1e-12},
      {"needle", makePanel({{0, 0, 0}, {1, 0, 0}, {0.5, 1e-3, 0}}, true), 3e-10},
  };
}

struct Direction {
  std::string name;
  double a, b, n;  // along tangent1, tangent2 and the normal
};

const std::vector<Direction> kDirections = {
    {"normal", 0, 0, 1},          {"against the normal", 0, 0, -1},
    {"tangent1", 1, 0, 0},        {"tangent2", 0, -1, 0},
    {"in-plane diagonal", 1, 1, 0}, {"oblique", 0.6, 0.48, 0.64},
    {"oblique below", -0.3, 0.8, -0.52},
};

V pointAt(element const& e, Direction const& d, double radii) {
  V u = d.a * e.tangent1() + d.b * e.tangent2() + d.n * e.normal();
  u.normalize();
  return e.centroid() + (radii * e.boundingSphereRadius()) * u;
}

struct Kernel {
  std::string name;
  C kRadius;         // k times the panel radius
  bool real;         // the real instance (full-wave outer equations)
  double maxRadii;   // beyond this the kernel has decayed below 1e-250
};

// The static kernel, k0 of full wave (20 MHz, 50 um panels), a real k of a
// twentieth of a wavelength per radius, and conductor wavenumbers
// (-1 + i) / skin depth for skin depths of 1e5, 3 and 1/3 radii (the last
// needs the rule of 13 points).
const std::vector<Kernel> kKernels = {
    {"1/r", 0.0, true, 1e300},
    {"k0", 1e-5, true, 1e300},
    {"real k", 0.3, true, 1e300},
    {"conductor, low frequency", C(-1e-5, 1e-5), false, 2e7},
    {"conductor", C(-1.0, 1.0) / 3.0, false, 1500},
    {"conductor, fine panel", C(-3.0, 3.0), false, 190},
};

// Just past the band edges of the far-field rule, where each rule is used
// at its worst, then 10 to 1e8 panel sizes (diameters).
const std::vector<double> kRadii = {8 * (1 + 1e-9),   10 * (1 + 1e-9),  16 * (1 + 1e-9),
                                    32 * (1 + 1e-9),  100 * (1 + 1e-9), 1e3 * (1 + 1e-9),
                                    1e5 * (1 + 1e-9), 20,               200,
                                    2e3,              2e4,              2e5,
                                    2e6,              2e7,              2e8};

struct Scale {
  double s0, s1, s2;  // |A G|, |A G'|, |A G''| at the distance R
};

Scale scaleAt(element const& e, C k, double R) {
  double const decay = std::exp(-k.imag() * R), kR = std::abs(k) * R;
  double const s0 = e.area() * decay / R;
  double const s1 = s0 * std::max(1.0, kR) / R;
  return {s0, s1, s1 * std::max(1.0, kR) / R};
}

double distance(VC const& a, VC const& b) {
  return std::sqrt(std::norm(a.x - b.x) + std::norm(a.y - b.y) + std::norm(a.z - b.z));
}

struct Values {
  C S, D;
  VC gradS, gradD;  // gradD of the static integrator only
};

Values oneOverR(rezu::CalcpForOneOverR<element>& calcp, element const& e, V const& p) {
  double S, D;
  V gS, gD;
  calcp(e, p, S, D, gS, gD);
  return {S, D, panelref::toC(gS), panelref::toC(gD)};
}

template <class T>
Values eikr(rezu::CalcpForEikrOverR<T, element>& calcp, element const& e, V const& p) {
  Values v;
  calcp(e, p, v.S, v.D, v.gradS);
  return v;
}

// Every output of the integrator of kernel kr at p.
Values integrals(element const& e, Kernel const& kr, V const& p) {
  C const k = kr.kRadius / e.boundingSphereRadius();
  if (kr.name == "1/r") {
    rezu::CalcpForOneOverR<element> c(true, true, true, true);
    return oneOverR(c, e, p);
  }
  if (kr.real) {
    rezu::CalcpForEikrOverR<double, element> c(k.real(), rezu::NEGATIVE_DIRECTION, true, true,
                                               true, rezu::kNumGaussPoint);
    return eikr(c, e, p);
  }
  rezu::CalcpForEikrOverR<C, element> c(k, rezu::NEGATIVE_DIRECTION, true, true, true,
                                        rezu::kNumGaussPoint);
  return eikr(c, e, p);
}

// The largest error of v against the reference, each output in units of its
// magnitude.
double worstError(Values const& v, panelref::Result const& ref, Scale const& s, bool gradD) {
  double e = std::max({std::abs(v.S - ref.S) / s.s0, std::abs(v.D - ref.D) / s.s1,
                       distance(v.gradS, ref.gradS) / s.s1});
  if (gradD) e = std::max(e, distance(v.gradD, ref.gradD) / s.s2);
  return e;
}

}  // namespace

// The reference itself, against closed forms that do not come from a
// cubature: the point source far away (its dipole vanishes about the
// centroid, so it holds to (radius / R)^2), and the closed forms of the 1/r
// integrator at three radii, nearer than the switch and so more accurate.
TEST(FarField, ReferenceMatchesPointSourceAndClosedForms) {
  for (auto const& np : testPanels()) {
    element const& e = np.panel;
    for (auto const& d : kDirections) {
      SCOPED_TRACE(np.name + ", " + d.name);
      V const far = pointAt(e, d, 1e9);
      V const r = far - e.centroid();
      double const R = r.length(), A = panelref::area(e);
      panelref::Result ref = panelref::farReference(e, far);
      Scale const s = scaleAt(e, 0.0, R);
      EXPECT_LT(std::abs(ref.S - A / R) / s.s0, 3e-15);
      EXPECT_LT(std::abs(ref.D - A * (e.normal() * r) / (R * R * R)) / s.s1, 3e-15);
      EXPECT_LT(distance(ref.gradS, panelref::toC(-(A / (R * R * R)) * r)) / s.s1, 3e-15);
      // minus the Hessian of A / R along the normal
      V const gradD =
          (A / std::pow(R, 3)) * e.normal() - (3.0 * A * (r * e.normal()) / std::pow(R, 5)) * r;
      EXPECT_LT(distance(ref.gradD, panelref::toC(gradD)) / s.s2, 3e-15);

      V const near = pointAt(e, d, 3.0);
      Values closed = integrals(e, kKernels[0], near);
      EXPECT_LT(worstError(closed, panelref::farReference(e, near), scaleAt(e, 0.0, 3.0), true),
                np.closedFormError);
    }
  }
}

// The target: every output within 1e-13 of its magnitude (times |k| R, the
// condition of the phase, for the wave kernels), from the switch on. The
// closed forms alone had lost 7e-7 of S on the unit square's normal 1e5
// sides away, 3 % 1e7 sides away, and everything at 1e8.
TEST(FarField, FullPrecisionAtEveryDistanceAndDirection) {
  for (auto const& kr : kKernels) {
    for (auto const& np : testPanels()) {
      element const& e = np.panel;
      C const k = kr.kRadius / e.boundingSphereRadius();
      for (auto const& d : kDirections) {
        for (double radii : kRadii) {
          if (radii > kr.maxRadii) continue;
          V const p = pointAt(e, d, radii);
          double const R = (p - e.centroid()).length();
          Values v = integrals(e, kr, p);
          double const err =
              worstError(v, panelref::farReference(e, p, k), scaleAt(e, k, R), kr.name == "1/r");
          EXPECT_LT(err, 1e-13 * std::max(1.0, std::abs(k) * R))
              << kr.name << ", " << np.name << ", " << d.name << ", " << radii << " radii";
        }
      }
    }
  }
}

// At the switch the closed forms and the far-field rule agree to what the
// closed forms have lost there: the rule of the switch, evaluated just
// inside it, against the integrators.
TEST(FarField, ContinuousAtTheSwitch) {
  std::size_t const n = rezu::farFieldOrder(rezu::kFarFieldRatio, 1.0);
  ASSERT_EQ(rezu::farFieldOrder(rezu::kFarFieldRatio * (1 - 1e-12), 1.0), 0u);
  for (auto const& np : testPanels()) {
    element const& e = np.panel;
    double x[4], y[4];
    for (std::size_t k = 0; k < e.shape(); ++k) {
      x[k] = (e.vertex(k) - e.centroid()) * e.tangent1();
      y[k] = (e.vertex(k) - e.centroid()) * e.tangent2();
    }
    rezu::FarFieldPanel const rule(e.shape(), x, y);
    for (auto const& d : kDirections) {
      SCOPED_TRACE(np.name + ", " + d.name);
      V const p = pointAt(e, d, rezu::kFarFieldRatio * (1 - 1e-9));
      V const q = p - e.centroid();
      V const local(q * e.tangent1(), q * e.tangent2(), q * e.normal());
      double const R = q.length();
      for (auto const& kr : {kKernels[0], kKernels[4]}) {
        C const k = kr.kRadius / e.boundingSphereRadius();
        Values closed = integrals(e, kr, p);
        Values far;
        if (kr.name == "1/r") {
          rezu::FarFieldIntegrals<double> r;
          rule.integrate(local, n, rezu::OneOverRFactors(), true, true, r);
          V g = r.gradS, h = r.gradD;
          g.rotateCoord(e.tangent1(), e.tangent2(), e.normal());
          h.rotateCoord(e.tangent1(), e.tangent2(), e.normal());
          far = {r.S, -r.gradS.z, panelref::toC(g), panelref::toC(h)};
        } else {
          rezu::FarFieldIntegrals<C> r;
          rule.integrate(local, n, rezu::EikrOverRFactors{C(0, 1) * k}, true, false, r);
          VC g = r.gradS;
          g.rotateCoord(e.tangent1(), e.tangent2(), e.normal());
          far = {r.S, -r.gradS.z, g, VC()};
        }
        panelref::Result asRef{far.S, far.D, far.gradS, far.gradD};
        EXPECT_LT(worstError(closed, asRef, scaleAt(e, k, R), kr.name == "1/r"),
                  np.closedFormError)
            << kr.name;
      }
    }
  }
}

// A conductor panel of more than some 11 skin depths keeps the radial
// integration, exact to the rounding of the undecayed magnitude A / R.
TEST(FarField, PanelsOfManySkinDepthsKeepTheRadialIntegration) {
  element const e = testPanels()[1].panel;
  C const k = C(-6.0, 6.0) / e.boundingSphereRadius();  // |k| radius 8.5
  ASSERT_EQ(rezu::farFieldOrder(10.0, 1.0, std::abs(k) * e.boundingSphereRadius()), 0u);
  for (auto const& d : kDirections) {
    V const p = pointAt(e, d, 10.0);
    double const R = (p - e.centroid()).length();
    Values v = integrals(e, {"conductor", k * e.boundingSphereRadius(), false, 0}, p);
    panelref::Result ref = panelref::farReference(e, p, k);
    Scale s = scaleAt(e, std::abs(k), R);  // undecayed
    EXPECT_LT(worstError(v, ref, s, false), 1e-15) << d.name;
  }
}

// Far pairs through both collocation schemes: every integral type the
// formulation uses, the normal derivative at the evaluation panel included.
// The full-wave hypersingular term is a difference of two double layers
// 2 % of an edge apart, and keeps the truncation and rounding of that
// difference.
TEST(FarField, CollocationOfFarPairs) {
  using rezu::D_DN;
  using rezu::D_DX;
  using rezu::D_DY;
  using rezu::D_DZ;
  using rezu::NO_DERIVATIVE;
  std::vector<rezu::DifferentialOperator> const outer = {NO_DERIVATIVE, D_DN, D_DX, D_DY,
                                                         D_DZ,          NO_DERIVATIVE, D_DN};
  std::vector<rezu::DifferentialOperator> const inner = {NO_DERIVATIVE, NO_DERIVATIVE,
                                                         NO_DERIVATIVE, NO_DERIVATIVE,
                                                         NO_DERIVATIVE, D_DN, D_DN};
  element const src = testPanels()[1].panel;
  double const rb = src.boundingSphereRadius();
  C const k = C(-1.0, 1.0) / (1e9 * rb);
  rezu::StaticCollocation<element> st(outer, inner);
  rezu::FullwaveCollocation<C, element> fw(outer, inner, k);
  for (double radii : {10.0, 1e4, 1e8}) {
    element const eval = makePanel(
        {{radii, 0, 0}, {radii + 0.5, 0.1, 0.2}, {radii + 0.4, 0.6, 0.1}, {radii, 0.5, 0.3}}, true);
    V const c = eval.centroid();
    V const n = eval.normal();
    double const R = (c - src.centroid()).length();
    for (bool wave : {false, true}) {
      SCOPED_TRACE(testing::Message() << radii << " radii, " << (wave ? "e^(ikr)/r" : "1/r"));
      C const kk = wave ? k : C(0.0);
      panelref::Result ref = panelref::farReference(src, c, kk);
      Scale const s = scaleAt(src, kk, R);
      std::vector<C> expected = {ref.S,      ref.gradS * n, ref.gradS.x, ref.gradS.y,
                                 ref.gradS.z, ref.D,        ref.gradD * n};
      std::vector<double> scale = {s.s0, s.s1, s.s1, s.s1, s.s1, s.s1, s.s2};
      std::vector<C> got(outer.size());
      if (wave) {
        fw(src, eval);
        for (std::size_t i = 0; i < got.size(); ++i) got[i] = fw.result(i);
      } else {
        st(src, eval);
        for (std::size_t i = 0; i < got.size(); ++i) got[i] = st.result(i);
      }
      for (std::size_t i = 0; i < got.size(); ++i) {
        double tol = 1e-13;
        if (wave && i == 6) {
          double const a = 0.02 * src.findMinEdgeLength();
          tol = (a / R) * (a / R) + 1e-15 * R / a;  // truncation and rounding
        }
        EXPECT_LT(std::abs(got[i] - expected[i]) / scale[i], tol) << "integral type " << i;
      }
    }
  }
}

// The integrals run in the hot loops of the direct matrices and the dense
// fills: neither the closed forms nor the far-field rule allocate.
TEST(FarField, NoAllocationPerCall) {
  element const e = testPanels()[1].panel;
  rezu::CalcpForOneOverR<element> st(true, true, true, true);
  rezu::CalcpForEikrOverR<C, element> fw(C(-0.5, 0.5), rezu::NEGATIVE_DIRECTION, true, true, true,
                                         rezu::kNumGaussPoint);
  rezu::CalcpForEikrOverR<double, element> fr(0.3, rezu::NEGATIVE_DIRECTION, true, true, true,
                                              rezu::kNumGaussPoint);
  std::vector<V> points;
  for (double radii : {0.5, 3.0, 8.0, 20.0, 1e3, 1e7})
    for (auto const& d : kDirections) points.push_back(pointAt(e, d, radii));
  auto sweep = [&] {
    double sum = 0.0;
    for (V const& p : points) {
      sum += oneOverR(st, e, p).S.real() + eikr(fw, e, p).S.real() + eikr(fr, e, p).S.real();
    }
    return sum;
  };
  double const first = sweep();  // builds the process-wide rules
  testutil::startCountingAllocations();
  double const again = sweep();
  EXPECT_EQ(testutil::stopCountingAllocations(), 0);
  EXPECT_EQ(first, again);
}
