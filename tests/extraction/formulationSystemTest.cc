// Integral rows, the assembled system matrix and its factorisation.
#include <gtest/gtest.h>

#include <tnt/tnt_vec.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "extraction/formulation.h"
#include "inc/constants.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"

using surf::Formulation;
using C = std::complex<double>;
using V = rezu::vector3D<double>;

namespace {

constexpr double kUnit = 1e-6;

struct System {
  meshtest::Structure s;
  mesh::Mesh m;
  std::unique_ptr<Formulation> f;
  // Each of the three steps replaces this text, so check it before the next step runs.
  std::string out;  // reports of the last step

  // The geometry has to be added first, in units of kUnit, because the same unit goes into the
  // constants of the formulation. A geometry in another unit would not match the scaled material
  // values.
  void build(surf::SimulationType simu, surf::FormulationType type = surf::OLD,
             surf::SolverType solver = surf::DIRECT) {
    ::testing::internal::CaptureStdout();
    m.generateMesh(s.list, true, true, false);
    f = std::make_unique<Formulation>(m, s.list, simu, type, solver,
                                      surf::makeSurfConst(kUnit), true);
    out = ::testing::internal::GetCapturedStdout();
  }
  // Needs build() first. It fills the integral rows for one frequency; assembling and factoring
  // are separate steps.
  void setup(double freq) {
    ::testing::internal::CaptureStdout();
    f->setupSystem(freq);
    out = ::testing::internal::GetCapturedStdout();
  }
  void factor() {
    ::testing::internal::CaptureStdout();
    f->LUFactor();
    out = ::testing::internal::GetCapturedStdout();
  }
};

// Two bars of different meshes, side by side.
void twoBars(System& s) {
  // Unequal panel counts and a gap between the bars make a mixed-up conductor offset visible,
  // which two equal bars could hide.
  s.s.box(10, 2, 60, 3, 1, 6, kUnit);
  s.s.bar(V(20, 0, 0), V(28, 0, 0), V(20, 0, 3), V(20, 50, 0), 2, 2, 5, kUnit);
}

std::size_t conductorOfColumn(Formulation const& f, std::size_t col) {
  // Valid for the six field blocks only, since they fill columns 0 to 6 P - 1 in steps of P.
  // Potential columns are numbered by node and would give a meaningless panel.
  std::size_t g = col % f.numPanel();  // E and dE/dn blocks hold one entry per panel
  return f.elementList_[g].boundaryIndex();
}

int countOf(std::string const& text, std::string const& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(IntegralEquations, Equation1StaysOnItsConductorWithSelfTerms) {
  for (auto type : {surf::OLD, surf::NEW}) {
    System u;
    twoBars(u);
    u.build(surf::MQS, type);
    u.setup(1e8);
    Formulation const& f = *u.f;
    std::size_t P = f.numPanel();
    // There is one block of P rows for each Cartesian component, and c P + g is the row of
    // component c on panel g.
    ASSERT_EQ(f.equa1Mat_.numRow(), 3 * P);
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t g = 0; g < P; ++g) {
        auto const& row = f.equa1Mat_.row(c * P + g);
        std::size_t cond = f.elementList_[g].boundaryIndex();
        // Equation 1 couples a panel to the panels of its own conductor only, with one E and one
        // dE/dn entry for each. For a conductor of 54 panels that makes 108 entries.
        EXPECT_EQ(row.size(), 2u * static_cast<std::size_t>(u.m.numPanel(cond)));
        int diagonal = 0;
        for (auto const& e : row) {
          EXPECT_EQ(conductorOfColumn(f, e.index), cond);
          // OLD puts the E columns first and NEW the dE/dn columns. Whichever group comes first
          // holds the self term, so in both layouts it falls on the diagonal of the system.
          std::size_t self = f.startIndex(type == surf::OLD ? Formulation::EX_COL + c
                                                            : Formulation::DEXDN_COL + c) + g;
          if (e.index == self) {
            EXPECT_EQ(e.value, C(-rezu::kTwoPi, 0.0));
            ++diagonal;
          }
        }
        // Counting catches a self term that is missing or entered twice, which the value check
        // alone would let through.
        EXPECT_EQ(diagonal, 1);
        // The diagonal of the system sits in row c P + g.
        EXPECT_EQ(f.startIndex(type == surf::OLD ? Formulation::EX_COL + c
                                                 : Formulation::DEXDN_COL + c) + g,
                  c * P + g);
      }
    }
  }
}

