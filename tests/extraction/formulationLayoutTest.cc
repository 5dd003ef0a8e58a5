// Formulation layout and non-integral rows on small generated meshes.
#include <gtest/gtest.h>

#include <array>

#include <tnt/tnt_vec.h>

#include <cmath>
#include <complex>
#include <memory>

#include "extraction/formulation.h"
#include "inc/constants.h"
#include "tests/common/conductors.h"

using surf::Formulation;
using C = std::complex<double>;
using V = rezu::vector3D<double>;

namespace {

// A meshed structure with a formulation on it; reports are swallowed.
struct Bench {
  // Members are destroyed in reverse order, so the formulation goes before the mesh and the
  // structure it was built from. Keep f last.
  meshtest::Structure s;
  mesh::Mesh m;
  std::unique_ptr<Formulation> f;

  // The conductors must already be in s, because the unit of the first one sets the constants and
  // the mesh is generated from the list. The mesh comes first, since the formulation is
  // constructed from it. Google Test allows one stdout capture at a time, so callers must not hold
  // one open.
  void build(surf::SimulationType simu, surf::FormulationType type = surf::OLD,
             bool global = true, bool nonUniform = false) {
    ::testing::internal::CaptureStdout();
    m.generateMesh(s.list, nonUniform, true, false);
    f = std::make_unique<Formulation>(m, s.list, simu, type, surf::DIRECT,
                                      surf::makeSurfConst(s.list[0]->unit), global);
    ::testing::internal::GetCapturedStdout();
  }
};

std::vector<std::size_t> entries(Formulation const& f, std::initializer_list<int> idx) {
  std::vector<std::size_t> r;
  for (int i : idx) r.push_back(f.startIndex(static_cast<std::size_t>(i)));
  return r;
}

using Sizes = std::vector<std::size_t>;

}  // namespace

TEST(FormulationLayout, UnitBarStartIndexTable) {
  struct Case {
    surf::SimulationType simu;
    surf::FormulationType type;
    // The unknowns are three E and three dE/dn components per panel and one potential per node, 6
    // * 6 + 8 = 44 for this bar. EMQS and FULL_WAVE add one charge per panel, which makes 50.
    std::size_t N;
    // Each of the first six blocks is 6 columns wide, so they start at 0, 6, ... 30. The 8
    // potentials follow at 36 and the charges at 44; MQS gives that start too, where it equals the
    // total. NEW swaps the E and dE/dn groups, so E starts at 18 and dE/dn at 0.
    Sizes cols;   // entries 0..7
    // Under MQS the row blocks have 18, 12, 6 and 8 rows and start at 0, 18, 30 and 36. The other
    // two types insert 6 more rows at 30, which pushes the last two blocks to 36 and 42.
    Sizes rows;   // entries 16, 17, 19, 20, 21 (18 separately)
  } cases[] = {
      {surf::MQS, surf::OLD, 44, {0, 6, 12, 18, 24, 30, 36, 44}, {0, 18, 30, 36, 18}},
      {surf::EMQS, surf::OLD, 50, {0, 6, 12, 18, 24, 30, 36, 44}, {0, 18, 36, 42, 18}},
      {surf::FULL_WAVE, surf::OLD, 50, {0, 6, 12, 18, 24, 30, 36, 44}, {0, 18, 36, 42, 18}},
      {surf::MQS, surf::NEW, 44, {18, 24, 30, 0, 6, 12, 36, 44}, {0, 18, 30, 36, 18}},
  };
  for (auto const& c : cases) {
    Bench u;
    u.s.box(1, 1, 1, 1, 1, 1);
    u.build(c.simu, c.type);
    Formulation const& f = *u.f;
    EXPECT_EQ(f.numPanel(), 6u);
    EXPECT_EQ(f.numNode(), 8u);
    EXPECT_EQ(f.totalNumUnknown(), c.N);
    EXPECT_EQ(f.totalNumEqua(), c.N);
    // The first 18 rows, three per panel, belong to equation 1 and are not counted here, which
    // leaves 26 of 44 or 32 of 50.
    EXPECT_EQ(f.numNonIntegralEqua(), c.N - 18);
    EXPECT_EQ(entries(f, {0, 1, 2, 3, 4, 5, 6, 7}), c.cols);
    EXPECT_EQ(entries(f, {16, 17, 19, 20, 21}), c.rows);
    if (c.simu != surf::MQS) {
      // Only these types have the six extra rows at 30, one per panel. MQS has no such block, so
      // nothing is expected of its entry.
      EXPECT_EQ(f.startIndex(18), 30u);
    }
  }
}

