// Projection, interpolation and grid-to-grid matrices: the matrices'
// entries and layout, the grid-to-grid tables against the kernel, and the
// whole grid path (interpolation x kernel between grid points x
// projection) against the collocation integral of a panel pair.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "inc/fullwaveCollocation.h"
#include "inc/g2gPoint.h"
#include "inc/interpMat.h"
#include "inc/kernel.h"
#include "inc/projectMat.h"
#include "inc/staticCollocation.h"
#include "tests/engine/gridFixtures.h"

using gridfix::GridSetup;
using gridfix::square;
using rezu::GridIndex;
using rezu::InterpMat;
using rezu::ProjectMat;
using C = std::complex<double>;
using V = rezu::vector3D<double>;
using Ops = std::vector<rezu::DifferentialOperator>;

namespace {

GridIndex gridPoint(GridSetup const& g, rezu::GridElement const& ge, std::size_t panel) {
  return g.grid.transfer1DIndexTo3D(ge.gridPointOfPanel(panel));
}

// Weights of one column or row, one per stencil point in stencil order,
// located by the padded index of centre + offset.
std::vector<double> expand(rezu::SpVec<double> const& v, rezu::Stencil const& s,
                           rezu::Grid const& grid, GridIndex const& centre) {
  std::map<std::uint64_t, std::size_t> position;
  for (std::size_t m = 0; m < s.points().size(); ++m) {
    GridIndex const p = centre + s.points()[m];
    position[grid.paddedIndex(static_cast<std::uint64_t>(p.x), static_cast<std::uint64_t>(p.y),
                              static_cast<std::uint64_t>(p.z))] = m;
  }
  std::vector<double> w(s.points().size(), 0.0);
  for (auto const& e : v) {
    auto it = position.find(e.index);
    EXPECT_NE(it, position.end()) << "entry off the stencil";
    if (it != position.end()) w[it->second] += e.value;
  }
  return w;
}

// Interpolation x kernel between grid points x projection for one pair.
template <class T, class Kernel>
T gridPart(GridSetup const& g, rezu::SpVec<double> const& projColumn,
           rezu::SpVec<double> const& interpRow, GridIndex const& source,
           GridIndex const& evaluation, Kernel const& K) {
  std::vector<double> const P = expand(projColumn, g.projection, g.grid, source);
  std::vector<double> const I = expand(interpRow, g.interpolation, g.grid, evaluation);
  TNT::Matrix<T> G(g.interpolation.numPoint(), g.projection.numPoint());
  rezu::computeG2GMatrix(g.grid.h(), g.projection, g.interpolation, K, evaluation, source, G);
  T sum = T(0);
  for (std::size_t j = 0; j < I.size(); ++j)
    for (std::size_t m = 0; m < P.size(); ++m)
      sum += I[j] * G[static_cast<int>(j)][static_cast<int>(m)] * P[m];
  return sum;
}

}  // namespace

