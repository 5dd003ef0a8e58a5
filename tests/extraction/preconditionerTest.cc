// Preconditioner: solves against a dense reference, entry placement, the
// local frame against the rotated global matrix, self terms against closed
// forms, frequency term, pattern reuse across frequencies, reports and the
// unused diagnostics.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <tnt/tnt_vec.h>

#include "extraction/formulation.h"
#include "extraction/preconditioner.h"
#include "inc/constants.h"
#include "tests/common/conductors.h"
#include "tests/common/denseSolve.h"
#include "tests/common/testUtil.h"

using surf::Formulation;
using surf::Preconditioner;
using C = std::complex<double>;
using V = rezu::vector3D<double>;
using testutil::Dense;

namespace {

using rezu::kEps0;
using rezu::kSpeedOfLight;
using rezu::kTwoPi;
constexpr double kUnit = 1e-6;  // micrometres
constexpr double kSigma = 5.8e7;

// Two bars in micrometres, every panel a square: a 1 x 1 x 2 bar with unit
// squares, and a 1 x 0.5 x 1.5 bar meshed finer into 0.5 x 0.5 squares.
struct Bench {
  meshtest::Structure s;
  mesh::Mesh m;
  std::unique_ptr<Formulation> f;
  std::unique_ptr<Preconditioner> p;

  // withGrounded adds a floating (grounded) bar, whose node rows hold gauge rows.
  explicit Bench(bool withGrounded = false) {
    s.box(1, 1, 2, 1, 1, 2, kUnit);
    s.bar(V(3, 0, 0), V(4, 0, 0), V(3, 0, 0.5), V(3, 1.5, 0), 2, 1, 3, kUnit);
    if (withGrounded)
      s.bar(V(6, 0, 0), V(7, 0, 0), V(6, 0, 1), V(6, 2, 0), 1, 1, 4, kUnit, surf::GROUNDED_COND);
  }

  void build(surf::SimulationType simu, surf::FormulationType type, bool global,
             surf::PreconditionerType pt = surf::LEFT_PRE_CONDITIONER) {
    ::testing::internal::CaptureStdout();
    m.generateMesh(s.list, false, true, false);
    f = std::make_unique<Formulation>(m, s.list, simu, type, surf::ITERATIVE,
                                      surf::makeSurfConst(kUnit), global);
    p = std::make_unique<Preconditioner>(*f, pt, surf::makeSurfConst(kUnit), global);
    ::testing::internal::GetCapturedStdout();
  }

  std::string setup(double freq) {
    ::testing::internal::CaptureStdout();
    p->setup(freq);
    return ::testing::internal::GetCapturedStdout();
  }

  std::size_t e(std::size_t k) const { return f->startIndex(k); }
  std::size_t P() const { return f->numPanel(); }
  std::size_t N() const { return f->totalNumEqua(); }
  bool contact(std::size_t g) const {
    rezu::element const& el = f->elementList_[g];
    return m.isContact(el.boundaryIndex(), el.name());
  }
  std::size_t numNonContact() const {
    std::size_t n = 0;
    for (std::size_t g = 0; g < P(); ++g) n += contact(g) ? 0 : 1;
    return n;
  }
};

using testutil::denseSolve;
using testutil::toDense;

double maxAbs(std::vector<C> const& v) {
  double r = 0;
  for (auto const& z : v) r = std::max(r, std::abs(z));
  return r;
}

// All (column, value) entries of one row, in column order of the lists.
std::vector<std::pair<std::size_t, C>> rowEntries(rezu::SpColMat<C> const& M, std::size_t row) {
  std::vector<std::pair<std::size_t, C>> r;
  for (std::size_t j = 0; j < M.numCol(); ++j)
    for (auto const& en : M.col(j))
      if (en.index == row) r.emplace_back(j, en.value);
  return r;
}

std::vector<std::vector<std::uint64_t>> pattern(rezu::SpColMat<C> const& M) {
  std::vector<std::vector<std::uint64_t>> pat(M.numCol());
  for (std::size_t j = 0; j < M.numCol(); ++j)
    for (auto const& en : M.col(j)) pat[j].push_back(en.index);
  return pat;
}

// Single-layer 1/r integral of a square of side a at its centre.
double squareSelfTerm(double a) { return 4.0 * std::log(1.0 + std::sqrt(2.0)) * a; }

// Side of a square panel.
double side(rezu::element const& e) { return std::sqrt(e.area()); }

struct Config {
  surf::SimulationType simu;
  surf::FormulationType type;
  bool global;
};

std::vector<Config> allConfigs() {
  std::vector<Config> r;
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE})
    for (auto type : {surf::OLD, surf::NEW})
      for (bool global : {true, false}) r.push_back({simu, type, global});
  return r;
}