TEST(FormulationLayout, DualPanelsOfUnitBar) {
  Bench u;
  u.s.box(1, 1, 1, 1, 1, 1);
  u.build(surf::MQS);
  Formulation const& f = *u.f;
  ASSERT_EQ(f.dualPanelList_.size(), 8u);
  for (std::size_t m = 0; m < 8; ++m) {
    auto const& dual = f.dualPanelList_[m];
    // Three faces meet at each corner of the cube, and each gives the node a quarter of its unit
    // square, 0.5 by 0.5 = 0.25.
    ASSERT_EQ(dual.size(), 3u);
    for (auto const& sp : dual) {
      EXPECT_NEAR(sp.area, 0.25, 1e-14);
      V p = u.m.vertexList_[m].position;
      // a and c are edge midpoints next to the node, b the face centroid.
      EXPECT_NEAR((sp.points[0] - p).length(), 0.5, 1e-14);
      EXPECT_NEAR((sp.points[2] - p).length(), 0.5, 1e-14);
      EXPECT_NEAR((sp.points[1] - f.elementList_[sp.panel].centroid()).length(), 0.0, 1e-14);
    }
  }
}

// The dual cells tile every conductor's surface, for bars, rings and spirals.
TEST(FormulationLayout, DualPanelAreasSumToSurfaceArea) {
  Bench u;
  // The three shapes have different sizes and nonuniform meshes, so wrong corner weights or a
  // wrong offset between conductors would upset at least one sum. The test holds for each
  // conductor separately, not just for the total.
  u.s.bar(V(0, 0, 0), V(3, 1, 0), V(0, 0, 0.5), V(-1, 3, 0), 3, 2, 7);
  u.s.ring(2, 1, 0.25, 0.4, 2, 2, 9);
  u.s.spiral(1, 1.5, 2, 1.5, 0.3, 2, 1, 16);
  u.build(surf::EMQS, surf::OLD, true, true);
  Formulation const& f = *u.f;
  for (std::size_t i = 0; i < f.numCond(); ++i) {
    double panels = 0.0;
    for (auto const& e : f.condElementList_[i]) panels += e.area();
    double duals = 0.0;
    // Dual cells are stored by global node number, while k counts within conductor i.
    // globalNodeIndex bridges the two; using k directly would read the cells of the first
    // conductor each time.
    for (int k = 0; k < u.m.numNode(i); ++k)
      for (auto const& sp : f.dualPanelList_[f.globalNodeIndex(i, static_cast<std::size_t>(k))])
        duals += sp.area;
    // Each panel is split completely among its corners, so both sums cover the same surface and
    // differ by rounding alone. The tolerance grows with the area because the conductors differ in
    // size.
    EXPECT_NEAR(duals, panels, 1e-12 * panels) << "conductor " << i;
  }
}