// A panel centred on a grid point interpolates from that point alone; the
// rows and columns reproduce the moments that the order-1 basis holds
// exactly: constants and linear functions.
TEST(StencilMatrices, EntriesAndMoments) {
  std::vector<rezu::element> panels = gridfix::randomPanels(40, 2.0, 21);
  GridSetup g(&panels, nullptr, 3, 1, 1, 2);
  rezu::Grid const& grid = g.grid;
  GridIndex const c0 = gridPoint(g, *g.source, 0);
  V const onPoint(grid.x()[static_cast<std::size_t>(c0.x)],
                  grid.y()[static_cast<std::size_t>(c0.y)],
                  grid.z()[static_cast<std::size_t>(c0.z)]);
  panels[0] = square(onPoint, 0.3 * grid.h(), 1, 0.2);
  g.source->mapElementToGridPoint(grid);
  g.setupStencils();
  rezu::StaticCollocation<rezu::element> sc({rezu::NO_DERIVATIVE, rezu::D_DN, rezu::NO_DERIVATIVE},
                                            {rezu::NO_DERIVATIVE, rezu::NO_DERIVATIVE, rezu::D_DN});
  ProjectMat P(&g.projection, g.source.get(), &sc, &grid);
  InterpMat I(&g.interpolation, g.source.get(), &sc, &grid);
  P.setup();
  I.setup();
  ASSERT_EQ(P.numMatrix(), 2u);
  ASSERT_EQ(I.numMatrix(), 2u);
  EXPECT_EQ(P[0].numCol(), panels.size());
  EXPECT_EQ(P[0].numRow(), grid.paddedSize());
  EXPECT_EQ(I[1].numRow(), panels.size());
  EXPECT_EQ(I[1].numCol(), grid.paddedSize());

  std::vector<double> const own = expand(I[0][0], g.interpolation, grid, c0);
  for (std::size_t m = 0; m < own.size(); ++m)
    EXPECT_NEAR(own[m], g.interpolation.points()[m] == GridIndex(0, 0, 0) ? 1.0 : 0.0, 1e-12);

  for (std::size_t e = 0; e < panels.size(); ++e) {
    SCOPED_TRACE("panel " + std::to_string(e));
    rezu::element const& p = panels[e];
    GridIndex const c = gridPoint(g, *g.source, e);
    // Moments of sum_m w_m (1, r_m) over the stencil's grid points.
    auto moments = [&](rezu::SpVec<double> const& v, double& sum, V& first) {
      std::vector<double> const w = expand(v, g.projection, grid, c);
      sum = 0.0;
      first = V(0, 0, 0);
      for (std::size_t m = 0; m < w.size(); ++m) {
        GridIndex const q = c + g.projection.points()[m];
        sum += w[m];
        first += w[m] * V(grid.x()[static_cast<std::size_t>(q.x)],
                          grid.y()[static_cast<std::size_t>(q.y)],
                          grid.z()[static_cast<std::size_t>(q.z)]);
      }
    };
    double sum = 0.0;
    V first;
    double const tol = 1e-12;
    moments(P[0][e], sum, first);  // integral of 1 and of r over the panel
    EXPECT_NEAR(sum, p.area(), tol);
    EXPECT_NEAR((first - p.area() * p.centroid()).length(), 0.0, tol);
    moments(P[1][e], sum, first);  // integral of n . grad 1 and of n . grad r
    EXPECT_NEAR(sum, 0.0, tol / grid.h());
    EXPECT_NEAR((first - p.area() * p.normal()).length(), 0.0, tol / grid.h());
    moments(I[0][e], sum, first);  // 1 and r at the centroid
    EXPECT_NEAR(sum, 1.0, tol);
    EXPECT_NEAR((first - p.centroid()).length(), 0.0, tol);
    moments(I[1][e], sum, first);  // n . grad 1 and n . grad r
    EXPECT_NEAR(sum, 0.0, tol / grid.h());
    EXPECT_NEAR((first - p.normal()).length(), 0.0, tol / grid.h());
  }
}

TEST(StencilMatrices, IncompleteStencilAndMemoryEstimate) {
  std::vector<rezu::element> panels = gridfix::randomPanels(100, 2.0, 23);
  GridSetup g(&panels, nullptr, 3, 1, 1, 1);
  rezu::StaticCollocation<rezu::element> sc({rezu::NO_DERIVATIVE, rezu::D_DN},
                                            {rezu::NO_DERIVATIVE, rezu::D_DN});
  ProjectMat P(&g.projection, g.source.get(), &sc, &g.grid);
  InterpMat I(&g.interpolation, g.source.get(), &sc, &g.grid);
  EXPECT_EQ(P.memoryEstimation(), 2u * (16u * 2700u + 2400u));
  EXPECT_EQ(I.memoryEstimation(), 91200u);
  P.setup();  // stencils not set up: nothing is built
  I.setup();
  EXPECT_EQ(P[0].numCol(), 0u);
  EXPECT_EQ(I[1].numRow(), 0u);
}

// ---------------------------------------------------------------------------
// Grid-to-grid tables