std::string name(Config const& c) {
  static char const* simu[] = {"MQS", "EMQS", "FULL_WAVE"};
  return std::string(simu[c.simu]) + (c.type == surf::OLD ? " OLD" : " NEW") +
         (c.global ? " global" : " local");
}

}  // namespace

// M^-1 b through the sparse LU against a dense elimination of the same
// matrix, at two frequencies: the second set-up keeps the count and the
// pattern (the LU arrays are reused) and changes the values.
TEST(Preconditioner, SolveMatchesDenseSolveAtTwoFrequencies) {
  for (Config const& c : allConfigs()) {
    SCOPED_TRACE(name(c));
    Bench u;
    u.build(c.simu, c.type, c.global);
    std::size_t const N = u.N();
    ASSERT_EQ(u.p->numEqua(), N);
    std::vector<std::vector<std::uint64_t>> firstPattern;
    Dense firstDense;
    for (double freq : {1e7, 1e9}) {
      u.setup(freq);
      rezu::SpColMat<C> const& M = u.p->preCondMat();
      ASSERT_EQ(M.numCol(), N);
      ASSERT_EQ(M.numRow(), N);
      EXPECT_EQ(M.nnz(), M.countNnz());  // counted by the LU set-up
      Dense D = toDense(M);
      if (firstPattern.empty()) {
        firstPattern = pattern(M);
        firstDense = D;
      } else {
        EXPECT_EQ(pattern(M), firstPattern);
        EXPECT_NE(D, firstDense);
      }
      TNT::Vector<C> b(static_cast<int>(N)), x(static_cast<int>(N), C(0));
      std::vector<C> bv(N);
      for (std::size_t i = 0; i < N; ++i) bv[i] = b[static_cast<int>(i)] = C(std::sin(1.0 + i), std::cos(0.7 * i));
      ::testing::internal::CaptureStdout();
      u.p->solve(b, x);
      ::testing::internal::GetCapturedStdout();
      std::vector<C> ref = denseSolve(D, bv);
      std::vector<C> diff(N), res(N);
      for (std::size_t i = 0; i < N; ++i) diff[i] = x[static_cast<int>(i)] - ref[i];
      double rowScale = 0;
      for (std::size_t i = 0; i < N; ++i) {
        C s = -bv[i];
        double a = 0;
        for (std::size_t j = 0; j < N; ++j) {
          s += D[i][j] * x[static_cast<int>(j)];
          a += std::abs(D[i][j]) * std::abs(x[static_cast<int>(j)]);
        }
        res[i] = s;
        rowScale = std::max(rowScale, a);
      }
      EXPECT_LT(maxAbs(res), 1e-13 * rowScale);
      EXPECT_LT(maxAbs(diff), 1e-12 * maxAbs(ref));
      // In place: b and x the same vector.
      TNT::Vector<C> y = b;
      u.p->solve(y, y);
      for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(y[static_cast<int>(i)], x[static_cast<int>(i)]);
    }
  }
}

