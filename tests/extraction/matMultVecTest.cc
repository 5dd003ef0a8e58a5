// System product: against the assembled matrix in global coordinates, and in
// local coordinates against the global product seen in the panel frames.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "extraction/formulation.h"
#include "inc/vec.h"
#include "tests/common/conductors.h"
#include "tests/common/denseSolve.h"

using surf::Formulation;
using C = std::complex<double>;
using V = rezu::vector3D<double>;
using Vec = TNT::Vector<C>;

namespace {

constexpr double kUnit = 1e-6;

struct Product {
  meshtest::Structure s;
  mesh::Mesh m;
  std::unique_ptr<Formulation> f;

  Product(bool twoBars, surf::SimulationType simu, bool global,
          surf::SolverType solver = surf::ITERATIVE) {
    s.box(10, 2, 60, 3, 1, 6, kUnit);
    if (twoBars) s.bar(V(20, 0, 0), V(28, 0, 0), V(20, 0, 3), V(20, 50, 0), 2, 2, 5, kUnit);
    ::testing::internal::CaptureStdout();
    m.generateMesh(s.list, true, true, false);
    f = std::make_unique<Formulation>(m, s.list, simu, surf::OLD, solver,
                                      surf::makeSurfConst(kUnit), global);
    f->setupSystem(1e9);
    ::testing::internal::GetCapturedStdout();
  }

  std::size_t N() const { return f->totalNumUnknown(); }

  // The product, with y filled beforehand so that every row must be assigned.
  Vec apply(Vec x) {
    Vec y(static_cast<int>(N()), C(7.0, -3.0));
    ::testing::internal::CaptureStdout();
    f->matMultVec(y, x);
    ::testing::internal::GetCapturedStdout();
    return y;
  }
};

Vec randomVector(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec x(static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) x[static_cast<int>(i)] = C(u(gen), u(gen));
  return x;
}

// A x with the assembled matrix of the current frequency.
std::vector<C> assembledTimes(Formulation& f, Vec const& x, std::vector<double>& rowScale) {
  f.formOneSystemMat();
  testutil::Dense A = testutil::toDense(f.oneSystemMat_);
  std::vector<C> y(A.size());
  rowScale.assign(A.size(), 0.0);
  for (std::size_t r = 0; r < A.size(); ++r)
    for (std::size_t k = 0; k < A[r].size(); ++k) {
      y[r] += A[r][k] * x[static_cast<int>(k)];
      rowScale[r] += std::abs(A[r][k] * x[static_cast<int>(k)]);
    }
  return y;
}

struct Case {
  bool twoBars;
  surf::SimulationType simu;
};

const Case kCases[] = {{false, surf::MQS}, {false, surf::EMQS}, {false, surf::FULL_WAVE},
                       {true, surf::MQS},  {true, surf::EMQS},  {true, surf::FULL_WAVE}};

std::string name(Case const& c) {
  return std::string(c.twoBars ? "two bars, " : "one bar, ") +
         (c.simu == surf::MQS ? "MQS" : c.simu == surf::EMQS ? "EMQS" : "FULL_WAVE");
}

}  // namespace

// The assembled matrix drops entries of magnitude 1e-16 and below, so the
// two products differ by at most that much per entry and unit of x.
TEST(MatMultVec, GlobalProductEqualsAssembledMatrix) {
  for (Case const& c : kCases) {
    SCOPED_TRACE(name(c));
    Product p(c.twoBars, c.simu, true);
    Vec x = randomVector(p.N(), 11);
    Vec y = p.apply(x);
    std::vector<double> scale;
    std::vector<C> ref = assembledTimes(*p.f, x, scale);
    double dropped = static_cast<double>(p.N()) * 1e-16 * std::sqrt(2.0);
    for (std::size_t r = 0; r < p.N(); ++r)
      ASSERT_LE(std::abs(y[static_cast<int>(r)] - ref[r]), 1e-13 * scale[r] + dropped)
          << "row " << r;
  }
}

