// Structure files: the conductor classes, their fields and panel-size estimates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/condInfo.h"
#include "driver/fileIo.h"
#include "driver/otherShape.h"
#include "driver/rectSpiral.h"
#include "driver/ring.h"
#include "driver/spiral.h"
#include "driver/wire.h"
#include "tests/common/testUtil.h"
#include "tests/driver/scratch.h"

namespace {

// Each coordinate goes on its own line because the readers take one value per line. std::to_string
// prints six decimals: 0.1 becomes 0.100000 and parses back to the same double, but a value such
// as 1e-7 would be written as zero.
std::string point(double x, double y, double z) {
  return "{p\n" + std::to_string(x) + "\n" + std::to_string(y) + "\n" + std::to_string(z) + "\n}p\n";
}

// Reads a structure file holding the given conductor blocks (type line and shape lines).
std::vector<surf::CondInfo*> readConductors(std::vector<std::string> const& blocks,
                                            std::string const& unit = "1e-6") {
  // The unit comes first, then the conductor count, which is taken from blocks so that it matches
  // the number of cond blocks that follow.
  std::string text = "{File\n" + unit + "\n" + std::to_string(blocks.size()) + "\n";
  for (auto const& b : blocks) text += "{cond\n" + b + "}cond\n";
  text += "}File\n";
  std::string path = drivertest::scratchDir() + "/s.str";
  testutil::writeFile(path, text);
  std::vector<surf::CondInfo*> list;
  // The reader appends heap objects, one per block and in file order. The caller owns them and
  // hands the list to release().
  surf::readCondInfo(path.c_str(), list);
  return list;
}

// Deletes through the base pointer and then empties the list, so no dangling pointers stay behind.
void release(std::vector<surf::CondInfo*>& list) {
  for (auto* c : list) delete c;
  list.clear();
}

// p[0] is the shared corner; p[1], p[2] and p[3] are the far ends of the width, thickness and
// length edges. The counts follow in that same order, then the conductivity. The type is a
// parameter because types 1 and 4 share this layout.
std::string bar(int type, rezu::vector3D<double> const (&p)[4], int nw, int nt, int nl) {
  std::string s = std::to_string(type) + "\n";
  for (auto const& q : p) s += point(q.x, q.y, q.z);
  return s + std::to_string(nw) + "\n" + std::to_string(nt) + "\n" + std::to_string(nl) +
         "\n5.8e7\n";
}

}  // namespace

TEST(CondInfo, BarFieldsAndPanelSize) {
  // Width 1 along x, thickness 1 along z and length 10 along y. The edges lie on different axes,
  // so corners stored in the wrong order would fail the p2 and p3 checks.
  rezu::vector3D<double> p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 10, 0}};
  auto list = readConductors({bar(1, p, 2, 4, 5), bar(1, p, 1, 1, 20)});
  ASSERT_EQ(list.size(), 2u);
  auto* w = dynamic_cast<surf::Wire*>(list[0]);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->condType, 1);
  EXPECT_EQ(w->unit, 1e-6);
  EXPECT_EQ(list[1]->unit, 1e-6);
  EXPECT_EQ(w->conductivity, 5.8e7);
  EXPECT_EQ(w->p3.y, 10.0);
  EXPECT_EQ(w->p2.z, 1.0);
  EXPECT_EQ(w->nWidth, 2);
  EXPECT_EQ(w->nThickness, 4);
  EXPECT_EQ(w->nLength, 5);
  // The estimate is the largest of the three edge divisions, here max(1 / 2, 1 / 4, 10 / 5). It
  // stays in file units; the 1e-6 is kept apart in unit.
  EXPECT_DOUBLE_EQ(w->maxPanelSize, 2.0);       // 10 / 5
  EXPECT_DOUBLE_EQ(list[1]->maxPanelSize, 1.0);  // the width 1 / 1 beats 10 / 20
  release(list);
}