// The local-frame matrix is the global one seen through the panel frames:
// globalToLocal * M_global * localToGlobal, entry by entry.
TEST(Preconditioner, LocalMatrixIsRotatedGlobalMatrix) {
  for (bool grounded : {false, true})
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
    for (auto type : {surf::OLD, surf::NEW}) {
      SCOPED_TRACE(name({simu, type, false}) + (grounded ? " with a grounded bar" : ""));
      Bench g(grounded), l(grounded);
      g.build(simu, type, true);
      l.build(simu, type, false);
      g.setup(1e8);
      l.setup(1e8);
      std::size_t const N = g.N();
      ASSERT_EQ(l.N(), N);
      Dense MG = toDense(g.p->preCondMat());
      Dense ML = toDense(l.p->preCondMat());
      rezu::SpRowMat<double> const& L2G = l.f->localToGlobalMat_;
      rezu::SpRowMat<double> const& G2L = l.f->globalToLocalMat_;
      Dense T(N, std::vector<C>(N)), R(N, std::vector<C>(N));
      for (std::size_t k = 0; k < N; ++k)
        for (auto const& en : L2G.row(k))
          for (std::size_t i = 0; i < N; ++i) T[i][en.index] += MG[i][k] * en.value;
      for (std::size_t i = 0; i < N; ++i)
        for (auto const& en : G2L.row(i))
          for (std::size_t j = 0; j < N; ++j) R[i][j] += en.value * T[en.index][j];
      double scale = 0;
      for (auto const& row : MG)
        for (auto const& z : row) scale = std::max(scale, std::abs(z));
      int bad = 0;
      for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = 0; j < N; ++j)
          if (std::abs(R[i][j] - ML[i][j]) > 1e-13 * scale && ++bad < 5)
            ADD_FAILURE() << "entry (" << i << ", " << j << "): rotated " << R[i][j] << ", local "
                          << ML[i][j];
      EXPECT_EQ(bad, 0);
    }
  }
}

// Equation-1 rows: exactly two entries each, -2 pi on the diagonal (E column
// for OLD, dE/dn column for NEW) and the conductor self term in the other
// column of the same panel and component.
TEST(Preconditioner, Equation1SelfTermPlacement) {
  for (Config const& c : allConfigs()) {
    if (c.simu != surf::EMQS) continue;  // placement does not depend on the type
    SCOPED_TRACE(name(c));
    Bench u;
    u.build(c.simu, c.type, c.global);
    u.setup(1.0);
    rezu::SpColMat<C> const& M = u.p->preCondMat();
    std::size_t const P = u.P();
    std::size_t const col0 = c.global ? 0 : Formulation::LOCAL_COL;
    std::size_t const row0 = u.e(c.global ? Formulation::EQUA1_ROW : Formulation::LOCAL_ROW);
    // Low frequency: e^(ikr)/r over a square is 1/r plus ik times the area,
    // up to (ka)^2.
    std::vector<C> const& k = u.p->waveNumber();
    for (std::size_t g = 0; g < P; ++g) {
      rezu::element const& el = u.f->elementList_[g];
      C kc = k[el.boundaryIndex()];
      for (std::size_t comp = 0; comp < 3; ++comp) {
        std::size_t row = row0 + comp * P + g;
        auto entries = rowEntries(M, row);
        ASSERT_EQ(entries.size(), 2u) << "row " << row;
        std::size_t colE = u.e(col0 + Formulation::EX_COL + comp) + g;
        std::size_t colD = u.e(col0 + Formulation::DEXDN_COL + comp) + g;
        std::map<std::size_t, C> byCol(entries.begin(), entries.end());
        ASSERT_EQ(byCol.count(colE), 1u);
        ASSERT_EQ(byCol.count(colD), 1u);
        std::size_t diagCol = c.type == surf::OLD ? colE : colD;
        EXPECT_EQ(diagCol, row);
        EXPECT_EQ(byCol[diagCol], C(-kTwoPi, 0.0));
        if (c.type == surf::OLD) {
          double a = side(el);
          C expect = squareSelfTerm(a) + C(0, 1) * kc * el.area();
          EXPECT_NEAR(std::abs(byCol[colD] - expect), 0.0, std::norm(kc) * a * a * a);
        } else {
          // Hypersingular pair: -d2/dz2 of the single layer at the centre,
          // whose limit over a square of side a is -8 sqrt(2) / a (by
          // Laplace's equation, minus the in-plane flux of grad 1/r through
          // the edges); the finite difference in use is off by well under 1%.
          double a = side(el);
          C r0 = -byCol[colE];
          EXPECT_NEAR(r0.real() / (-8 * std::sqrt(2.0) / a), 1.0, 0.01) << r0;
          EXPECT_LT(std::abs(r0.imag()), std::abs(kc) * el.area());
        }
      }
    }
  }
}