// Far from the source panel the single layer is area e^(ikr)/r.
TEST(IntegralEquations, FarEntriesApproachPointSource) {
  System u;
  u.s.box(4, 2, 400, 2, 1, 40, kUnit);
  u.build(surf::EMQS);
  u.setup(1e9);
  Formulation const& f = *u.f;
  std::size_t P = f.numPanel();
  C k = f.waveNumber_[0];
  int checked = 0;
  // Every seventh panel is enough as a sample. These are rows of the first component, whose dE/dn
  // entries are the single layer integrals.
  for (std::size_t g = 0; g < P; g += 7) {
    for (auto const& e : f.equa1Mat_.row(g)) {
      if (e.index < f.startIndex(Formulation::DEXDN_COL) ||
          e.index >= f.startIndex(Formulation::DEXDN_COL) + P)
        continue;
      std::size_t s = e.index - f.startIndex(Formulation::DEXDN_COL);
      double r = (f.elementList_[s].centroid() - f.elementList_[g].centroid()).length();
      double size = f.elementList_[s].boundingSphereRadius();
      // Treating a panel as a point leaves an error of the order (size / r)^2, at most about
      // 1/1600 here, which fits within the 2e-3 allowed. Closer panels would not meet it.
      if (r < 40 * size) continue;
      C expected = f.elementList_[s].area() * std::exp(C(0, 1) * k * r) / r;
      // Inside the metal e^(ikr) decays by about 0.48 per micrometre at 1 GHz, so at 100
      // micrometres the entry is below 1e-20. A purely relative bound would then demand digits
      // that have no meaning, hence the small absolute term.
      EXPECT_NEAR(std::abs(e.value - expected), 0.0, 2e-3 * std::abs(expected) + 1e-12);
      ++checked;
    }
    // Equation 3 uses the static kernel for EMQS.
    for (auto const& e : f.equa3Mat_.row(g)) {
      std::size_t s = e.index - f.startIndex(Formulation::CHARGE_COL);
      double r = (f.elementList_[s].centroid() - f.elementList_[g].centroid()).length();
      if (r < 40 * f.elementList_[s].boundingSphereRadius()) continue;
      EXPECT_NEAR(e.value.real(), f.elementList_[s].area() / r, 2e-3 * f.elementList_[s].area() / r);
      EXPECT_EQ(e.value.imag(), 0.0);
    }
  }
  // Guards against a mesh or a distance limit that leaves hardly any pair to compare, in which
  // case the test would pass without checking much.
  EXPECT_GT(checked, 100);
}

TEST(IntegralEquations, OuterRowsAreRealBelowFullWave) {
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
    System u;
    twoBars(u);
    u.build(simu);
    u.setup(1e9);
    Formulation const& f = *u.f;
    // Equation 2a is set up for non-contact panels alone, one row per tangent matrix, so row j
    // follows the order of nonContactElementList_ and not the global panel number.
    EXPECT_EQ(f.equa2aTangent1Mat_.numRow(), static_cast<std::size_t>(u.m.totalNumNonContactPanel_));
    bool complexEntry = false;
    for (auto const* mat : {&f.equa2aTangent1Mat_, &f.equa2aTangent2Mat_})
      for (std::size_t r = 0; r < mat->numRow(); ++r) {
        // Unlike equation 1, these rows see the panels of all conductors: three E and three dE/dn
        // entries for each.
        EXPECT_EQ(mat->row(r).size(), 6 * f.numPanel());
        for (auto const& e : mat->row(r)) complexEntry |= e.value.imag() != 0.0;
      }
    // Outside the conductors the kernel has a phase only in the full wave case. Below it the
    // static 1/r kernel leaves all imaginary parts exactly zero, so one nonzero entry is enough to
    // tell them apart.
    EXPECT_EQ(complexEntry, simu == surf::FULL_WAVE);
    EXPECT_EQ(f.equa3Mat_.numRow(), simu == surf::MQS ? 0u : f.numPanel());
  }
}