TEST(MatMultVec, ZeroGivesZeroInEveryRow) {
  for (bool global : {true, false}) {
    for (Case const& c : kCases) {
      SCOPED_TRACE(name(c) + (global ? ", global" : ", local"));
      Product p(c.twoBars, c.simu, global);
      Vec y = p.apply(Vec(static_cast<int>(p.N()), C(0.0, 0.0)));
      for (std::size_t r = 0; r < p.N(); ++r) ASSERT_EQ(y[static_cast<int>(r)], C(0.0, 0.0)) << r;
    }
  }
}

// In local coordinates the product is globalToLocal A localToGlobal, and the
// operand is left in its global form. Checked against the global product of
// the same field written in Cartesian components, with the rows of
// equation 1 read in each panel's frame and all other rows unchanged.
TEST(MatMultVec, LocalProductIsGlobalProductInPanelFrames) {
  for (Case const& c : kCases) {
    SCOPED_TRACE(name(c));
    Product local(c.twoBars, c.simu, false);
    Product global(c.twoBars, c.simu, true);
    Formulation const& f = *local.f;
    std::size_t const P = f.numPanel(), N = local.N();
    Vec xl = randomVector(N, 5);

    // The Cartesian form of the local field: u t1 + v t2 + w n per panel.
    Vec xg = xl;
    for (std::size_t g = 0; g < P; ++g) {
      rezu::element const& e = f.elementList_[g];
      V const* frame[3] = {&e.tangent1(), &e.tangent2(), &e.normal()};
      for (std::size_t block : {Formulation::EX_COL, Formulation::DEXDN_COL}) {
        for (std::size_t k = 0; k < 3; ++k) {
          C v(0.0, 0.0);
          for (std::size_t r = 0; r < 3; ++r)
            v += xl[static_cast<int>(f.startIndex(Formulation::LOCAL_COL + block + r) + g)] *
                 (*frame[r])[k];
          xg[static_cast<int>(f.startIndex(block + k) + g)] = v;
        }
      }
    }

    Vec operand = xl;
    Vec yl(static_cast<int>(N));
    ::testing::internal::CaptureStdout();
    local.f->matMultVec(yl, operand);
    ::testing::internal::GetCapturedStdout();
    Vec yg = global.apply(xg);

    for (std::size_t i = 0; i < N; ++i)
      ASSERT_NEAR(std::abs(operand[static_cast<int>(i)] - xg[static_cast<int>(i)]), 0.0, 1e-14)
          << "operand " << i;
    double tol = 1e-12 * std::sqrt(TNT::inner_prod(yg, yg).real());
    for (std::size_t g = 0; g < P; ++g) {
      rezu::element const& e = f.elementList_[g];
      rezu::vector3D<C> cart(yg[static_cast<int>(g)], yg[static_cast<int>(P + g)],
                             yg[static_cast<int>(2 * P + g)]);
      V const* frame[3] = {&e.tangent1(), &e.tangent2(), &e.normal()};
      for (std::size_t r = 0; r < 3; ++r) {
        C expected = cart[0] * (*frame[r])[0] + cart[1] * (*frame[r])[1] + cart[2] * (*frame[r])[2];
        ASSERT_NEAR(std::abs(yl[static_cast<int>(r * P + g)] - expected), 0.0, tol)
            << "equation 1, panel " << g << ", frame vector " << r;
      }
    }
    for (std::size_t i = 3 * P; i < N; ++i)
      ASSERT_NEAR(std::abs(yl[static_cast<int>(i)] - yg[static_cast<int>(i)]), 0.0, tol) << i;
  }
}

TEST(MatMultVec, FirstProductIsTimedOnce) {
  Product p(false, surf::EMQS, false);
  std::string const label = "\tTime used for one matrix vector product := ";
  Vec x = randomVector(p.N(), 3), y(static_cast<int>(p.N()));
  ::testing::internal::CaptureStdout();
  p.f->matMultVec(y, x);
  p.f->matMultVec(y, x);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find(label), out.rfind(label));
  EXPECT_NE(out.find(label), std::string::npos) << out;
  ::testing::internal::CaptureStdout();
  p.f->setupSystem(2e9);
  p.f->matMultVec(y, x);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find(label), std::string::npos);
}