// Outer-medium self terms (equations 2a and 3) against the closed form of
// the 1/r integral over a square at its centre; for FULL_WAVE e^(ik0 r)/r
// adds i k0 times the area.
TEST(Preconditioner, OuterSelfTermsMatchClosedForm) {
  for (auto simu : {surf::EMQS, surf::FULL_WAVE}) {
    for (bool global : {true, false}) {
      SCOPED_TRACE(name({simu, surf::OLD, global}));
      Bench u;
      u.build(simu, surf::OLD, global);
      u.setup(1e9);
      rezu::SpColMat<C> const& M = u.p->preCondMat();
      std::size_t const P = u.P();
      std::size_t const L = global ? 0 : Formulation::LOCAL_COL;
      std::size_t const R = global ? Formulation::EQUA1_ROW : Formulation::LOCAL_ROW;
      double k0 = u.p->k0();
      if (simu == surf::FULL_WAVE) {
        EXPECT_NEAR(k0, -kTwoPi * 1e9 / kSpeedOfLight * kUnit, 1e-15);
      } else {
        EXPECT_EQ(k0, 0.0);
      }
      std::set<double> sides;
      for (std::size_t g = 0; g < P; ++g) {
        rezu::element const& el = u.f->elementList_[g];
        double a = side(el);
        sides.insert(a);
        C expect(squareSelfTerm(a), k0 * el.area());
        double tol = 1e-12 * a + k0 * k0 * a * a * a;
        // Equation 3: charge column, every panel.
        auto eq3 = rowEntries(M, u.e(R + 2) + g);
        C r3(0);
        int found = 0;
        for (auto const& en : eq3)
          if (en.first == u.e(L + Formulation::CHARGE_COL) + g) r3 = en.second, ++found;
        ASSERT_EQ(found, 1);
        EXPECT_NEAR(std::abs(r3 - expect), 0.0, tol) << "panel " << g;
        if (simu == surf::EMQS) {
          EXPECT_EQ(r3.imag(), 0.0);
        }
        if (u.contact(g)) continue;
        // Equation 2a: the same value times the tangents on the dE/dn columns.
        auto eq2 = rowEntries(M, u.e(R + 1) + g);
        if (global) {
          for (std::size_t c = 0; c < 3; ++c) {
            std::size_t col = u.e(Formulation::DEXDN_COL + c) + g;
            for (auto const& en : eq2)
              if (en.first == col) {
                EXPECT_NEAR(std::abs(en.second - el.tangent1()[c] * expect), 0.0, tol);
              }
          }
        } else {
          std::size_t col = u.e(L + Formulation::DEXDN_COL) + g;
          int n = 0;
          for (auto const& en : eq2)
            if (en.first == col) {
              ++n;
              EXPECT_NEAR(std::abs(en.second - expect), 0.0, tol);
            }
          EXPECT_EQ(n, 1);
        }
      }
      EXPECT_EQ(sides.size(), 2u);  // both panel sizes were checked
    }
  }
}

