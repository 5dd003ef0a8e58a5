// Grid elements: panels mapped to their nearest grid points, and the
// regular and irregular neighbour lists against a brute-force search over
// all panel pairs, on random panel sets, a bar, a ring and a spiral.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "inc/grid.h"
#include "inc/gridElement.h"
#include "inc/stencil.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"
#include "tests/engine/gridFixtures.h"

using gridfix::GridSetup;
using gridfix::square;
using rezu::GridElement;
using rezu::GridIndex;
using V = rezu::vector3D<double>;
using Lists = std::vector<std::vector<std::size_t>>;

namespace {

// The neighbour relation from its definition, by visiting every pair.
struct BruteForce {
  Lists regular, irregular, otherIrregular;

  BruteForce(GridElement const& self, GridElement const& other, rezu::Grid const& grid,
             rezu::Stencil const& direct) {
    std::vector<rezu::element> const& a = self.panels();
    std::vector<rezu::element> const& b = other.panels();
    regular.assign(a.size(), {});
    irregular.assign(a.size(), {});
    otherIrregular.assign(b.size(), {});
    double const diagonal = std::sqrt(3.0) * grid.h();
    std::vector<double> const reachA = reach(self, diagonal), reachB = reach(other, diagonal);
    for (std::size_t e = 0; e < a.size(); ++e) {
      GridIndex const ge = grid.transfer1DIndexTo3D(self.gridPointOfPanel(e));
      for (std::size_t f = 0; f < b.size(); ++f) {
        GridIndex const gf = grid.transfer1DIndexTo3D(other.gridPointOfPanel(f));
        if (direct.isInsideStencil(gf - ge)) {
          regular[e].push_back(f);
          continue;
        }
        double const gridDist = grid.h() * rezu::distance(ge, gf);
        double const d = (a[e].centroid() - b[f].centroid()).length();
        double const re = a[e].boundingSphereRadius(), rf = b[f].boundingSphereRadius();
        bool const fromE = gridDist < reachA[e] && d < 3.0 * re + rf;
        bool const fromF = gridDist < reachB[f] && d < 3.0 * rf + re;
        if (fromE || fromF) {
          irregular[e].push_back(f);
          otherIrregular[f].push_back(e);
        }
      }
    }
  }

  // Per panel: the search radius of its grid point, four times the largest
  // radius of the list's panels there plus one grid diagonal.
  static std::vector<double> reach(GridElement const& g, double diagonal) {
    std::vector<rezu::element> const& p = g.panels();
    std::vector<double> out(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      double R = 0.0;
      for (std::size_t j = 0; j < p.size(); ++j)
        if (g.gridPointOfPanel(j) == g.gridPointOfPanel(i))
          R = std::max(R, p[j].boundingSphereRadius());
      out[i] = 4.0 * R + diagonal;
    }
    return out;
  }
};

bool sortedUnique(std::vector<std::size_t> const& l) {
  for (std::size_t i = 1; i < l.size(); ++i)
    if (!(l[i - 1] < l[i])) return false;
  return true;
}

// A regular list runs through the grid points in the stencil walk order
// (lexicographic grid index), the panels of one point in increasing order,
// and equals the brute-force set.
void expectRegular(GridElement const& self, GridElement const& other, rezu::Grid const& grid,
                   Lists const& expect) {
  for (std::size_t e = 0; e < self.numPanel(); ++e) {
    std::vector<std::size_t> const& l = self.regularNeighbor(e);
    for (std::size_t i = 1; i < l.size(); ++i) {
      GridIndex const p = grid.transfer1DIndexTo3D(other.gridPointOfPanel(l[i - 1]));
      GridIndex const q = grid.transfer1DIndexTo3D(other.gridPointOfPanel(l[i]));
      ASSERT_TRUE(p < q || (p == q && l[i - 1] < l[i])) << "panel " << e;
    }
    std::vector<std::size_t> s = l;
    std::sort(s.begin(), s.end());
    ASSERT_EQ(s, expect[e]) << "panel " << e;
  }
}

void expectIrregular(GridElement const& g, Lists const& expect) {
  ASSERT_EQ(g.irregularNeighbor().size(), expect.size());
  for (std::size_t e = 0; e < expect.size(); ++e) {
    ASSERT_TRUE(sortedUnique(g.irregularNeighbor(e))) << "panel " << e;
    ASSERT_EQ(g.irregularNeighbor(e), expect[e]) << "panel " << e;
  }
}

std::size_t totalLength(Lists const& l) {
  std::size_t n = 0;
  for (auto const& x : l) n += x.size();
  return n;
}

// Builds the lists on source and evaluation panels (one list when eval is
// null) at several grid sizes and compares them with the brute force;
// returns the number of irregular pairs seen.
std::size_t checkNeighbours(std::vector<rezu::element>* src, std::vector<rezu::element>* eval,
                            int directSize, int maxDoublings) {
  std::size_t irregularPairs = 0;
  for (int doublings = 0; doublings <= maxDoublings; ++doublings) {
    SCOPED_TRACE("doublings " + std::to_string(doublings));
    GridSetup g(src, eval, directSize, 1, 1, doublings);
    GridElement& self = *g.source;
    GridElement& other = *g.evalElement();
    self.countNumNeighbor(other, g.grid, g.direct);
    std::size_t const counted = self.numRegularNeighbor(),
                      countedIrregular = self.numIrregularNeighbor();
    self.setupElementNeighbor(other, g.grid, g.direct);
    BruteForce const ref(self, other, g.grid, g.direct);
    expectRegular(self, other, g.grid, ref.regular);
    expectIrregular(self, ref.irregular);
    if (eval) expectIrregular(other, ref.otherIrregular);
    EXPECT_EQ(counted, totalLength(ref.regular));
    EXPECT_EQ(countedIrregular, totalLength(ref.irregular));
    EXPECT_EQ(self.totalNumNeighbor(), counted + countedIrregular);
    // No pair is both regular and irregular.
    for (std::size_t e = 0; e < self.numPanel(); ++e)
      for (std::size_t f : self.irregularNeighbor(e))
        EXPECT_FALSE(std::binary_search(ref.regular[e].begin(), ref.regular[e].end(), f));
    irregularPairs += totalLength(ref.irregular);
  }
  return irregularPairs;
}

}  // namespace