namespace {

double blockNorm(Vec const& v, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += std::norm(v[static_cast<int>(i)]);
  return std::sqrt(s);
}

// Relative 2-norm difference of rows from .. to-1.
double blockError(Vec const& got, Vec const& ref, std::size_t from, std::size_t to) {
  Vec d(got.dim());
  for (std::size_t i = from; i < to; ++i)
    d[static_cast<int>(i)] = got[static_cast<int>(i)] - ref[static_cast<int>(i)];
  return blockNorm(d, from, to) / blockNorm(ref, from, to);
}

}  // namespace

// The product on the precorrected-FFT operators against the dense rows of
// the same system, on random vectors: relative error of the rows of
// equation 1, of equations 2a/2b and of equation 3; the other rows are the
// same sparse rows. At 10 MHz the skin depth, 21 um, is ten thicknesses of
// the bars and equation 1 has its low-frequency stencils (with the others it
// gives 3.8e-4 and 4.1e-4); at 100 MHz (6.6 um) the others. Measured (the
// same in all three simulation types, which differ little here):
//
//   structure  panels  f       eq. 1    eq. 2    eq. 3
//   bar        184     10 MHz  6.0e-05  3.6e-04  3.9e-04
//   two bars   308     10 MHz  6.6e-05  9.9e-04  1.0e-03
//   bar        184     100 MHz 1.5e-04  3.6e-04  3.9e-04
//   two bars   308     100 MHz 1.3e-04  9.9e-04  1.0e-03
TEST(MatMultVec, AcceleratedProductMatchesDenseRows) {
  struct Band {
    double f, equa1Bound;
  };
  for (bool twoBars : {false, true})
    for (surf::SimulationType simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
      std::string const label = name(Case{twoBars, simu});
      meshtest::Structure s;
      s.box(10, 2, 400, 2, 1, 30, kUnit);
      if (twoBars) s.bar(V(30, 0, 0), V(38, 0, 0), V(30, 0, 3), V(30, 300, 0), 2, 1, 20, kUnit);
      ::testing::internal::CaptureStdout();
      mesh::Mesh m;
      m.generateMesh(s.list, true, true, false);
      Formulation dense(m, s.list, simu, surf::OLD, surf::ITERATIVE, surf::makeSurfConst(kUnit),
                        true);
      Formulation fast(m, s.list, simu, surf::OLD, surf::ITERATIVE_WITH_rEZU,
                       surf::makeSurfConst(kUnit), true);
      std::string out = ::testing::internal::GetCapturedStdout();
      for (Band const band : {Band{1e7, 1.5e-4}, Band{1e8, 4e-4}}) {
        SCOPED_TRACE(label + " at " + std::to_string(band.f));
        ::testing::internal::CaptureStdout();
        dense.setupSystem(band.f);
        fast.setupSystem(band.f);
        std::size_t const N = dense.totalNumUnknown(), P = dense.numPanel();
        Vec x = randomVector(N, 17), xf = x;
        Vec yd(static_cast<int>(N)), yf(static_cast<int>(N));
        dense.matMultVec(yd, x);
        fast.matMultVec(yf, xf);
        out += ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
        double const e1 = blockError(yf, yd, 0, 3 * P), e2 = blockError(yf, yd, 3 * P, 5 * P);
        double const e3 = simu == surf::MQS ? 0.0 : blockError(yf, yd, 5 * P, 6 * P);
        std::size_t const rest = simu == surf::MQS ? 5 * P : 6 * P;
        std::cout << "  " << label << " (" << P << " panels) at " << band.f << " Hz: equation 1 "
                  << e1 << ", equation 2 " << e2 << ", equation 3 " << e3 << std::endl;
        EXPECT_LT(e1, band.equa1Bound);
        EXPECT_LT(e2, 2.5e-3);
        EXPECT_LT(e3, 2.5e-3);
        for (std::size_t r = rest; r < N; ++r)
          ASSERT_EQ(yf[static_cast<int>(r)], yd[static_cast<int>(r)]) << "row " << r;
      }
    }
}