// Rows of equations 2a/2b: the self terms only on non-contact panels; a
// contact panel keeps its equation-2b row, in local coordinates one 1.0 at
// its own tangential component.
TEST(Preconditioner, ContactPanelsHaveNoEquation2aSelfTerm) {
  for (Config const& c : allConfigs()) {
    if (c.simu == surf::FULL_WAVE) continue;
    SCOPED_TRACE(name(c));
    Bench u;
    u.build(c.simu, c.type, c.global);
    u.setup(1e8);
    rezu::SpColMat<C> const& M = u.p->preCondMat();
    std::size_t const P = u.P();
    std::size_t const L = c.global ? 0 : Formulation::LOCAL_COL;
    std::size_t const R = c.global ? Formulation::EQUA1_ROW : Formulation::LOCAL_ROW;
    std::size_t contacts = 0;
    for (std::size_t g = 0; g < P; ++g) {
      rezu::element const& el = u.f->elementList_[g];
      for (std::size_t t = 0; t < 2; ++t) {
        auto entries = rowEntries(M, u.e(R + 1) + t * P + g);
        V const& tan = t == 0 ? el.tangent1() : el.tangent2();
        if (u.contact(g)) {
          if (c.global) {
            ASSERT_EQ(entries.size(), 3u);
            for (std::size_t comp = 0; comp < 3; ++comp) {
              EXPECT_EQ(entries[comp].first, u.e(Formulation::EX_COL + comp) + g);
              EXPECT_EQ(entries[comp].second, C(tan[comp], 0));
            }
          } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].first, u.e(L + Formulation::EX_COL + t) + g);
            EXPECT_EQ(entries[0].second, C(1.0, 0.0));
          }
        } else {
          // Self terms on the E and dE/dn columns plus four corner potentials.
          std::size_t field = 0, potential = 0;
          for (auto const& en : entries) {
            if (en.first >= u.e(Formulation::PHI_COL) &&
                en.first < u.e(Formulation::PHI_COL) + u.f->numNode())
              ++potential;
            else
              ++field;
          }
          EXPECT_EQ(field, c.global ? 6u : 2u);
          EXPECT_EQ(potential, 4u);
        }
      }
      contacts += u.contact(g) ? 1 : 0;
    }
    EXPECT_EQ(contacts, 6u);  // 2 + 4 contact faces
  }
}

// Every pair of the formulation's non-integral matrix, zeros included, sits
// at row e21 + r of the global matrix; the total count is the fixed sum of
// the fills.
TEST(Preconditioner, NonIntegralRowsAndEntryCounts) {
  for (Config const& c : allConfigs()) {
    SCOPED_TRACE(name(c));
    Bench u;
    u.build(c.simu, c.type, c.global);
    u.setup(1e8);
    rezu::SpColMat<C> const& M = u.p->preCondMat();
    Formulation const& f = *u.f;
    std::size_t const P = u.P(), NC = u.numNonContact();
    bool const charge = c.simu != surf::MQS;
    std::size_t nonIntegral = 0;
    if (c.global) {
      std::map<std::tuple<std::uint64_t, std::uint64_t, double>, int> have;
      for (std::size_t j = 0; j < M.numCol(); ++j)
        for (auto const& en : M.col(j))
          if (en.value.imag() == 0.0) ++have[std::make_tuple(en.index, j, en.value.real())];
      std::size_t zeros = 0;
      for (std::size_t r = 0; r < f.nonIntegralEquaMat_.numRow(); ++r) {
        for (auto const& en : f.nonIntegralEquaMat_.row(r)) {
          auto key = std::make_tuple(u.e(Formulation::NONINTEGRAL_ROW) + r, en.index, en.value);
          EXPECT_GE(have[key]--, 1) << "row " << r << " col " << en.index;
          zeros += en.value == 0.0 ? 1 : 0;
          ++nonIntegral;
        }
      }
      EXPECT_GT(zeros, 0u);  // equation 6 on a box has zero flux components
    } else {
      // Local counterpart: 2a rows copied, 2b one entry per row, 4/5 one,
      // 3 copied, 7 one, 6 three per sub-panel.
      for (std::size_t g = 0; g < P; ++g) {
        if (u.contact(g)) nonIntegral += 3;
        else nonIntegral += f.nonIntegralEquaMat_.row(g).size() + f.nonIntegralEquaMat_.row(P + g).size() + 1;
        if (charge) nonIntegral += f.nonIntegralEquaMat_.row(2 * P + g).size();
      }
      for (std::size_t m = 0; m < f.numNode(); ++m) {
        int type = u.m.vertexList_[m].type;
        nonIntegral += (type != 0 && type != 4) ? 1 : 3 * f.dualPanelList_[m].size();
      }
    }
    std::size_t expect = 6 * P + (c.global ? 12 : 4) * NC + nonIntegral + (charge ? P + NC : 0);
    EXPECT_EQ(M.countNnz(), expect);
  }
}