TEST(IntegralEquations, RefillAtTheSameFrequencyIsIdempotent) {
  System u;
  twoBars(u);
  u.build(surf::EMQS);
  u.setup(3e8);
  // These are copies, since auto drops a reference. The second setup refills the same matrices,
  // and a reference would compare the new rows with themselves.
  auto row1 = u.f->equa1Mat_.row(5);
  auto row2 = u.f->equa2aTangent2Mat_.row(3);
  auto row3 = u.f->equa3Mat_.row(7);
  u.setup(3e8);
  // The sizes come first: a refill that appended instead of replacing would keep the first values
  // intact and show only as longer rows. They also keep the indexing below in range.
  ASSERT_EQ(u.f->equa1Mat_.row(5).size(), row1.size());
  ASSERT_EQ(u.f->equa2aTangent2Mat_.row(3).size(), row2.size());
  ASSERT_EQ(u.f->equa3Mat_.row(7).size(), row3.size());
  for (std::size_t k = 0; k < row1.size(); ++k) EXPECT_EQ(u.f->equa1Mat_.row(5)[k].value, row1[k].value);
  for (std::size_t k = 0; k < row2.size(); ++k)
    EXPECT_EQ(u.f->equa2aTangent2Mat_.row(3)[k].value, row2[k].value);
  for (std::size_t k = 0; k < row3.size(); ++k) EXPECT_EQ(u.f->equa3Mat_.row(7)[k].value, row3[k].value);
  EXPECT_NE(u.out.find("\n\t The whole system has " + std::to_string(u.f->totalNumEqua()) +
                       " unknowns\n"),
            std::string::npos);
}

// The assembled matrix applied to a vector equals the sum of its parts.
TEST(AssembledSystem, ProductEqualsSumOfParts) {
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
    System u;
    twoBars(u);
    // The third bar lies above the first and is grounded, so the sum also covers coupling between
    // layers and a second conductor type.
    u.s.bar(V(0, 0, 10), V(6, 0, 10), V(0, 0, 12), V(0, 40, 10), 2, 1, 4, kUnit, surf::GROUNDED_COND);
    u.build(simu);
    u.setup(2e9);
    Formulation& f = *u.f;
    f.formOneSystemMat();
    std::size_t N = f.totalNumUnknown(), P = f.numPanel();
    TNT::Vector<C> x(static_cast<int>(N)), parts(static_cast<int>(N), C(0));
    for (std::size_t i = 0; i < N; ++i) x[static_cast<int>(i)] = C(std::sin(0.3 * i + 1), std::cos(0.7 * i));
    // Sparse rows (with the charge term), then the dense integral rows.
    f.nonIntegralEqua(parts, x);
    for (std::size_t r = 0; r < 3 * P; ++r)
      for (auto const& e : f.equa1Mat_.row(r)) parts[static_cast<int>(r)] += e.value * x[static_cast<int>(e.index)];
    for (std::size_t j = 0; j < f.nonContactElementList_.size(); ++j) {
      rezu::element const& e = f.nonContactElementList_[j];
      // Row j counts non-contact panels, but the system has a place for each panel. The global
      // number g gives the right row; contact panels keep the sparse equation 2b there.
      std::size_t g = f.globalPanelIndex(e.boundaryIndex(), e.name());
      for (auto const& en : f.equa2aTangent1Mat_.row(j))
        parts[static_cast<int>(f.startIndex(Formulation::EQUA2_ROW) + g)] += en.value * x[static_cast<int>(en.index)];
      for (auto const& en : f.equa2aTangent2Mat_.row(j))
        parts[static_cast<int>(f.startIndex(Formulation::EQUA2_ROW) + P + g)] += en.value * x[static_cast<int>(en.index)];
    }
    for (std::size_t g = 0; g < f.equa3Mat_.numRow(); ++g)
      for (auto const& e : f.equa3Mat_.row(g))
        parts[static_cast<int>(f.startIndex(Formulation::EQUA3_ROW) + g)] += e.value * x[static_cast<int>(e.index)];
    std::vector<C> y(N, C(0));
    // The assembled matrix is stored by columns, so each column scatters into y at its row
    // indices.
    for (std::size_t j = 0; j < N; ++j)
      for (auto const& e : f.oneSystemMat_.col(j)) y[e.index] += e.value * x[static_cast<int>(j)];
    double scale = 0.0;
    // The rows differ widely in magnitude. Scaling the tolerance by the largest result allows for
    // rounding in the long sums without a separate bound per row.
    for (std::size_t i = 0; i < N; ++i) scale = std::max(scale, std::abs(parts[static_cast<int>(i)]));
    for (std::size_t i = 0; i < N; ++i)
      EXPECT_NEAR(std::abs(y[i] - parts[static_cast<int>(i)]), 0.0, 1e-12 * scale) << "row " << i;
  }
}