namespace {

template <class T, class Kernel>
void expectUnionTable(rezu::Stencil const& proj, rezu::Stencil const& interp,
                      rezu::Stencil const& direct, Kernel const& K) {
  rezu::G2GUnion<Kernel, T> const u(proj, interp, direct, K);
  std::set<GridIndex> distinct;
  for (GridIndex const& d : direct.points())
    for (GridIndex const& s : interp.points()) distinct.insert(d + s);
  ASSERT_EQ(static_cast<std::size_t>(u.numRow()), distinct.size());
  ASSERT_EQ(u.g2gMatrix().num_cols(), proj.numPoint());
  std::set<int> rows;
  double const h = direct.h();
  for (std::size_t i = 0; i < direct.points().size(); ++i)
    for (std::size_t j = 0; j < interp.points().size(); ++j) {
      int const row = u.rowMap(i, j);
      rows.insert(row);
      GridIndex const U = direct.points()[i] + interp.points()[j];
      // Rows number the distinct points in sorted order.
      ASSERT_EQ(row, std::distance(distinct.begin(), distinct.find(U)));
      for (int m = 0; m < proj.numPoint(); ++m) {
        GridIndex const a = proj.points()[static_cast<std::size_t>(m)] - U;
        double const r = h * std::sqrt(static_cast<double>(a.length2()));
        T const expect = r == 0.0 ? T(0) : T(K(r));
        ASSERT_LE(std::abs(u.g2gMatrix()[row][m] - expect), 1e-14 * std::abs(expect));
      }
    }
  EXPECT_EQ(*rows.rbegin(), u.numRow() - 1);
  EXPECT_EQ(rows.size(), distinct.size());
}

}  // namespace

TEST(G2G, UnionTableForEveryKernel) {
  double const h = 0.3;
  rezu::Stencil proj(rezu::PROJECTION_STENCIL, 1), interp(rezu::INTERPOLATION_STENCIL, 1);
  proj.setup(h);
  interp.setup(h);
  for (int directSize : {0, 1, 3}) {
    SCOPED_TRACE("direct " + std::to_string(directSize));
    rezu::Stencil direct(rezu::DIRECT_STENCIL, directSize);
    direct.setup(h);
    expectUnionTable<double>(proj, interp, direct, rezu::OneOverR());
    expectUnionTable<C>(proj, interp, direct, rezu::EikrOverR<double>(1.3));
    expectUnionTable<C>(proj, interp, direct, rezu::EikrOverR<C>(C(-0.7, 0.7)));
  }
  // One direct point: the union is the interpolation stencil in its own order.
  rezu::Stencil one(rezu::DIRECT_STENCIL, 0);
  one.setup(h);
  rezu::G2GUnion<rezu::OneOverR, double> const u(proj, interp, one, rezu::OneOverR());
  for (std::size_t j = 0; j < 27; ++j) EXPECT_EQ(u.rowMap(0, j), static_cast<int>(j));
  EXPECT_EQ(u.g2gMatrix()[13][13], 0.0);  // the centre point against itself
  // k = 0 gives 1/r + 0i.
  rezu::G2GUnion<rezu::EikrOverR<double>, C> const z(proj, interp, one,
                                                     rezu::EikrOverR<double>(0.0));
  for (int r = 0; r < 27; ++r)
    for (int m = 0; m < 27; ++m) EXPECT_EQ(z.g2gMatrix()[r][m], C(u.g2gMatrix()[r][m], 0.0));
}

// The table for one pair of grid points depends on their difference only
// and, for a difference inside the direct stencil, equals the union's rows.
TEST(G2G, OffsetTableMatchesTheUnion) {
  double const h = 0.25;
  rezu::Stencil proj(rezu::PROJECTION_STENCIL, 2), interp(rezu::INTERPOLATION_STENCIL, 1),
      direct(rezu::DIRECT_STENCIL, 3);
  testing::internal::CaptureStdout();
  proj.setup(h);
  interp.setup(h);
  direct.setup(h);
  testing::internal::GetCapturedStdout();
  rezu::EikrOverR<C> const K(C(-0.4, 0.6));
  TNT::Matrix<C> A(27, 57), B(27, 57);
  rezu::computeG2GMatrix(h, proj, interp, K, GridIndex(5, 0, 0), GridIndex(2, 0, 0), A);
  rezu::computeG2GMatrix(h, proj, interp, K, GridIndex(3, 1, 1), GridIndex(0, 1, 1), B);
  for (int i = 0; i < 27; ++i)
    for (int m = 0; m < 57; ++m) ASSERT_EQ(A[i][m], B[i][m]);
  rezu::G2GUnion<rezu::EikrOverR<C>, C> const u(proj, interp, direct, K);
  GridIndex const g(4, 4, 4);
  for (std::size_t i = 0; i < direct.points().size(); ++i) {
    rezu::computeG2GMatrix(h, proj, interp, K, g + direct.points()[i], g, A);
    for (int j = 0; j < 27; ++j)
      for (int m = 0; m < 57; ++m)
        ASSERT_EQ(A[j][m], u.g2gMatrix()[u.rowMap(i, static_cast<std::size_t>(j))][m]);
  }
}