TEST(GridElement, DomainSizesAndMapping) {
  std::vector<rezu::element> panels = {square(V(0, 0, 0), 0.5), square(V(3, 1, -1), 0.25)};
  GridElement ge(&panels);
  EXPECT_DOUBLE_EQ(ge.xmin(), -0.5);
  EXPECT_DOUBLE_EQ(ge.xmax(), 3.25);
  EXPECT_DOUBLE_EQ(ge.ymax(), 1.25);
  EXPECT_DOUBLE_EQ(ge.zmin(), -1.25);
  EXPECT_DOUBLE_EQ(ge.maxSize(), 1.0);
  EXPECT_DOUBLE_EQ(ge.minSize(), 0.5);
  EXPECT_DOUBLE_EQ(ge.averageSize(), 0.75);
  GridSetup g(&panels, nullptr, 3, 1, 1, 2);
  rezu::Grid const& grid = g.grid;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    // Nearest grid point, found by distance.
    V const c = panels[i].centroid();
    GridIndex best;
    double bestDist = 1e300;
    for (std::size_t x = 0; x < grid.nx(); ++x)
      for (std::size_t y = 0; y < grid.ny(); ++y)
        for (std::size_t z = 0; z < grid.nz(); ++z) {
          double const d = (V(grid.x()[x], grid.y()[y], grid.z()[z]) - c).length();
          if (d < bestDist) {
            bestDist = d;
            best = GridIndex(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z));
          }
        }
    std::uint64_t const n = g.source->gridPointOfPanel(i);
    EXPECT_EQ(grid.transfer1DIndexTo3D(n), best);
    EXPECT_EQ(g.source->panelsAtGridPoint(n), std::vector<std::size_t>{i});
    // The grid margin keeps an order-1 stencil on the grid.
    EXPECT_GE(best.x, 1);
    EXPECT_LE(best.x, static_cast<int>(grid.nx()) - 2);
  }
  EXPECT_EQ(g.source->memoryUsage(false), 8u * 2);  // 8N bytes for N panels
}

TEST(GridElement, RandomPanelsOneList) {
  std::vector<rezu::element> panels = gridfix::randomPanels(300, 4.0, 3);
  EXPECT_GT(checkNeighbours(&panels, nullptr, 3, 4), 0u);
  EXPECT_GT(checkNeighbours(&panels, nullptr, 1, 3), 0u);
}

TEST(GridElement, RandomPanelsTwoLists) {
  std::vector<rezu::element> src = gridfix::randomPanels(200, 4.0, 5);
  std::vector<rezu::element> eval = gridfix::randomPanels(150, 3.0, 6);
  EXPECT_GT(checkNeighbours(&src, &eval, 3, 4), 0u);
  EXPECT_GT(checkNeighbours(&src, &eval, 2, 3), 0u);
}