TEST(FormulationLayout, TriangleArea) {
  Bench u;
  u.s.box(1, 1, 1, 1, 1, 1);
  u.build(surf::MQS);
  using P = Formulation::Point;
  // Right triangle with legs 3 and 4, tilted out of every coordinate plane.
  P a(1, 1, 1), b = a + P(3, 0, 0), c = a + P(0, 2.4, 3.2);
  // The second leg has length sqrt(2.4^2 + 3.2^2) = 4, so the area is 3 * 4 / 2 = 6. The three
  // orders include a reversed one, so the area must not change sign with the winding.
  for (auto const& t : {std::array<P, 3>{a, b, c}, {b, c, a}, {c, b, a}})
    EXPECT_NEAR(u.f->compTriangleArea(t[0], t[1], t[2]), 6.0, 1e-14);
  // The third point lies on the line through a and b, at (7, 1, 1). All differences are exact in
  // floating point, so the area has to be exactly zero and not merely small.
  EXPECT_EQ(u.f->compTriangleArea(a, b, a + (b - a) * 2.0), 0.0);
}

TEST(FormulationLayout, PanelSizesAndLists) {
  Bench u;
  u.s.box(2, 1, 4, 2, 1, 4);
  u.s.box(1, 1, 1, 1, 1, 1, 1.0, surf::GROUNDED_COND);
  u.build(surf::MQS);
  Formulation const& f = *u.f;
  ASSERT_EQ(f.elementList_.size(), f.numPanel());
  EXPECT_EQ(f.nonContactElementList_.size(), static_cast<std::size_t>(u.m.totalNumNonContactPanel_));
  double maxR = 0.0;
  for (auto const& e : f.elementList_) maxR = std::max(maxR, e.boundingSphereRadius());
  // A panel's size is the diameter of its bounding sphere, twice the radius. The maximum runs over
  // the panels of both conductors, whereas minPanelSize_ has an entry per conductor.
  EXPECT_DOUBLE_EQ(f.maxPanelSize_, 2 * maxR);
  // The unit cube's faces have radius sqrt(0.5).
  EXPECT_NEAR(f.minPanelSize_[1], 2 * std::sqrt(0.5), 1e-14);
  for (std::size_t g = 0; g < f.numPanel(); ++g) {
    rezu::element const& e = f.elementList_[g];
    // An element carries its conductor in boundaryIndex() and its number within that conductor in
    // name(). Together they have to lead back to its place in the global list, which later tests
    // use to turn elements into rows and columns.
    EXPECT_EQ(f.globalPanelIndex(e.boundaryIndex(), e.name()), g);
  }
}

TEST(FormulationLayout, RightHandSideSetsContactNodes) {
  Bench u;
  u.s.box(1, 1, 1, 1, 1, 1);
  u.s.box(1, 1, 1, 1, 1, 1);
  u.build(surf::MQS);
  Formulation const& f = *u.f;
  // The filler 7 is neither 0 nor a contact value, so an entry that setupRHS failed to write would
  // show up in the loop below.
  TNT::Vector<C> rhs(static_cast<int>(f.totalNumUnknown()), C(7, 7));
  f.setupRHS(0, 1.0, 0.0, rhs);
  std::size_t start = f.startIndex(Formulation::EQUA67_ROW);
  int ones = 0;
  for (std::size_t r = 0; r < f.totalNumUnknown(); ++r) {
    if (rhs[static_cast<int>(r)] == C(1, 0)) {
      ++ones;
      ASSERT_GE(r, start);
      EXPECT_EQ(u.m.vertexList_[r - start].type, mesh::LEFT_CONTACT);
      // Vertices are numbered conductor by conductor, 8 per unit cube, so a node number below 8
      // means conductor 0 and 8 to 15 means conductor 1.
      EXPECT_LT(r - start, 8u);  // conductor 0 only
    } else {
      EXPECT_EQ(rhs[static_cast<int>(r)], C(0, 0));
    }
  }
  EXPECT_EQ(ones, 4);
  // The arguments are the conductor, the value at its left contact and the value at its right one.
  // The vector is reused, so the ones of the first call have to be replaced. Each contact face has
  // 4 nodes, hence four twos.
  f.setupRHS(1, 0.0, 2.0, rhs);
  int twos = 0;
  for (std::size_t r = 0; r < f.totalNumUnknown(); ++r)
    if (rhs[static_cast<int>(r)] == C(2, 0)) {
      ++twos;
      EXPECT_EQ(u.m.vertexList_[r - start].type, mesh::RIGHT_CONTACT);
      EXPECT_GE(r - start, 8u);
    }
  EXPECT_EQ(twos, 4);
}