namespace {

// Worst relative error of the grid path over several panel pairs at each
// distance, for one stencil order; columns: 1/r single layer, 1/r with
// D_DN on the evaluation side, 1/r with D_DN on the source side,
// e^(ikr)/r with real k, e^(ikr)/r with complex k.
struct AccuracyRow {
  double distance, step;
  double err[5];
};

std::vector<AccuracyRow> gridPathAccuracy(int order, std::vector<double> const& distances,
                                          double kReal, C kComplex) {
  int const trials = 6;
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Pairs (2n, 2n + 1): a square near the origin and a triangle at
  // distance D along x, both turned at random; two tiny panels fix the
  // domain box, so every pair sees the same grid.
  std::vector<rezu::element> panels = {square(V(-1, -0.5, -0.5), 0.01),
                                       square(V(15, 0.5, 0.5), 0.01)};
  for (double D : distances)
    for (int t = 0; t < trials; ++t) {
      V const a(D + 0.3 * u(gen), 0.3 * u(gen), 0.3 * u(gen));
      V t1(u(gen), u(gen), u(gen)), t2(u(gen), u(gen), u(gen));
      t1.normalize();
      t2 = t2 - (t2 * t1) * t1;
      t2.normalize();
      panels.push_back(square(V(0.05 * u(gen), 0.05 * u(gen), 0.05 * u(gen)), 0.15, t % 3, u(gen)));
      panels.push_back(
          rezu::element(a + t1 * 0.15, a - t1 * 0.08 + t2 * 0.13, a - t1 * 0.07 - t2 * 0.12, 0, 0));
    }
  int doublings = 0;
  while (GridSetup(&panels, nullptr, 3, order, order, doublings).grid.h() > 0.28) ++doublings;
  GridSetup g(&panels, nullptr, 3, order, order, doublings);
  testing::internal::CaptureStdout();  // order 3 falls back to the degree-11 cubature
  g.setupStencils();
  Ops const outer = {rezu::NO_DERIVATIVE, rezu::D_DN, rezu::NO_DERIVATIVE};
  Ops const inner = {rezu::NO_DERIVATIVE, rezu::NO_DERIVATIVE, rezu::D_DN};
  rezu::StaticCollocation<rezu::element> sc(outer, inner);
  ProjectMat P(&g.projection, g.source.get(), &sc, &g.grid);
  InterpMat I(&g.interpolation, g.source.get(), &sc, &g.grid);
  P.setup();
  I.setup();
  testing::internal::GetCapturedStdout();
  Ops const one = {rezu::NO_DERIVATIVE};
  rezu::FullwaveCollocation<double, rezu::element> fr(one, one, kReal);
  rezu::FullwaveCollocation<C, rezu::element> fc(one, one, kComplex);
  std::size_t const p0 = sc.findInnerOperatorIndex(rezu::NO_DERIVATIVE),
                    i0 = sc.findOuterOperatorIndex(rezu::NO_DERIVATIVE);

  std::vector<AccuracyRow> rows;
  std::size_t pair = 2;
  for (double D : distances) {
    AccuracyRow row{D, g.grid.h(), {0, 0, 0, 0, 0}};
    for (int t = 0; t < trials; ++t, pair += 2) {
      std::size_t const s = pair, e = pair + 1;
      GridIndex const gs = gridPoint(g, *g.source, s), ge = gridPoint(g, *g.source, e);
      sc(panels[s], panels[e]);
      // A derivative's error is measured against the size of a derivative
      // at that distance, |S| / r: the value itself may vanish.
      double const r = (panels[s].centroid() - panels[e].centroid()).length();
      for (std::size_t k = 0; k < 3; ++k) {
        double const approx =
            gridPart<double>(g, P[sc.findInnerOperatorIndex(inner[k])][s],
                             I[sc.findOuterOperatorIndex(outer[k])][e], gs, ge, rezu::OneOverR());
        double const scale = std::fabs(sc.result(0)) / (k == 0 ? 1.0 : r);
        row.err[k] = std::max(row.err[k], std::fabs(approx - sc.result(k)) / scale);
      }
      fr(panels[s], panels[e]);
      C const ar = gridPart<C>(g, P[p0][s], I[i0][e], gs, ge, rezu::EikrOverR<double>(kReal));
      row.err[3] = std::max(row.err[3], std::abs(ar - fr.result(0)) / std::abs(fr.result(0)));
      fc(panels[s], panels[e]);
      C const ac = gridPart<C>(g, P[p0][s], I[i0][e], gs, ge, rezu::EikrOverR<C>(kComplex));
      row.err[4] = std::max(row.err[4], std::abs(ac - fc.result(0)) / std::abs(fc.result(0)));
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The grid path against the collocation integral of a panel pair (panels
// of size 0.3 on a step h near 0.27, worst error of six pairs per distance
// D, relative to |S| for values and to |S| / D for derivatives; k = 0.5
// real and k = -0.3 + 0.3i):
//
// order  D/h   1/r     1/r D_DN out  1/r D_DN in  k real   k complex
//   1     7.7   2.1e-03  1.3e-02      1.0e-02      2.1e-03  3.7e-03
//   1    15.5   1.6e-04  4.0e-03      3.5e-03      2.0e-04  5.9e-04
//   1    31.0   2.2e-05  8.1e-04      8.1e-04      2.3e-04  2.9e-04
//   1    46.4   6.1e-06  2.9e-04      3.6e-04      2.2e-04  2.1e-04
//   2     7.5   3.5e-05  4.0e-04      4.0e-04      3.3e-05  5.8e-05
//   2    15.0   3.1e-07  7.6e-06      1.1e-05      4.2e-07  1.6e-06
//   2    30.0   8.6e-09  5.5e-07      8.6e-07      6.6e-07  6.8e-07
//   2    44.9   6.3e-10  7.5e-08      1.6e-07      6.8e-07  4.6e-07
//   3     7.2   2.5e-05  7.9e-05      1.8e-04      2.4e-05  4.2e-05
//   3    14.5   7.6e-08  3.2e-06      5.3e-06      7.4e-08  2.4e-07
//   3    29.0   8.8e-10  3.7e-08      5.2e-08      2.4e-09  1.1e-08
//   3    43.4   8.1e-11  2.2e-09      5.2e-09      2.3e-09  3.6e-09
//
// The static error falls with distance and with the stencil order; the
// derivative operators lose about one power of h/D. For e^(ikr)/r the error
// falls until it reaches the floor that k h sets for the grid.
TEST(GridPath, ReproducesPanelIntegralsFarAway) {
  std::vector<double> const distances = {2.0, 4.0, 8.0, 12.0};
  // Bounds at the largest distance, about three times the table.
  const double farBound[3][5] = {{2e-5, 1e-3, 1e-3, 1e-3, 1e-3},
                                 {2e-9, 3e-7, 5e-7, 3e-6, 3e-6},
                                 {3e-10, 1e-8, 2e-8, 1e-8, 2e-8}};
  std::vector<std::vector<AccuracyRow>> byOrder;
  for (int order : {1, 2, 3}) {
    SCOPED_TRACE("order " + std::to_string(order));
    std::vector<AccuracyRow> const rows = gridPathAccuracy(order, distances, 0.5, C(-0.3, 0.3));
    for (std::size_t i = 1; i < rows.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_LT(rows[i].err[k], rows[i - 1].err[k]) << "column " << k;
    for (int k = 0; k < 5; ++k) {
      EXPECT_LT(rows.back().err[k], farBound[order - 1][k]) << "column " << k;
      EXPECT_LT(rows.back().err[k], rows.front().err[k] / 5.0) << "column " << k;
    }
    byOrder.push_back(rows);
  }
  // A higher order is more accurate once the pair is beyond both stencils.
  for (std::size_t i = 2; i < distances.size(); ++i)
    for (int k = 0; k < 5; ++k) {
      EXPECT_LT(byOrder[1][i].err[k], byOrder[0][i].err[k]) << "row " << i << " column " << k;
      EXPECT_LT(byOrder[2][i].err[k], byOrder[1][i].err[k]) << "row " << i << " column " << k;
    }
}