TEST(CondInfo, TypesAsStored) {
  rezu::vector3D<double> p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 10, 0}};
  // The blocks of types 5 and 6 hold just the type and a conductivity, with no points or counts.
  auto list = readConductors({bar(4, p, 1, 1, 1), "5\n1e7\n", "6\n2e7\n"});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_NE(dynamic_cast<surf::Wire*>(list[0]), nullptr);
  EXPECT_EQ(list[0]->condType, surf::GROUNDED_COND);
  EXPECT_TRUE(list[0]->isGrounded());
  ASSERT_NE(dynamic_cast<surf::OtherShape*>(list[1]), nullptr);
  EXPECT_EQ(list[1]->condType, 5);
  EXPECT_FALSE(list[1]->isGrounded());
  ASSERT_NE(dynamic_cast<surf::OtherShape*>(list[2]), nullptr);
  // Since 6 is stored as 4, condType alone can't tell a grounded wire from a grounded mesh-file
  // shape; the dynamic type has to decide.
  EXPECT_EQ(list[2]->condType, 4);  // type 6 is a grounded mesh-file shape
  EXPECT_EQ(list[2]->conductivity, 2e7);
  // Without edges and division counts there is nothing to estimate from, so the size stays zero.
  EXPECT_EQ(list[2]->maxPanelSize, 0.0);
  release(list);
}

TEST(CondInfo, RingAndSpiralReadingOrder) {
  // Both read their counts as width, thickness, length; the ring reads the
  // outer radius first, the spiral the inner one.
  std::string ring = "2\n" + point(0, 0, 0) + point(0, 0, 0.1) + point(1, 0, 0) +
                     "2\n1\n0.5\n4\n1\n4\n5.8e7\n";
  // After the points come inner, outer and next inner radius (1, 2, 3), one turn, the counts 2, 3,
  // 8 and the conductivity. The three radii differ, so a swapped reading order shows up.
  std::string spiral = "3\n" + point(0, 0, 0) + point(0, 0, 0.5) + point(1, 0, 0) +
                       "1\n2\n3\n1\n2\n3\n8\n5.8e7\n";
  auto list = readConductors({ring, spiral});
  auto* r = dynamic_cast<surf::Ring*>(list[0]);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->outerRadius, 2.0);
  EXPECT_EQ(r->innerRadius, 1.0);
  EXPECT_EQ(r->gapFraction, 0.5);
  EXPECT_EQ(r->nWidth, 4);
  EXPECT_EQ(r->nThickness, 1);
  EXPECT_EQ(r->nLength, 4);
  EXPECT_EQ(r->p1.z, 0.1);
  // max(0.1 / 1, 1 / 4, (2 + 1) * 3.14 * 0.5 / 4): the arc term 1.1775.
  EXPECT_DOUBLE_EQ(r->maxPanelSize, 1.1775);

  auto* s = dynamic_cast<surf::Spiral*>(list[1]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->innerRadius, 1.0);
  EXPECT_EQ(s->outerRadius, 2.0);
  EXPECT_EQ(s->nextInnerRadius, 3.0);
  EXPECT_EQ(s->numTurns, 1.0);
  EXPECT_EQ(s->nWidth, 2);
  EXPECT_EQ(s->nThickness, 3);
  EXPECT_EQ(s->nLength, 8);
  // Strip length estimate (1 + 0.5 * 1 * (3 - 2) / 2) * 6.28 * 2 * 1 = 15.7 over eight divisions.
  EXPECT_DOUBLE_EQ(s->maxPanelSize, 15.7 / 8);
  release(list);
}