// The charge term is kept even when it is zero; tiny entries are dropped.
TEST(AssembledSystem, ChargePairsAtZeroFrequencyAndDroppedEntries) {
  System u;
  twoBars(u);
  u.build(surf::EMQS);
  // At zero frequency the charge term -i omega eps0 / sigma is zero, though its place in the
  // matrix remains.
  u.setup(0.0);
  Formulation& f = *u.f;
  f.formOneSystemMat();
  std::size_t P = f.numPanel();
  int charge = 0;
  for (std::size_t g = 0; g < P; ++g) {
    rezu::element const& e = f.elementList_[g];
    bool nonContact = u.m.isNonContact(e.boundaryIndex(), e.name());
    int found = 0;
    for (auto const& en : f.oneSystemMat_.col(f.startIndex(Formulation::CHARGE_COL) + g))
      if (en.index == f.startIndex(Formulation::EQUA45_ROW) + g) {
        ++found;
        EXPECT_EQ(en.value, C(0, 0));
      }
    // The pair appears once for each non-contact panel and not at all for a contact, whose row in
    // this block acts on dE/dn and has no charge term.
    EXPECT_EQ(found, nonContact ? 1 : 0);
    charge += found;
  }
  EXPECT_EQ(charge, u.m.totalNumNonContactPanel_);
  // Nothing else is zero or tiny.
  for (std::size_t j = 0; j < f.oneSystemMat_.numCol(); ++j)
    for (auto const& en : f.oneSystemMat_.col(j))
      if (j < f.startIndex(Formulation::CHARGE_COL) ||
          en.index != f.startIndex(Formulation::EQUA45_ROW) + (j - f.startIndex(Formulation::CHARGE_COL))) {
        // Entries must exceed 1e-16 in magnitude to be kept; the charge pairs are the one
        // exception. In the condition above, the column test comes first so that the subtraction
        // is not reached for columns before the charges.
        EXPECT_GT(std::abs(en.value), 1e-16);
      }
}

TEST(AssembledSystem, SolveHasRoundingLevelResidual) {
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
    System u;
    twoBars(u);
    u.build(simu);
    u.setup(5e9);
    Formulation& f = *u.f;
    // The direct path hands the matrix over when it factors: keep a copy.
    f.formOneSystemMat();
    // Must be taken before factor(), which empties oneSystemMat_ on the direct path and would
    // leave nothing to form the residual with.
    rezu::SpColMat<C> const A = f.oneSystemMat_;
    u.factor();
    EXPECT_TRUE(f.isLUFactored_);
    EXPECT_EQ(countOf(u.out, "The sparse matrix has been LU factored"), 1);
    EXPECT_NE(u.out.find("\tTime used for LU factorizing the system matrix := "), std::string::npos);
    std::size_t N = f.totalNumUnknown();
    TNT::Vector<C> rhs(static_cast<int>(N)), x(static_cast<int>(N));
    // Drives the second bar with opposite potentials at its two contacts. The right-hand side is
    // then nonzero, so the division by its norm below is defined.
    f.setupRHS(1, 1.0, -1.0, rhs);
    f.superLU_.solve(rhs, x);
    std::vector<C> y(N, C(0));
    for (std::size_t j = 0; j < N; ++j)
      for (auto const& e : A.col(j)) y[e.index] += e.value * x[static_cast<int>(j)];
    double r = 0, b = 0;
    for (std::size_t i = 0; i < N; ++i) {
      r += std::norm(y[i] - rhs[static_cast<int>(i)]);
      b += std::norm(rhs[static_cast<int>(i)]);
    }
    // The ratio is |A x - b| / |b| in the Euclidean norm, measured with the matrix as it was
    // before factoring, so it tests assembly, factors and solve together.
    EXPECT_LT(std::sqrt(r / b), 1e-12);
    // A new frequency clears the factors.
    u.setup(6e9);
    EXPECT_FALSE(f.isLUFactored_);
    EXPECT_FALSE(f.isOneSystemMatFormed_);
  }
}