// The charge term of equation 4: -i omega eps0 / sigma on the non-contact
// panels only, EMQS and FULL_WAVE only.
TEST(Preconditioner, FrequencyTermOfEquation4) {
  double const freq = 3e8;
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
    for (bool global : {true, false}) {
      SCOPED_TRACE(name({simu, surf::OLD, global}));
      Bench u;
      u.build(simu, surf::OLD, global);
      u.setup(freq);
      rezu::SpColMat<C> const& M = u.p->preCondMat();
      std::size_t const P = u.P();
      if (simu == surf::MQS) {
        EXPECT_EQ(M.numCol(), 6 * P + u.f->numNode());
        // Only the conductor self terms of equation 1 are complex.
        for (std::size_t j = 0; j < M.numCol(); ++j)
          for (auto const& en : M.col(j))
            if (en.value.imag() != 0.0) {
              EXPECT_LT(en.index, 3 * P);
            }
        continue;
      }
      std::size_t const L = global ? 0 : Formulation::LOCAL_COL;
      std::size_t const R = global ? Formulation::EQUA1_ROW : Formulation::LOCAL_ROW;
      double const x = kTwoPi * freq * kEps0 / kSigma;  // independent of the unit
      for (std::size_t g = 0; g < P; ++g) {
        auto const& col = M.col(u.e(L + Formulation::CHARGE_COL) + g);
        std::vector<C> eq4;
        for (auto const& en : col)
          if (en.index == u.e(R + 3) + g) eq4.push_back(en.value);
        if (u.contact(g)) {
          EXPECT_TRUE(eq4.empty());
          EXPECT_EQ(col.size(), 1u);  // the equation-3 self term alone
        } else {
          ASSERT_EQ(eq4.size(), 1u);
          EXPECT_EQ(eq4[0].real(), 0.0);
          EXPECT_NEAR(eq4[0].imag(), -x, 1e-12 * x);
          EXPECT_EQ(col.size(), 2u);
        }
      }
    }
  }
}

// Reports: the two set-up times with the factorisation lines between them at
// every frequency, the first-solve time once per run; type NONE builds,
// factors and prints nothing in set-up and copies in solve.
TEST(Preconditioner, ReportsAndTypeNone) {
  {
    Bench u;
    u.build(surf::EMQS, surf::OLD, true, surf::NONE);
    EXPECT_EQ(u.setup(1e8), "");
    EXPECT_EQ(u.p->preCondMat().numCol(), 0u);
    EXPECT_TRUE(u.p->waveNumber().empty());
    EXPECT_EQ(u.p->preCondType(), surf::NONE);
    std::size_t const N = u.N();
    TNT::Vector<C> b(static_cast<int>(N)), x(static_cast<int>(N), C(0));
    for (std::size_t i = 0; i < N; ++i) b[static_cast<int>(i)] = C(i, -2.0 * i);
    ::testing::internal::CaptureStdout();
    u.p->solve(b, x);
    u.p->solve(b, b);
    u.p->setup(2e8);
    u.p->solve(b, x);
    std::string out = ::testing::internal::GetCapturedStdout();
    for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(x[static_cast<int>(i)], b[static_cast<int>(i)]);
    EXPECT_EQ(out.find("LU"), std::string::npos);
    EXPECT_EQ(out.rfind("\n\tTime used for one pre-conditioner solve := ", 0), 0u) << out;
    EXPECT_EQ(out.find("pre-conditioner solve", 50), std::string::npos);
    TNT::Vector<C> shortVec(3);
    EXPECT_THROW(u.p->solve(b, shortVec), std::domain_error);
  }
  for (auto type : {surf::LEFT_PRE_CONDITIONER, surf::RIGHT_PRE_CONDITIONER}) {
    Bench u;
    u.build(surf::MQS, surf::OLD, true, type);
    std::size_t const N = u.N();
    TNT::Vector<C> b(static_cast<int>(N), C(1, 0)), x(static_cast<int>(N));
    std::string all;
    for (double freq : {1e7, 1e8}) {
      std::string out = u.setup(freq);
      std::size_t form = out.find("\n\tTime used for forming the pre-conditioner matrix := ");
      std::size_t lu = out.find("\tThe sparse matrix has been LU factored");
      std::size_t fill = out.find("The number of fill-in's := ");
      std::size_t fact = out.find("\n\tTime used for LU factorizing the pre-conditioner matrix := ");
      EXPECT_EQ(form, 0u) << out;
      EXPECT_LT(form, lu);
      EXPECT_LT(lu, fill);
      EXPECT_LT(fill, fact);
      EXPECT_NE(fact, std::string::npos);
      EXPECT_EQ(out.substr(out.size() - 11), " (seconds)\n");
      ::testing::internal::CaptureStdout();
      u.p->solve(b, x);
      u.p->solve(b, x);
      all += ::testing::internal::GetCapturedStdout();
    }
    std::size_t first = all.find("Time used for one pre-conditioner solve := ");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(all.find("Time used for one pre-conditioner solve := ", first + 1), std::string::npos);
  }
}