TEST(CondInfo, RectSpiralFieldsAndNormalisedDirections) {
  // Here the scalars come first and the three points last, the reverse of the other shapes.
  // 2147483647 is the largest 32-bit int and must come through unchanged.
  auto rect = [](rezu::vector3D<double> d, rezu::vector3D<double> n) {
    return "7\n2\n1\n2147483647\n10\n5\n2\n50\n2\n1\n5\n5.8e7\n" + point(1, 2, 3) +
           point(d.x, d.y, d.z) + point(n.x, n.y, n.z);
  };
  // (3, 4, 0) has length 5 and so becomes (0.6, 0.8, 0); (0, 0, 2) becomes (0, 0, 1).
  auto list = readConductors({rect({0, 0, 2}, {3, 4, 0}), rect({0, 0, 0}, {0, 0, 0})});
  auto* a = dynamic_cast<surf::RectSpiral*>(list[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->condType, 7);
  EXPECT_EQ(a->numFullTurns, 2);
  EXPECT_EQ(a->numHalfTurns, 1);
  EXPECT_EQ(a->numExtraSegments, 2147483647);
  EXPECT_EQ(a->width, 10.0);
  EXPECT_EQ(a->spacing, 5.0);
  EXPECT_EQ(a->thickness, 2.0);
  EXPECT_EQ(a->firstLength, 50.0);
  EXPECT_EQ(a->nwinc, 2);
  EXPECT_EQ(a->nhinc, 1);
  EXPECT_EQ(a->nFirstLength, 5);
  EXPECT_EQ(a->conductivity, 5.8e7);
  EXPECT_EQ(a->startPoint.z, 3.0);
  EXPECT_EQ(a->direction.x, 0.0);
  EXPECT_EQ(a->direction.y, 0.0);
  EXPECT_EQ(a->direction.z, 1.0);
  EXPECT_DOUBLE_EQ(a->normal.x, 0.6);
  EXPECT_DOUBLE_EQ(a->normal.y, 0.8);
  EXPECT_EQ(a->normal.z, 0.0);
  auto* b = dynamic_cast<surf::RectSpiral*>(list[1]);
  ASSERT_NE(b, nullptr);
  // Dividing by the zero length would give NaN, which never compares equal to 0.0.
  EXPECT_EQ(b->direction.length(), 0.0);  // a zero direction stays zero
  EXPECT_EQ(b->normal.length(), 0.0);
  release(list);
}

TEST(CondInfo, ShippedExamplesRead) {
  struct Case {
    const char* file;
    std::vector<int> types;
  } cases[] = {
      {"examples/bar.str", {1}},        {"examples/twobars.str", {1, 1}},
      {"examples/grounded.str", {1, 4, 1}}, {"examples/ring.str", {2}},
      {"examples/spiral.str", {3}},     {"examples/rectspiral.str", {7}},
      {"examples/cshape.str", {5}},     {"examples/thickbar.str", {1}},
  };
  for (auto const& c : cases) {
    std::string path = testutil::sourcePath(c.file);
    std::vector<surf::CondInfo*> list;
    // The first read runs in a child, so a reader that exits shows up as an exit code with its
    // output. The list filled there doesn't reach this process, hence the second read below.
    auto r = testutil::runInChild([&] { surf::readCondInfo(path.c_str(), list); });
    EXPECT_EQ(r.exitCode, 0) << c.file << r.out;
    EXPECT_EQ(r.err, "") << c.file;
    surf::readCondInfo(path.c_str(), list);
    ASSERT_EQ(list.size(), c.types.size()) << c.file;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i]->condType, c.types[i]) << c.file;
      EXPECT_EQ(list[i]->unit, 1e-6) << c.file;
      EXPECT_EQ(list[i]->conductivity, 5.8e7) << c.file;
    }
    release(list);
  }

  // The demo bar: 1000 x 10 x 2 um in 10 x 24 x 8 divisions.
  std::vector<surf::CondInfo*> list;
  surf::readCondInfo(testutil::sourcePath("examples/bar.str").c_str(), list);
  auto* w = dynamic_cast<surf::Wire*>(list.at(0));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ((w->p1 - w->p0).length(), 10.0);
  EXPECT_EQ((w->p2 - w->p0).length(), 2.0);
  EXPECT_EQ((w->p3 - w->p0).length(), 1000.0);
  EXPECT_EQ(w->nWidth, 24);
  EXPECT_EQ(w->nThickness, 8);
  EXPECT_EQ(w->nLength, 10);
  // max(10 / 24, 2 / 8, 1000 / 10): the length sets the size.
  EXPECT_DOUBLE_EQ(w->maxPanelSize, 100.0);
  release(list);
}

TEST(CondInfo, PointAndSizeReaders) {
  std::string path = drivertest::scratchDir() + "/p.str";
  testutil::writeFile(path, "{File\n{pt\n1\n-2\n3.5\n}pt\n4.5 # size\n{pt\n1\n2\n");
  auto r = testutil::runInChild([&] {
    if (!Rd_OpenFile(path.c_str())) return;
    rezu::vector3D<double> p = surf::readPoint(1e-6);  // the unit does not scale
    double s = surf::readSize(1e-6);
    std::printf("%g %g %g %g\n", p.x, p.y, p.z, s);
    // Flushed now because the next read ends the process.
    std::fflush(stdout);
    // The third coordinate meets the end of the file, so this exits with code 1 and names point.z.
    surf::readPoint(1e-6);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "\n\tFile [" + path + "] has been opened for read\n1 -2 3.5 4.5\n"
                   "\n\t Error in condInfo:\n\t Fail to read point.z: file " + path +
                   " ends after line 10\n\t Exit ... \n");
}
