// Grid indices and the grid: the sizing examples worked by hand, the
// size verdicts, the padded index and its inverse.
#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inc/grid.h"
#include "inc/gridElement.h"
#include "inc/gridIndex.h"
#include "inc/stencil.h"
#include "tests/engine/gridFixtures.h"

using gridfix::square;
using rezu::Grid;
using rezu::GridIndex;
using V = rezu::vector3D<double>;

// Operator < has to be a strict ordering, because a std::set of GridIndex relies on it; hence each
// neighbouring pair is tried both ways round and an index is compared with itself.
TEST(GridIndex, ArithmeticOrderAndPrinting) {
  GridIndex a(1, -2, 3), b(0, 4, -1);
  EXPECT_EQ(a + b, GridIndex(1, 2, 2));
  EXPECT_EQ(a - b, GridIndex(1, -6, 4));
  EXPECT_EQ(a.length2(), 14);
  // a - b is (1, -6, 4), so the distance is the root of 1 + 36 + 16 = 53, in index units without a
  // grid step.
  EXPECT_DOUBLE_EQ(rezu::distance(a, b), std::sqrt(1.0 + 36.0 + 16.0));
  // Lexicographic: x first, then y, then z.
  std::vector<GridIndex> const sorted = {
      {-1, 5, 5}, {0, -3, 9}, {0, 2, -4}, {0, 2, 1}, {3, -9, -9}};
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(sorted[i] < sorted[i + 1]);
    EXPECT_FALSE(sorted[i + 1] < sorted[i]);
  }
  EXPECT_FALSE(a < a);
  std::ostringstream os;
  os << a;
  EXPECT_EQ(os.str(), "(1, -2, 3)");
}

namespace {

// Stencils and a grid on one panel list (both roles).
struct OneList {
  std::vector<rezu::element> panels;
  rezu::Stencil projection{rezu::PROJECTION_STENCIL, 1};
  rezu::Stencil interpolation{rezu::INTERPOLATION_STENCIL, 1};
  rezu::Stencil direct;
  std::unique_ptr<rezu::GridElement> ge;
  Grid grid;

  OneList(std::vector<rezu::element> p, int directSize = 3, double threshold = DBL_MAX)
      : panels(std::move(p)), direct(rezu::DIRECT_STENCIL, directSize) {
    ge = std::make_unique<rezu::GridElement>(&panels);
    grid = Grid(ge.get(), ge.get(), &projection, &interpolation, &direct, threshold);
  }
  // The order matters: the size must be fixed before panels are assigned to grid points, and the
  // verdict depends on how many share a point. A repeated call keeps the number of points and does
  // not refine the grid.
  int check() {
    grid.setupGridSize();
    ge->mapElementToGridPoint(grid);
    return grid.checkGridSize();
  }
};

}  // namespace