TEST(Preconditioner, CoordinateChoiceMustMatchFormulation) {
  Bench u;
  u.build(surf::MQS, surf::OLD, true);
  EXPECT_THROW(Preconditioner(*u.f, surf::LEFT_PRE_CONDITIONER, surf::makeSurfConst(kUnit), false),
               std::domain_error);
}

// The unused diagnostics: signed sums, the ".tmp" dumps and the fatal
// empty-row and bad-index reports.
TEST(Preconditioner, Diagnostics) {
  Bench u;
  u.build(surf::MQS, surf::OLD, true);
  std::size_t const N = u.N();
  std::string dir = testutil::makeTempDir("ombrix-precond");
  auto r = testutil::runInChildIn(dir, [&] {
    u.p->updateRowSum(0, C(1, 2));
    u.p->updateRowSum(1, C(1, 2));
    u.p->updateRowSum(2, 0.5);
    u.p->updateColSum(3, 4.0);
    u.p->checkRowSum();
    u.p->checkColSum();
    for (std::size_t i = 0; i < N; ++i)
      if (i != 5) u.p->updateRowBookKeeping(i);
    u.p->updateRowBookKeeping(0);
    u.p->checkRowBookKeeping();
  });
  EXPECT_EQ(r.exitCode, 1);
  std::string rows = testutil::readFile(dir + "/row.tmp");
  EXPECT_EQ(rows, "2\n1\n1\n1\n1\n");
  std::string rowSum = testutil::readFile(dir + "/rowSum.tmp");
  EXPECT_EQ(rowSum.substr(0, 24), "(1,2)\n(-1,-2)\n(0.5,0)\n(0");
  EXPECT_EQ(static_cast<std::size_t>(std::count(rowSum.begin(), rowSum.end(), '\n')), N);
  std::string colSum = testutil::readFile(dir + "/colSum.tmp");
  EXPECT_EQ(colSum.substr(0, 25), "(0,0)\n(0,0)\n(0,0)\n(-4,0)\n");
  std::string expect = "\n\t the problematic row is the 5th row.\n\t total number of rows is" +
                       std::to_string(N) + "\n\t globalStartRowIndex.equa_1 = 0" +
                       "\n\t globalStartRowIndex.equa_2 = " + std::to_string(3 * u.P());
  EXPECT_EQ(r.out.find(expect), 0u) << r.out;
  EXPECT_NE(r.out.find("\t Error in precondition : checkRowBookKeeping\n\t Empty row, there must be a bug\n"),
            std::string::npos);

  auto c = testutil::runInChildIn(dir, [&] {
    for (std::size_t j = 0; j < N; ++j) u.p->updateColBookKeeping(j);
    u.p->checkColBookKeeping();
    u.p->updateColBookKeeping(N);
  });
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_EQ(static_cast<std::size_t>(std::count(c.out.begin(), c.out.end(), '\n')), 4u) << c.out;
  EXPECT_NE(c.out.find("\t Error in preconditioner : checkIndex\n\t Illegal matrix index, there must be a bug"),
            std::string::npos);
  std::string cols = testutil::readFile(dir + "/col.tmp");
  EXPECT_EQ(static_cast<std::size_t>(std::count(cols.begin(), cols.end(), '1')), N);
  std::filesystem::remove_all(dir);
}