TEST(GridElement, MeshedConductors) {
  struct Case {
    std::string name;
    std::function<void(meshtest::Structure&)> build;
  };
  std::vector<Case> const cases = {
      {"bar", [](meshtest::Structure& s) { s.box(1.0, 0.5, 6.0, 3, 2, 12); }},
      {"ring", [](meshtest::Structure& s) { s.ring(2.0, 1.4, 0.05, 0.3, 3, 2, 24); }},
      {"spiral", [](meshtest::Structure& s) { s.spiral(1.0, 1.4, 1.8, 2.0, 0.2, 2, 1, 30); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    meshtest::Structure s;
    c.build(s);
    std::unique_ptr<mesh::Mesh> m = meshtest::generate(s);
    std::vector<rezu::element> panels = gridfix::meshPanels(*m);
    ASSERT_GT(panels.size(), 50u);
    std::size_t const irregular =
        checkNeighbours(&panels, nullptr, 3, 6) + checkNeighbours(&panels, nullptr, 1, 4);
    EXPECT_GT(irregular, 0u);
    // The outer equation's lists: all panels as sources, every other as evaluation.
    std::vector<rezu::element> some;
    for (std::size_t i = 0; i < panels.size(); i += 2) some.push_back(panels[i]);
    EXPECT_GT(checkNeighbours(&panels, &some, 2, 5), 0u);
  }
}

// Panels at the ends of the double range: the domain's width overflows
// and the step with it; the mapping puts every panel on a grid point of
// the grid instead of failing.
TEST(GridElement, DomainBeyondTheDoubleRangeMapsToTheGrid) {
  std::vector<rezu::element> panels = {square(V(-1.5e308, 0, 0), 1e307),
                                       square(V(1.5e308, 0, 0), 1e307)};
  GridSetup g(&panels, nullptr, 3, 1, 1);
  for (std::size_t i = 0; i < panels.size(); ++i)
    EXPECT_LT(g.source->gridPointOfPanel(i), g.grid.paddedSize());
  EXPECT_EQ(g.source->maxNumElementMappedToOneGrid(), 2u);
}

// Two lists: a large source panel and a small evaluation panel two grid
// steps away, on a grid point without source panels. Only the large
// panel's search window reaches the other grid point; the pair is close and
// must be found there although no source panel sits on that point.
TEST(GridElement, CloseEvaluationPanelOnAnEmptySourceGridPoint) {
  std::vector<rezu::element> src = {square(V(0, 0, 0), 1.0)};
  std::vector<rezu::element> eval = {square(V(1.9, 0.1, 0.0), 0.01)};
  GridSetup g(&src, &eval, 0, 1, 1, 3);
  rezu::Grid const& grid = g.grid;
  GridIndex const gs = grid.transfer1DIndexTo3D(g.source->gridPointOfPanel(0));
  GridIndex const ge = grid.transfer1DIndexTo3D(g.evaluation->gridPointOfPanel(0));
  double const gridDist = grid.h() * rezu::distance(gs, ge);
  // The set-up the test needs.
  ASSERT_TRUE(g.source->panelsAtGridPoint(g.evaluation->gridPointOfPanel(0)).empty());
  ASSERT_GT(gridDist, 4.0 * 0.01 + std::sqrt(3.0) * grid.h());
  ASSERT_LT(gridDist, 4.0 * 1.0 + std::sqrt(3.0) * grid.h());
  g.source->setupElementNeighbor(*g.evaluation, grid, g.direct);
  EXPECT_EQ(g.source->irregularNeighbor(0), std::vector<std::size_t>{0});
  EXPECT_EQ(g.evaluation->irregularNeighbor(0), std::vector<std::size_t>{0});
  EXPECT_TRUE(g.source->regularNeighbor(0).empty());
}

TEST(GridElement, CountsDiagnosticsAndDumps) {
  std::vector<rezu::element> panels = gridfix::randomPanels(60, 2.0, 9);
  GridSetup g(&panels, nullptr, 3, 1, 1, 2);
  GridElement& ge = *g.source;
  ge.setupElementNeighbor(ge, g.grid, g.direct);
  EXPECT_EQ(ge.totalNumNeighbor(), 0u);
  // Without counted neighbours the memory estimate recounts the irregular lists.
  std::size_t const irregular = totalLength(ge.irregularNeighbor());
  EXPECT_EQ(ge.memoryUsage(true), ge.memoryUsage(false) + 4 * irregular);
  EXPECT_EQ(ge.numIrregularNeighbor(), irregular);
  ge.countMinMaxNumNeighbor();
  std::size_t lo = 1000, hi = 0;
  for (std::size_t e = 0; e < panels.size(); ++e) {
    std::size_t const n = ge.regularNeighbor(e).size() + ge.irregularNeighbor(e).size();
    lo = std::min(lo, n);
    hi = std::max(hi, n);
  }
  EXPECT_EQ(ge.minNumNeighbor(), lo);
  EXPECT_EQ(ge.maxNumNeighbor(), hi);

  std::string const dir = testutil::makeTempDir("ombrix-dump");
  testutil::RunResult r = testutil::runInChild([&] {
    if (chdir(dir.c_str()) != 0) return;
    ge.dumpRegularNeighborInfo();
    ge.dumpIrregularNeighborInfo();
  });
  ASSERT_EQ(r.exitCode, 0);
  auto expected = [&](Lists const& lists) {
    std::string s;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      s += std::to_string(i) + " : ";
      for (std::size_t n : lists[i]) s += std::to_string(n) + " ";
      s += "\n";
    }
    return s + "\n";
  };
  EXPECT_EQ(testutil::readFile(dir + "/regularInfo.dat"), expected(ge.regularNeighbor()));
  EXPECT_EQ(testutil::readFile(dir + "/irregularInfo.dat"), expected(ge.irregularNeighbor()));
}