// A panel of radius 0.5 spans the box [c - 0.5, c + 0.5]^3.
TEST(Grid, UnitDomainWithOrderOneStencils) {
  // An off-origin centre with three different coordinates shows that the grid follows the box and
  // not the origin.
  V const c(2.0, -1.0, 0.5);
  OneList g({square(c, 0.5)});
  g.grid.setupGridSize();
  EXPECT_EQ(g.grid.nx(), 4u);
  EXPECT_EQ(g.grid.ny(), 4u);
  EXPECT_EQ(g.grid.nz(), 4u);
  // Four points less one, less a margin of half a step at both ends, leave two steps for the box
  // of length 1, so h = 1 / 2.
  EXPECT_NEAR(g.grid.h(), 0.5, 1e-14);
  EXPECT_EQ(g.grid.dx(), g.grid.h());
  EXPECT_EQ(g.grid.dz(), g.grid.h());
  // All three axes ask for the same step; the tie goes to x.
  EXPECT_EQ(g.grid.doublingAxis(), 0);
  double const xmin = c.x - 0.5;
  EXPECT_NEAR(g.grid.x0(), xmin - 0.25, 1e-14);
  // x1 is not the last grid point: that one is at xmin + 1.25, and x1 lies half a step beyond it.
  EXPECT_NEAR(g.grid.x1(), xmin + 1.5, 1e-14);
  ASSERT_EQ(g.grid.x().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(g.grid.x()[i], xmin - 0.25 + 0.5 * i, 1e-14);
  EXPECT_NEAR(g.grid.z()[3], c.z - 0.5 - 0.25 + 1.5, 1e-14);
}

// The box is 2 x 1 x 1 and the neediest axis sets the common step. At 4 points x asks for 2 / 2 =
// 1 and y for 1 / 2. With 8 points x needs only 2 / 6, so y and z now set h = 0.5, and y is next
// to be doubled.
TEST(Grid, LongDomainDoublesItsLongAxis) {
  OneList g({square(V(0, 0, 0), 0.5), square(V(1, 0, 0), 0.5)});
  g.grid.setupGridSize();
  EXPECT_NEAR(g.grid.h(), 1.0, 1e-14);
  EXPECT_EQ(g.grid.doublingAxis(), 0);
  g.grid.doubleNumPoint();
  g.grid.setupGridSize();
  EXPECT_EQ(g.grid.nx(), 8u);
  EXPECT_EQ(g.grid.ny(), 4u);
  EXPECT_NEAR(g.grid.h(), 0.5, 1e-14);
  EXPECT_EQ(g.grid.doublingAxis(), 1);
  g.grid.doubleNumPoint();
  EXPECT_EQ(g.grid.ny(), 8u);
}

// Larger stencils need more points: order 2 gives b = 1.5 and needs n > 4.
TEST(Grid, MarginOfHigherOrderStencils) {
  std::vector<rezu::element> panels = {square(V(0, 0, 0), 0.5)};
  rezu::GridElement ge(&panels);
  rezu::Stencil p2(rezu::PROJECTION_STENCIL, 2), i1(rezu::INTERPOLATION_STENCIL, 1),
      d(rezu::DIRECT_STENCIL, 3);
  Grid grid(&ge, &ge, &p2, &i1, &d, DBL_MAX);
  grid.setupGridSize();
  EXPECT_EQ(grid.margin(), 1.5);
  EXPECT_EQ(grid.nx(), 8u);
  // The margins take three of the seven intervals, leaving 1 / 4; four points would leave 4 - 1 -
  // 3 = 0 intervals for the box.
  EXPECT_NEAR(grid.h(), 1.0 / 4.0, 1e-14);
  EXPECT_NEAR(grid.x0(), -0.5 - 1.5 * 0.25, 1e-14);
}

// Verdict 0 accepts the grid, 1 means the step is too coarse or a point too crowded, and 2 means
// it is too fine for the panels.
TEST(Grid, SizeVerdicts) {
  struct Case {
    std::string name;
    std::vector<rezu::element> panels;
    int doublings;
    double threshold;
    int expect;
  };
  std::vector<Case> const cases = {
      // h = 2 against panels of size 1: every test passes.
      {"acceptable", {square(V(0, 0, 0), 0.5), square(V(3, 0, 0), 0.5)}, 0, DBL_MAX, 0},
      {"step above the threshold", {square(V(0, 0, 0), 0.5), square(V(3, 0, 0), 0.5)}, 0, 1.0, 1},
      // h = 5 against panels of size 0.02: h > 2p * largest size.
      {"tiny panels", {square(V(0, 0, 0), 0.01), square(V(10, 0, 0), 0.01)}, 0, DBL_MAX, 1},
      // Size 1 against h = 1/6: average size > (p + 1) h.
      {"panel larger than two steps", {square(V(0, 0, 0), 0.5)}, 3, DBL_MAX, 2},
      // Size 1 against h = 0.5: half a sphere of radius 3 exceeds 123 h^3.
      {"direct stencil too small", {square(V(0, 0, 0), 0.5)}, 0, DBL_MAX, 2},
  };
  for (Case const& c : cases) {
    OneList g(c.panels, 3, c.threshold);
    for (int i = 0; i < c.doublings; ++i) {
      // Set-up comes first because it picks the axis that doubling acts on. Three rounds on the
      // unit box double x, y and z in turn, giving 8 points each and h = 1 / 6; the last set-up
      // happens in check().
      g.grid.setupGridSize();
      g.grid.doubleNumPoint();
    }
    EXPECT_EQ(g.check(), c.expect) << c.name << " (h = " << g.grid.h() << ")";
  }
}

// The first verdict compares with no earlier volume; a crowded grid point
// decides before the volumes are touched.
TEST(Grid, VolumeTestAndCrowdedGridPoint) {
  OneList g({square(V(0, 0, 0), 0.5), square(V(3, 0, 0), 0.5)});
  EXPECT_EQ(g.check(), 0);
  EXPECT_EQ(g.grid.previousVolume(), DBL_MAX);
  double const v = g.grid.currentVolume();
  EXPECT_NEAR(
      v, (g.grid.x1() - g.grid.x0()) * (g.grid.y1() - g.grid.y0()) * (g.grid.z1() - g.grid.z0()),
      1e-12);
  // Checked again at the same size: the volume did not grow.
  EXPECT_EQ(g.check(), 0);
  // Each check that gets as far as the volumes moves the current one to previous before storing
  // the new one.
  EXPECT_EQ(g.grid.previousVolume(), v);

  std::vector<rezu::element> crowd;
  // The 111 centres span only 0.11 while the far panel stretches the step to about 2.5, so they
  // all land on one grid point.
  for (int i = 0; i < 111; ++i) crowd.push_back(square(V(1e-3 * i, 0, 0), 0.01));
  crowd.push_back(square(V(5, 5, 5), 0.01));
  OneList c(crowd);
  EXPECT_EQ(c.check(), 1);
  EXPECT_EQ(c.ge->maxNumElementMappedToOneGrid(), 111u);
  // Panels this tiny would give verdict 1 anyway; the untouched volumes are what show that
  // crowding decided first.
  EXPECT_EQ(c.grid.previousVolume(), DBL_MAX);
  EXPECT_EQ(c.grid.currentVolume(), DBL_MAX);
  crowd.erase(crowd.begin());
  OneList fewer(crowd);
  // The verdict is ignored, since the step is still far too coarse for these panels. A stored
  // volume proves that 110 on one point passes the crowding test, so the limit lies between 110
  // and 111.
  fewer.check();
  EXPECT_EQ(fewer.ge->maxNumElementMappedToOneGrid(), 110u);
  EXPECT_NE(fewer.grid.currentVolume(), DBL_MAX);
}

// The box is 4 x 1 x 1, so both doublings go to x and the grid is 16 x 4 x 4.
TEST(Grid, PaddedIndexAndItsInverse) {
  OneList g({square(V(0, 0, 0), 0.5), square(V(3, 0, 0), 0.5)});
  g.grid.setupGridSize();
  g.grid.doubleNumPoint();
  g.grid.setupGridSize();
  g.grid.doubleNumPoint();
  g.grid.setupGridSize();
  std::size_t const nx = g.grid.nx(), ny = g.grid.ny(), nz = g.grid.nz();
  ASSERT_FALSE(nx == ny && ny == nz);
  // Only y and z are padded to twice their length: 16 x 8 x 8 = 1024 entries for 256 grid points.
  EXPECT_EQ(g.grid.paddedSize(), nx * 2 * ny * 2 * nz);
  EXPECT_EQ(g.grid.numGridPoint(), nx * ny * nz);
  std::set<std::uint64_t> seen;
  for (std::uint64_t i = 0; i < nx; ++i)
    for (std::uint64_t j = 0; j < ny; ++j)
      for (std::uint64_t k = 0; k < nz; ++k) {
        // z runs fastest: (1, 2, 3) gives (1 * 8 + 2) * 8 + 3 = 83.
        std::uint64_t const n = (i * 2 * ny + j) * 2 * nz + k;
        EXPECT_EQ(g.grid.paddedIndex(i, j, k), n);
        EXPECT_EQ(g.grid.transfer1DIndexTo3D(n),
                  GridIndex(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k)));
        seen.insert(n);
      }
  EXPECT_EQ(seen.size(), nx * ny * nz);
  // The offset (1, 2, 2) has length 3, here scaled by the step.
  EXPECT_DOUBLE_EQ(g.grid.distance(0, 0, 0, 1, 2, 2), 3.0 * g.grid.h());
}

TEST(Grid, SaveAndRestoreTheBestSize) {
  OneList g({square(V(0, 0, 0), 0.5), square(V(3, 0, 0), 0.5)});
  g.grid.setupGridSize();
  // The saved count is already 4 before the first explicit save.
  EXPECT_EQ(g.grid.savedNx(), 4u);
  g.grid.saveStepAndSize();
  double const h = g.grid.h();
  g.grid.doubleNumPoint();
  g.grid.setupGridSize();
  // Doubling x takes the step from 4 / 2 = 2 to 4 / 6, so the restore below has something to undo.
  EXPECT_NE(g.grid.h(), h);
  g.grid.restoreStepAndSize();
  EXPECT_EQ(g.grid.nx(), 4u);
  EXPECT_EQ(g.grid.h(), h);
  // The per-axis steps must come back together with h, without another set-up.
  EXPECT_EQ(g.grid.dy(), h);
  EXPECT_EQ(g.grid.savedStep(), h);
}