namespace {

// Solves for a unit potential on the left contact of one conductor. The factors are reused when
// they are current, so a test that wants a new factorisation clears isLUFactored_ first.
TNT::Vector<C> solveDirect(Formulation& f, std::size_t cond) {
  int const N = static_cast<int>(f.totalNumUnknown());
  TNT::Vector<C> rhs(N), x(N);
  f.setupRHS(cond, 1.0, 0.0, rhs);
  ::testing::internal::CaptureStdout();
  if (!f.isLUFactored_) f.LUFactor();
  f.superLU_.solve(rhs, x);
  ::testing::internal::GetCapturedStdout();
  return x;
}

TNT::Vector<C> product(Formulation& f) {
  // The vector depends on nothing but the index, so results taken before and after a factorisation
  // can be compared directly.
  int const N = static_cast<int>(f.totalNumUnknown());
  TNT::Vector<C> x(N), y(N);
  for (int i = 0; i < N; ++i) x[i] = C(std::sin(0.7 * i), std::cos(0.2 * i + 1));
  ::testing::internal::CaptureStdout();
  f.matMultVec(y, x);
  ::testing::internal::GetCapturedStdout();
  return y;
}

// Compares entries in their stored order and exactly, without a tolerance, so the same entries in
// another order also fail. ASSERT leaves only this helper; the calling test goes on.
void expectSameMatrix(rezu::SpColMat<C> const& a, rezu::SpColMat<C> const& b) {
  ASSERT_EQ(a.numCol(), b.numCol());
  for (std::size_t j = 0; j < a.numCol(); ++j) {
    ASSERT_EQ(a.col(j).size(), b.col(j).size()) << "column " << j;
    for (std::size_t k = 0; k < a.col(j).size(); ++k) {
      ASSERT_EQ(a.col(j)[k].index, b.col(j)[k].index) << "column " << j;
      ASSERT_EQ(a.col(j)[k].value, b.col(j)[k].value) << "column " << j;
    }
  }
}

void expectSameVector(TNT::Vector<C> const& a, TNT::Vector<C> const& b) {
  ASSERT_EQ(a.dim(), b.dim());
  for (int i = 0; i < a.dim(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

}  // namespace

// Far below the skin-depth regime (1 kHz: skin depth 2 mm against bars of
// 60 um) the conductors' constant terms are applied apart, as a low-rank
// term outside the factors: the direct solve through the Woodbury identity
// leaves a rounding-level residual of the whole system, whose product is
// the dense operator's of -d 1; at 5 GHz nothing is apart.
TEST(AssembledSystem, ConstantTermsApartInTheDirectSolve) {
  for (auto simu : {surf::MQS, surf::EMQS}) {
    SCOPED_TRACE(simu);
    System direct, dense;
    twoBars(direct);
    twoBars(dense);
    direct.build(simu);
    dense.build(simu, surf::OLD, surf::ITERATIVE);
    direct.setup(1e3);
    dense.setup(1e3);
    Formulation& f = *direct.f;
    ASSERT_TRUE(f.constantTermApart(0) && f.constantTermApart(1));
    int const N = static_cast<int>(f.totalNumUnknown());
    TNT::Vector<C> rhs(N), x(N), y(N), z(N);
    f.setupRHS(0, 1.0, 0.0, rhs);
    ::testing::internal::CaptureStdout();
    f.solveDirect(rhs, x);
    f.multiplyDirect(x, y);
    TNT::Vector<C> operand = x;
    dense.f->matMultVec(z, operand);
    ::testing::internal::GetCapturedStdout();
    double r = 0, b = 0, d = 0, scale = 0;
    for (int i = 0; i < N; ++i) {
      r += std::norm(y[i] - rhs[i]);
      b += std::norm(rhs[i]);
      d += std::norm(z[i] - y[i]);
      scale += std::norm(y[i]);
    }
    EXPECT_LT(std::sqrt(r / b), 1e-10);
    EXPECT_LT(std::sqrt(d / scale), 1e-10);
    direct.setup(5e9);
    EXPECT_FALSE(f.constantTermApart(0) || f.constantTermApart(1));
  }
}

// The direct solver drops the dense rows and the assembled matrix once the
// factors hold the system; GMRES on the assembled operators keeps them. A
// later product, assembly or factorisation at the same frequency still
// sees the same system.
TEST(DirectStorage, FactoringReleasesTheRowsOnlyOnTheDirectPath) {
  for (auto solver : {surf::DIRECT, surf::ITERATIVE})
    for (auto simu : {surf::MQS, surf::EMQS}) {
      SCOPED_TRACE(std::string(solver == surf::DIRECT ? "DIRECT, " : "ITERATIVE, ") +
                   (simu == surf::MQS ? "MQS" : "EMQS"));
      System u;
      twoBars(u);
      u.build(simu, surf::OLD, solver);
      u.setup(2e9);
      Formulation& f = *u.f;
      std::size_t const P = f.numPanel();
      // Taken while the rows are still present, to serve as the reference for the product after
      // they have been dropped.
      TNT::Vector<C> const y = product(f);
      f.formOneSystemMat();
      rezu::SpColMat<C> const A = f.oneSystemMat_;
      u.factor();
      // factor() has already run, so this only solves and does not factor again.
      TNT::Vector<C> const x = solveDirect(f, 0);
      // The direct solver lets go of its matrices after factoring, so each count below drops to 0.
      // The iterative one goes on using them for its products and keeps the full sizes.
      bool const kept = solver != surf::DIRECT;
      EXPECT_TRUE(f.isLUFactored_);
      EXPECT_EQ(f.isOneSystemMatFormed_, kept);
      EXPECT_EQ(f.oneSystemMat_.numCol(), kept ? f.totalNumEqua() : 0u);
      EXPECT_EQ(f.equa1Mat_.numRow(), kept ? 3 * P : 0u);
      EXPECT_EQ(f.equa2aTangent1Mat_.numRow() + f.equa2aTangent2Mat_.numRow(),
                kept ? 2 * static_cast<std::size_t>(u.m.totalNumNonContactPanel_) : 0u);
      EXPECT_EQ(f.equa3Mat_.numRow(), kept && simu != surf::MQS ? P : 0u);

      // On the direct path the rows are gone by now, so they have to be rebuilt for this call.
      // Equality is exact because the same frequency and mesh lead through the same arithmetic.
      expectSameVector(product(f), y);
      f.formOneSystemMat();
      expectSameMatrix(f.oneSystemMat_, A);
      // Forces a second factorisation, this time from the matrix formed just above.
      f.isLUFactored_ = false;
      expectSameVector(solveDirect(f, 0), x);
      // A factorisation without a formed matrix assembles it again.
      if (kept) f.isOneSystemMatFormed_ = false;
      f.isLUFactored_ = false;
      expectSameVector(solveDirect(f, 0), x);
    }
}

// What one frequency frees or leaves behind does not reach the next one.
TEST(DirectStorage, SecondFrequencyMatchesAFreshFormulation) {
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
    SCOPED_TRACE(simu);
    System u;
    twoBars(u);
    u.build(simu);
    u.setup(1e8);
    // Factors at the first frequency, so that rows and matrix have been released before the second
    // setup. Without this the test would only cover refilling.
    solveDirect(*u.f, 0);
    u.setup(3e9);
    TNT::Vector<C> const x0 = solveDirect(*u.f, 0), x1 = solveDirect(*u.f, 1);
    ::testing::internal::CaptureStdout();
    // Uses the same mesh and structure but has never seen the first frequency, so any difference
    // in the solution comes from state left behind. The comparison is exact.
    Formulation fresh(u.m, u.s.list, simu, surf::OLD, surf::DIRECT, surf::makeSurfConst(kUnit),
                      true);
    fresh.setupSystem(3e9);
    ::testing::internal::GetCapturedStdout();
    expectSameVector(solveDirect(fresh, 0), x0);
    expectSameVector(solveDirect(fresh, 1), x1);
  }
}

TEST(AssembledSystem, ConditionEstimateFactorsWhenNeeded) {
  System u;
  u.s.box(10, 2, 60, 3, 1, 6, kUnit);
  u.build(surf::MQS);
  u.setup(1e9);
  ::testing::internal::CaptureStdout();
  // No factorisation precedes this call, so it has to make one itself. The order of the three
  // messages shows that the factoring ends before either norm is reported.
  u.f->checkCondNum();
  std::string out = ::testing::internal::GetCapturedStdout();
  std::size_t lu = out.find("\tTime used for LU factorizing the system matrix := ");
  std::size_t one = out.find("\tCondition number -- one norm :=   ");
  std::size_t inf = out.find("\tCondition number -- Infinite norm :=   ");
  ASSERT_NE(lu, std::string::npos);
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(inf, std::string::npos);
  EXPECT_LT(lu, one);
  EXPECT_LT(one, inf);
}

// One factorisation per frequency, however many ports are solved.
TEST(AssembledSystem, OneFactorisationPerFrequencyInARun) {
  std::string dir = testutil::makeTempDir("ombrix-system");
  std::string bar = "{b\n1\n{p\n0\n0\n0\n}p\n{p\n10\n0\n0\n}p\n{p\n0\n0\n2\n}p\n{p\n0\n60\n0\n}p\n"
                    "2\n1\n4\n5.8e7\n}b\n";
  // This is the first bar moved by 20 in x, with the same mesh, so the two do not touch.
  std::string bar2 = "{b\n1\n{p\n20\n0\n0\n}p\n{p\n30\n0\n0\n}p\n{p\n20\n0\n2\n}p\n{p\n20\n60\n0\n}p\n"
                     "2\n1\n4\n5.8e7\n}b\n";
  testutil::writeFile(dir + "/s.str", "{File\n1e-6\n2\n" + bar + bar2 + "}File\n");
  auto r = testutil::runOmbrix({"-i", "s.str", "-d", "0", "-s", "1", "-b", "1e8", "-e", "1e9", "-n", "2"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // One factorisation for each of the two frequencies serves four solves. A count of 8 would mean
  // that the factors are rebuilt for each contact.
  EXPECT_EQ(countOf(r.out, "The sparse matrix has been LU factored"), 2);
  EXPECT_EQ(countOf(r.out, "Time for solving the system := "), 8);  // 2 ports x 2 contacts x 2 frequencies
  EXPECT_EQ(countOf(r.out, "Condition number -- one norm"), 8);
}

// The memory report of the direct solver follows the estimate's formula.
TEST(FormulationMemory, DirectSolverReport) {
  System u;
  twoBars(u);
  u.build(surf::EMQS);
  // Unsigned 64-bit numbers hold the products with P * P without overflow for large meshes too.
  unsigned long long P = u.f->numPanel();
  unsigned long long Nnc = static_cast<unsigned long long>(u.m.totalNumNonContactPanel_);
  unsigned long long Nc = P - Nnc;
  unsigned long long bytes = 24 * P * (6 * P + 3) + 2 * (144 * P * Nnc + 24 * Nnc) +
                             2 * (88 * Nnc + 72 * Nc) + 480 * Nnc + 112 * Nc + 24 * (P + P * P);
  // The shift cuts down to whole megabytes before the factor ten is applied, so the larger figures
  // are multiples of 10. For 102 panels, 88 of them non-contact, the sum is 4408288 bytes, which
  // prints as 4 and 40 and not as 42.
  unsigned long long mb = bytes >> 20;
  std::string expected = "\n\tEstimated memory usage by the System Matrix := " + std::to_string(mb) +
                         " (MB)\n\n\tEstimated memory usage by the LU factored system Matrix := " +
                         std::to_string(10 * mb) +
                         " (MB)\n\tAssume #nonzeros after LU factorization increases by a factor of   10\n"
                         "\n\tEstimated memory usage by the whole program := " +
                         std::to_string(10 * mb) + " (MB)\n";
  // Other messages of the constructor may come first, so the report is compared with the end of
  // the captured text.
  EXPECT_EQ(u.out.substr(u.out.size() - expected.size()), expected);
}