TEST(FormulationLayout, FieldReadOutLocalAndGlobal) {
  for (bool global : {true, false}) {
    Bench u;
    // The bar is turned 45 degrees about z, so the panel frames do not all line up with the axes.
    // With an axis-parallel bar, mixed-up local and Cartesian components could go unnoticed.
    u.s.bar(V(0, 0, 0), V(1, 1, 0), V(0, 0, 1), V(-2, 2, 0), 1, 1, 3);
    u.build(surf::EMQS, surf::OLD, global);
    Formulation const& f = *u.f;
    std::size_t N = f.totalNumUnknown();
    for (std::size_t g = 0; g < f.numPanel(); ++g) {
      rezu::element const& e = f.elementList_[g];
      std::size_t cond = e.boundaryIndex(), panel = e.name();
      TNT::Vector<C> x(static_cast<int>(N), C(0, 0));
      // The same Cartesian field (1, 2i, -3) written in the layout's frame.
      rezu::vector3D<C> E(C(1, 0), C(0, 2), C(-3, 0));
      rezu::vector3D<C> D(C(0, 1), C(4, 0), C(0.5, 0));
      // Adding LOCAL_COL to a column name selects the start indices of the local layout, where the
      // three slots are the coefficients along tangent 1, tangent 2 and the normal instead of x, y
      // and z.
      std::size_t base = global ? 0 : Formulation::LOCAL_COL;
      V const* frame[3] = {&e.tangent1(), &e.tangent2(), &e.normal()};
      for (std::size_t c = 0; c < 3; ++c) {
        // The dot product with a frame vector gives the local coefficient. Since the frame is
        // orthonormal, summing coefficient times vector restores the Cartesian field, which getE
        // and getdEdn have to return for either layout.
        C ec = global ? E[c] : E * (*frame[c]);
        C dc = global ? D[c] : D * (*frame[c]);
        x[static_cast<int>(f.startIndex(base + Formulation::EX_COL + c) + g)] = ec;
        x[static_cast<int>(f.startIndex(base + Formulation::DEXDN_COL + c) + g)] = dc;
      }
      auto e2 = f.getE(cond, panel, x);
      auto d2 = f.getdEdn(cond, panel, x);
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(std::abs(e2[c] - E[c]), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(d2[c] - D[c]), 0.0, 1e-14);
      }
      // In the local layout this equals the third stored coefficient, in the global one it takes a
      // dot product. Both must agree with the Cartesian field times the normal.
      EXPECT_NEAR(std::abs(f.getEn(cond, panel, x) - E * e.normal()), 0.0, 1e-14);
    }
  }
}

// The two frame matrices hold each panel's orthonormal frame: on the E block
// (whose columns and equation-1 rows share indices in the OLD layout) mapping
// local unknowns to global ones and global rows back to local ones is the
// identity.
TEST(FormulationLayout, LocalFrameMatricesAreOrthogonal) {
  Bench u;
  u.s.bar(V(0, 0, 0), V(1, 1, 0), V(0, 0, 1), V(-2, 2, 0), 2, 1, 5);
  u.build(surf::FULL_WAVE, surf::OLD, false);
  Formulation const& f = *u.f;
  std::size_t N = f.totalNumUnknown();
  std::vector<C> x(N), y(N, C(0)), z(N, C(0));
  // Sine and cosine give the entries unrelated values, so a swapped index or sign cannot cancel by
  // chance.
  for (std::size_t i = 0; i < N; ++i) x[i] = C(std::sin(1.0 + i), std::cos(2.0 * i));
  rezu::rowMatMultVec(y, f.localToGlobalMat_, x);
  rezu::rowMatMultVec(z, f.globalToLocalMat_, y);
  // Only the first 3 P entries can be compared. Beyond them the same number means an unknown in
  // one matrix and an equation of another kind in the other, so the product is no identity there.
  for (std::size_t i = 0; i < 3 * f.numPanel(); ++i)
    EXPECT_NEAR(std::abs(z[i] - x[i]), 0.0, 1e-13) << i;
  // An empty row would leave a global unknown without any local source, and its value would be
  // lost as zero.
  for (std::size_t r = 0; r < f.localToGlobalMat_.numRow(); ++r) EXPECT_GE(f.localToGlobalMat_.row(r).size(), 1u);
}

TEST(FormulationLayout, WaveNumbers) {
  Bench u;
  u.s.box(1, 1, 1, 1, 1, 1, 1e-6);
  u.build(surf::MQS);
  double k0;
  std::vector<C> k;
  u.f->compWaveNumber(0.0, k0, k);
  EXPECT_EQ(k0, 0.0);
  EXPECT_EQ(k[0], C(0, 0));
  // Negative zero compares equal to zero, so the check above cannot tell them apart. At other
  // frequencies the real part is negative, and the sign bit shows that zero frequency does not
  // leave a minus behind.
  EXPECT_FALSE(std::signbit(k[0].real()));
  // Lengths are in micrometres, so mu and the conductivity are each multiplied by 1e-6. The
  // conductivity becomes 58 and the wave number comes out per micrometre.
  double f = 1e9, mu = rezu::kMu0 * 1e-6, us = 1e-6 * 5.8e7;
  u.f->compWaveNumber(f, k0, k);
  // The root of -2i a^2 with a positive imaginary part is (-a, a), for which e^(ikr) decays with
  // distance. At 1 GHz a is about 0.479, matching a skin depth of about 2.09 micrometres.
  double a = std::sqrt(rezu::kPi * f * mu * us);
  EXPECT_NEAR(std::abs(k[0] - C(-a, a)), 0.0, 1e-12 * a);
  // Skin depth: |Im k| = 1/delta in length units.
  double delta = std::sqrt(2.0 / (rezu::kTwoPi * f * rezu::kMu0 * 5.8e7));
  EXPECT_NEAR(k[0].imag(), 1e-6 / delta, 1e-9 * k[0].imag());
}

TEST(FormulationLayout, FullWaveWaveNumbers) {
  Bench u;
  u.s.box(1, 1, 1, 1, 1, 1, 1e-3);
  u.build(surf::FULL_WAVE);
  double k0;
  std::vector<C> k;
  double f = 3e9;
  u.f->compWaveNumber(f, k0, k);
  // 1 mm unit: |k0| = 2 pi f / c in inverse millimetres (c = 3e8 with these
  // constants); k0 <= 0 makes e^(ik0 r)/r outgoing, like e^(ikr)/r with Re k <= 0.
  EXPECT_NEAR(k0, -rezu::kTwoPi * f / rezu::kSpeedOfLight * 1e-3, 1e-12);
  EXPECT_LE(k[0].real(), 0.0);
  C kk = k[0] * k[0];
  // The real part of k^2 is the difference of two nearly equal large squares, since the
  // conductor's loss term dominates. Its error therefore scales with |k^2| and not with k0^2.
  EXPECT_NEAR(kk.real(), k0 * k0, 1e-9 * std::abs(kk));
}

// Sparse rows against the mathematics they discretise.
TEST(NonIntegralEquations, GradientRowsReproduceLinearPotential) {
  Bench u;
  u.s.bar(V(0, 0, 0), V(2, 0.5, 0), V(0, 0, 0.7), V(-0.5, 2, 0), 3, 2, 8);
  u.build(surf::EMQS, surf::OLD, true, true);
  Formulation const& f = *u.f;
  std::size_t P = f.numPanel();
  V grad(0.3, -1.1, 0.7);
  std::vector<double> phi(f.numNode());
  // A linear potential has a constant gradient, so the discrete gradient has to be exact up to
  // rounding. The added 2 is the same at each node and must drop out, which needs row weights that
  // sum to zero.
  for (std::size_t m = 0; m < f.numNode(); ++m) phi[m] = grad * u.m.vertexList_[m].position + 2.0;
  std::size_t phiCol = f.startIndex(Formulation::PHI_COL);
  int checked = 0;
  for (std::size_t g = 0; g < P; ++g) {
    rezu::element const& e = f.elementList_[g];
    if (!u.m.isNonContact(e.boundaryIndex(), e.name())) {
      // Equation 2b: six pairs on the panel's own E.
      EXPECT_EQ(f.nonIntegralEquaMat_.row(g).size() + f.nonIntegralEquaMat_.row(P + g).size(), 6u);
      continue;
    }
    for (int t = 0; t < 2; ++t) {
      double sum = 0.0, value = 0.0;
      // Rows of this matrix start after the 3 P rows of equation 1. Rows 0 to P-1 hold the first
      // tangent, P to 2P-1 the second and, under EMQS, 2P to 3P-1 equation 3. The entries here
      // must all lie in potential columns, or the subtraction below would wrap.
      for (auto const& en : f.nonIntegralEquaMat_.row(g + t * P)) {
        ASSERT_GE(en.index, phiCol);
        sum += en.value;
        value += en.value * phi[en.index - phiCol];
      }
      V dir = t == 0 ? e.tangent1() : e.tangent2();
      EXPECT_NEAR(sum, 0.0, 1e-12);
      EXPECT_NEAR(value, rezu::kFourPi * (grad * dir), 1e-10);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  // Equation 3: each row sums to -4 pi over the panel's corners.
  for (std::size_t g = 0; g < P; ++g) {
    double sum = 0.0;
    for (auto const& en : f.nonIntegralEquaMat_.row(2 * P + g)) sum += en.value;
    // With the same potential on all corners, such a row yields -4 pi times that potential, so its
    // weights act as an average over the corners.
    EXPECT_NEAR(sum, -rezu::kFourPi, 1e-12);
  }
}

TEST(NonIntegralEquations, TriangleGradientRows) {
  // A closed tetrahedron read as a mesh: every panel a triangle.
  meshtest::Structure s;
  auto* c = s.add(std::make_unique<surf::OtherShape>(surf::OTHER_SHAPE_COND, 1.0));
  c->conductivity = 1.0;
  mesh::Mesh m;
  auto* mc = new mesh::MeshOtherShape();
  mc->nodeList = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
  auto tri = [](int a, int b, int cc) {
    mesh::Panel p;
    p.nodeIndex = {a, b, cc};
    p.type = mesh::NON_CONTACT;
    p.shape = mesh::TRIANGLE;
    return p;
  };
  // All four triangles are wound the same way, with the right-hand normal pointing into the solid:
  // nodes 0, 1, 2 give +z, toward node 3. Each edge is thus run through once in each direction.
  mc->panelList_ = {tri(0, 1, 2), tri(0, 3, 1), tri(0, 2, 3), tri(1, 3, 2)};
  // generateMesh is bypassed, so the counts in the conductor and in the mesh are set by hand. They
  // must agree with the lists, and setupVertexList must run after them and before the formulation
  // is built.
  mc->numNode_ = 4;
  mc->numPanel_ = 4;
  mc->numNonContactPanel_ = 4;
  m.meshCondList_.push_back(mc);
  m.numCond_ = 1;
  m.totalNumNode_ = 4;
  m.totalNumPanel_ = 4;
  m.totalNumNonContactPanel_ = 4;
  m.setupVertexList();
  ::testing::internal::CaptureStdout();
  Formulation f(m, s.list, surf::MQS, surf::OLD, surf::DIRECT, surf::makeSurfConst(1.0), true);
  ::testing::internal::GetCapturedStdout();
  V grad(1.0, -2.0, 0.5);
  for (std::size_t g = 0; g < 4; ++g) {
    rezu::element const& e = f.elementList_[g];
    for (int t = 0; t < 2; ++t) {
      double sum = 0.0, value = 0.0;
      for (auto const& en : f.nonIntegralEquaMat_.row(g + t * 4)) {
        sum += en.value;
        value += en.value * (grad * m.vertexList_[en.index - f.startIndex(Formulation::PHI_COL)].position);
      }
      EXPECT_NEAR(sum, 0.0, 1e-12);
      EXPECT_NEAR(value, rezu::kFourPi * (grad * (t == 0 ? e.tangent1() : e.tangent2())), 1e-12);
    }
  }
  // No node lies on a contact: the conductor floats. Its triangles admit no
  // checkerboard potential, so one divergence row (of the first corner of
  // panel 0) pins the potential and the others stay balances.
  ASSERT_EQ(f.floatingGauge_.size(), 1u);
  EXPECT_FALSE(f.floatingGauge_[0].checkerboard);
  for (std::size_t mIdx = 0; mIdx < 4; ++mIdx) {
    // The 12 is 3 P for four panels: it turns a system row into a row of the matrix without
    // equation 1.
    auto const& row = f.nonIntegralEquaMat_.row(f.startIndex(Formulation::EQUA67_ROW) - 12 + mIdx);
    if (mIdx == 0) {
      ASSERT_EQ(row.size(), 1u);
      EXPECT_EQ(row[0].index, f.startIndex(Formulation::PHI_COL));
    } else {
      // Three triangles meet at each node and each contributes six entries. Nothing is merged or
      // dropped, so the row has 18.
      EXPECT_EQ(row.size(), 3u * 6u);
    }
  }
}

TEST(NonIntegralEquations, ContactAndNodeRows) {
  Bench u;
  u.s.box(1, 1, 1, 1, 1, 1);
  u.build(surf::MQS);
  Formulation const& f = *u.f;
  std::size_t P = f.numPanel();
  // startIndex counts rows of the whole system, while this matrix begins after the 3 P rows of
  // equation 1. Both offsets are shifted to match.
  std::size_t r45 = f.startIndex(Formulation::EQUA45_ROW) - 3 * P;
  std::size_t r67 = f.startIndex(Formulation::EQUA67_ROW) - 3 * P;
  for (std::size_t g = 0; g < P; ++g) {
    bool contact = u.m.isContact(0, g);
    auto const& row = f.nonIntegralEquaMat_.row(r45 + g);
    ASSERT_EQ(row.size(), 3u);
    // The row is the normal component of a vector, so its weights are the three parts of the
    // normal. On a contact it acts on dE/dn, on other panels on E itself.
    std::size_t col = f.startIndex(contact ? Formulation::DEXDN_COL : Formulation::EX_COL);
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(row[c].index, f.startIndex(col == f.startIndex(Formulation::EX_COL)
                                               ? Formulation::EX_COL + c
                                               : Formulation::DEXDN_COL + c) + g);
      EXPECT_EQ(row[c].value, f.elementList_[g].normal()[c]);
    }
  }
  // Every node of a 1x1x1 bar lies on a contact face: equation 7 only.
  for (std::size_t m = 0; m < 8; ++m) {
    auto const& row = f.nonIntegralEquaMat_.row(r67 + m);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].index, f.startIndex(Formulation::PHI_COL) + m);
    EXPECT_EQ(row[0].value, 1.0);
  }
}

// Equation 6 of an interior node: a constant tangential field has zero net flux.
TEST(NonIntegralEquations, DivergenceRowOfConstantTangentialField) {
  Bench u;
  u.s.box(4, 1, 8, 4, 1, 8);
  u.build(surf::MQS);
  Formulation const& f = *u.f;
  std::size_t P = f.numPanel();
  std::size_t r67 = f.startIndex(Formulation::EQUA67_ROW) - 3 * P;
  int interior = 0;
  for (std::size_t m = 0; m < f.numNode(); ++m) {
    // Nodes with a nonzero type have a potential row in place of the flux balance.
    if (u.m.vertexList_[m].type != 0) continue;
    V p = u.m.vertexList_[m].position;
    // Nodes inside the bottom face z = 0, away from its edges.
    if (p.z != 0.0 || p.x <= 0.5 || p.x >= 3.5) continue;
    ++interior;
    ASSERT_EQ(f.dualPanelList_[m].size(), 4u);
    double flux = 0.0;
    // The field is the same on the four panels around the node and lies in their plane. What
    // leaves the dual cell on one side enters on the opposite side, so the weighted sum vanishes.
    V field(1.0, 0.5, 0.0);  // tangential to the face z = 0
    for (auto const& e : f.nonIntegralEquaMat_.row(r67 + m)) {
      for (std::size_t c = 0; c < 3; ++c) {
        std::size_t start = f.startIndex(Formulation::EX_COL + c);
        // The row may also hold entries outside the E columns. The range test picks the block of
        // component c alone.
        if (e.index >= start && e.index < start + P) flux += e.value * field[c];
      }
    }
    EXPECT_NEAR(flux, 0.0, 1e-12);
  }
  EXPECT_GT(interior, 0);
}

TEST(NonIntegralEquations, ProductAssignsRowsAndAddsChargeTerm) {
  Bench u;
  u.s.box(1, 1, 2, 1, 1, 5, 1e-6);
  u.build(surf::EMQS);
  Formulation& f = *u.f;
  // setupSystem is not called here, so the frequency needed by the charge term is set by hand.
  f.frequency_ = 1e9;
  std::size_t N = f.totalNumUnknown();
  TNT::Vector<C> x(static_cast<int>(N), C(0)), y(static_cast<int>(N), C(9, 9));
  f.nonIntegralEqua(y, x);
  for (std::size_t r = 0; r < N; ++r) {
    // With x = 0 the product itself is zero, so the filler 9 tells the cases apart: equation 1
    // rows keep it because this method leaves them alone, and later rows are overwritten, not
    // added to.
    if (r < 3 * f.numPanel()) EXPECT_EQ(y[static_cast<int>(r)], C(9, 9));
    else EXPECT_EQ(y[static_cast<int>(r)], C(0, 0));
  }
  // A unit charge on a non-contact panel appears in its equation-4 row.
  std::size_t g = 0;
  while (!u.m.isNonContact(0, g)) ++g;
  x[static_cast<int>(f.startIndex(Formulation::CHARGE_COL) + g)] = C(1, 0);
  f.nonIntegralEqua(y, x);
  // The charge term is -i omega eps0 / sigma. Both constants carry the factor 1e-6 and it cancels,
  // leaving about 9.6e-10 at 1 GHz, hence the relative tolerance.
  C expected(0, -rezu::kTwoPi * 1e9 * rezu::kEps0 * 1e-6 / (1e-6 * 5.8e7));
  EXPECT_NEAR(std::abs(y[static_cast<int>(f.startIndex(Formulation::EQUA45_ROW) + g)] - expected), 0.0,
              1e-12 * std::abs(expected));
}

TEST(FormulationMemory, RestartLength) {
  Bench u;
  u.s.box(1, 1, 1, 1, 1, 1);
  u.build(surf::MQS);
  EXPECT_EQ(u.f->totalNumUnknown(), 44u);
  EXPECT_EQ(u.f->getRestart(), 10);
  Bench v;
  // This mesh has 56 panels and 58 nodes, so 6 * 56 + 58 = 394 unknowns. The bounds below make
  // sure it stays in the range where the restart length is 20, against 10 for the 44 unknowns
  // above.
  v.s.box(1, 1, 4, 2, 2, 6);
  v.build(surf::MQS);
  ASSERT_GT(v.f->totalNumUnknown(), 100u);
  ASSERT_LE(v.f->totalNumUnknown(), 1000u);
  EXPECT_EQ(v.f->getRestart(), 20);
}
