// Mesh counts from the conductor descriptions, and the bound on the mesh
// that a run accepts: counted without meshing, refused before allocating.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "driver/sizeLimit.h"
#include "mesh/meshCond.h"
#include "mesh/meshSize.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"

using meshtest::Structure;
using meshtest::V;

namespace {

// Enough for the program's own code and a small mesh; far too little for
// a mesh near the bound.
constexpr std::size_t kMemoryLimit = std::size_t(256) << 20;

std::string point(double x, double y, double z) {
  return "{p\n" + std::to_string(x) + "\n" + std::to_string(y) + "\n" + std::to_string(z) +
         "\n}p\n";
}

std::string barBlock(int nWidth, int nThickness, int nLength, int type = 1) {
  return "{bar\n" + std::to_string(type) + "\n" + point(0, 0, 0) + point(10, 0, 0) +
         point(0, 0, 2) + point(0, 1000, 0) + std::to_string(nWidth) + "\n" +
         std::to_string(nThickness) + "\n" + std::to_string(nLength) + "\n5.8e7\n}bar\n";
}

// Ring (type 2) or spiral (type 3) of radii 100 and 90 about the z axis.
std::string roundBlock(int type, int nWidth, int nThickness, int nLength) {
  std::string sizes = type == 2 ? "100\n90\n0.25\n" : "90\n100\n120\n2\n";
  return "{round\n" + std::to_string(type) + "\n" + point(0, 0, 0) + point(0, 0, 2) +
         point(1, 0, 0) + sizes + std::to_string(nWidth) + "\n" + std::to_string(nThickness) +
         "\n" + std::to_string(nLength) + "\n5.8e7\n}round\n";
}

// A two-turn rectangular spiral with nFirstLength divisions along its first
// segment.
std::string rectSpiralBlock(long nFirstLength, long fullTurns = 2) {
  return "{rs\n7\n" + std::to_string(fullTurns) + "\n0\n0\n10\n20\n2\n200\n2\n1\n" +
         std::to_string(nFirstLength) +
         "\n5.8e7\n" + point(0, 0, 0) + point(1, 0, 0) + point(0, 0, 1) + "}rs\n";
}

std::string structure(std::vector<std::string> const& blocks) {
  std::string s = "{File\n1e-6\n" + std::to_string(blocks.size()) + "\n";
  for (auto const& b : blocks) s += b;
  return s + "}File\n";
}

testutil::RunResult runLimited(std::string const& text, std::vector<std::string> options,
                               std::string const& meshText = "") {
  std::string dir = testutil::makeTempDir("ombrix-size");
  testutil::writeFile(dir + "/s.str", text);
  std::vector<std::string> args = {"-i", "s.str"};
  if (!meshText.empty()) {
    testutil::writeFile(dir + "/s.mesh", meshText);
    args.insert(args.end(), {"-r", "s.mesh"});
  }
  args.insert(args.end(), options.begin(), options.end());
  return testutil::runOmbrixWithMemoryLimit(args, kMemoryLimit, dir);
}

mesh::MeshSize counted(surf::CondInfo const& c, bool quadOnly) {
  mesh::MeshSize s;
  EXPECT_TRUE(mesh::countConductorMesh(c, quadOnly, s));
  return s;
}

}  // namespace

// The counting functions give exactly what the meshers build.
TEST(MeshSize, CountsEqualTheMeshersCounts) {
  struct Case {
    const char* name;
    void (*build)(Structure&);
  } cases[] = {
      {"unit bar", [](Structure& s) { s.box(1, 1, 1, 1, 1, 1); }},
      {"bar 4x2x10", [](Structure& s) { s.box(10, 2, 100, 4, 2, 10); }},
      {"bar, 4 length divisions", [](Structure& s) { s.box(10, 2, 100, 3, 5, 4); }},
      {"bar, 5 length divisions", [](Structure& s) { s.box(10, 2, 100, 2, 3, 5); }},
      {"grounded bar", [](Structure& s) { s.box(10, 2, 100, 3, 2, 7, 1.0, surf::GROUNDED_COND); }},
      {"ring", [](Structure& s) { s.ring(2, 1, 0.25, 0.5, 3, 2, 12); }},
      {"ring, one division each", [](Structure& s) { s.ring(2, 1, 0.5, 0.5, 1, 1, 1); }},
      {"spiral", [](Structure& s) { s.spiral(1, 1.2, 1.5, 2, 0.1, 2, 1, 40); }},
      {"spiral, wide", [](Structure& s) { s.spiral(1, 1.5, 2, 1, 0.2, 6, 3, 9); }},
      {"rectangular spiral, one segment", [](Structure& s) {
         s.rectSpiral(0, 0, 1, 1, 1, 0.5, 10, 1, 1, 2);
       }},
      {"rectangular spiral, 2 turns", [](Structure& s) {
         s.rectSpiral(2, 0, 0, 10, 20, 2, 200, 2, 1, 4);
       }},
      // Fractional steps per segment (7 per 33 length units), a half turn,
      // extra segments and a tilted plane.
      {"rectangular spiral, tilted", [](Structure& s) {
         s.rectSpiral(3, 1, 3, 1.5, 0.7, 0.4, 33, 3, 2, 7, 1.0, V(1, 2, 3),
                      V(0.6, 0.8, 0), V(0, 0, 1));
       }},
  };
  for (auto const& c : cases) {
    for (bool quadOnly : {true, false}) {
      Structure s;
      c.build(s);
      auto m = meshtest::generate(s, true, quadOnly, false);
      std::vector<mesh::MeshSize> real = mesh::conductorSizes(*m);
      ASSERT_EQ(real.size(), 1u);
      mesh::MeshSize n = counted(*s.list[0], quadOnly);
      EXPECT_EQ(n.numNode, real[0].numNode) << c.name << " quadOnly " << quadOnly;
      EXPECT_EQ(n.numPanel, real[0].numPanel) << c.name << " quadOnly " << quadOnly;
      EXPECT_EQ(n.numNonContactPanel, real[0].numNonContactPanel)
          << c.name << " quadOnly " << quadOnly;
      EXPECT_EQ(n.numPanel, static_cast<std::uint64_t>(m->totalNumPanel_)) << c.name;
    }
  }
}

TEST(MeshSize, OneCountPerConductorAndOnlyWhatGenerateMeshMeshes) {
  Structure s;
  s.box(10, 2, 100, 2, 1, 6);
  s.ring(2, 1, 0, 0.5, 1, 1, 8);
  s.other();
  s.add(std::make_unique<surf::RectSpiral>(surf::RECT_SPIRAL_COND, 1.0));
  s.box(10, 2, 100, 0, 1, 6);  // no division: refused by the mesher
  std::vector<mesh::MeshSize> sizes = mesh::checkMeshSize(s.list, true);
  ASSERT_EQ(sizes.size(), 5u);
  EXPECT_EQ(sizes[0].numPanel, 6u * 6u + 4u);
  EXPECT_EQ(sizes[1].numNode, 4u * 9u);
  mesh::MeshSize none;
  mesh::MeshSize out;
  EXPECT_FALSE(mesh::countConductorMesh(*s.list[2], true, out));
  EXPECT_FALSE(mesh::countConductorMesh(*s.list[3], true, out));
  EXPECT_FALSE(mesh::countConductorMesh(*s.list[4], true, out));
  EXPECT_EQ(sizes[2], none);
  EXPECT_EQ(sizes[3], none);
  EXPECT_EQ(sizes[4], none);
}

// A rectangular spiral of ten million turns is refused from its first
// segments' counts, before its path is laid out.
TEST(MeshSize, HugeRectangularSpiralIsRefusedEarly) {
  Structure s;
  s.rectSpiral(10000000, 0, 0, 10, 20, 2, 200, 2, 1, 4);
  mesh::MeshSize size;
  ASSERT_TRUE(mesh::countConductorMesh(*s.list[0], true, size));
  EXPECT_TRUE(size.isLowerBound);
  EXPECT_GT(size.numPanel, surf::kMaxMeshPanels);
  EXPECT_LT(size.numPanel, 2 * surf::kMaxMeshPanels);
  auto r = testutil::runInChild([&] { mesh::checkMeshSize(s.list, true); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Conductor 0 would be meshed into at least "), std::string::npos) << r.out;
}

// Counts of the largest divisions an int holds overflow 64 bits: they
// saturate instead of wrapping to a small count.
TEST(MeshSize, CountsSaturateInsteadOfWrapping) {
  mesh::MeshSize s = mesh::MeshCond::countBox(INT_MAX, INT_MAX, INT_MAX, false, false);
  EXPECT_EQ(s.numNode, surf::kCountOverflow);
  EXPECT_EQ(s.numPanel, surf::kCountOverflow);
  mesh::MeshSize sum = s;
  sum += mesh::MeshCond::countBox(1, 1, 1, true, false);
  EXPECT_EQ(sum.numPanel, surf::kCountOverflow);
  EXPECT_EQ(surf::mulCount(std::uint64_t(1) << 32, std::uint64_t(1) << 32), surf::kCountOverflow);
  EXPECT_EQ(surf::addCount(surf::kCountOverflow, 1), surf::kCountOverflow);
  EXPECT_EQ(surf::mulCount(3, 5), 15u);
}

// At the bound a structure is accepted, one step beyond it refused, for
// the panel and the node bound; nothing is meshed either way.
TEST(MeshSize, BoundIsInclusive) {
  struct Case {
    const char* name;
    int nx, nz, ny;
    bool quadOnly;
    std::uint64_t nodes, panels;
    bool accepted;
  } cases[] = {
      // 6·ny + 6·(ny - 4) + 4 panels with triangles: exactly the bound.
      {"panels at the bound", 2, 1, 833335, false, 5000016, 10000000, true},
      {"panels beyond", 2, 1, 833336, false, 5000022, 10000012, false},
      // 4·(ny + 1) nodes of a bar one division wide and thick.
      {"nodes at the bound", 1, 1, 2499999, true, 10000000, 9999998, true},
      {"nodes beyond", 1, 1, 2500000, true, 10000004, 10000002, false},
  };
  for (auto const& c : cases) {
    Structure s;
    s.box(10, 2, 100, c.nx, c.nz, c.ny);
    mesh::MeshSize n = counted(*s.list[0], c.quadOnly);
    EXPECT_EQ(n.numNode, c.nodes) << c.name;
    EXPECT_EQ(n.numPanel, c.panels) << c.name;
    auto r = testutil::runInChild([&] { mesh::checkMeshSize(s.list, c.quadOnly); });
    if (c.accepted) {
      EXPECT_EQ(r.exitCode, 0) << c.name << r.out;
    } else {
      EXPECT_EQ(r.exitCode, 1) << c.name;
      EXPECT_NE(r.out.find("\t Error in mesh::checkMeshSize\n\t Conductor 0 would be meshed "
                           "into " + std::to_string(c.nodes) + " nodes and " +
                           std::to_string(c.panels) + " panels: more than the 10000000 nodes "
                           "or 10000000 panels that a run accepts."),
                std::string::npos)
          << c.name << r.out;
    }
  }
}

// Conductors within the bound each can exceed it together; the message
// names the largest.
TEST(MeshSize, TheWholeStructureIsBounded) {
  Structure s;
  s.box(10, 2, 100, 1, 1, 1000000);
  s.box(10, 2, 100, 1, 1, 2000000);
  s.box(10, 2, 100, 1, 1, 10);
  auto r = testutil::runInChild([&] { mesh::checkMeshSize(s.list, true); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\t The structure would be meshed into 12000052 nodes and 12000046 "
                       "panels (the largest, conductor 1, into 8000004 nodes and 8000002 "
                       "panels): more than the 10000000 nodes or 10000000 panels"),
            std::string::npos)
      << r.out;
}

// The mistyped division count of a new user, in every shape and in a sum:
// the program ends at once with the message, within a memory limit far
// below what meshing would take.
TEST(MeshSize, ProgramRefusesAbsurdDivisionsWithoutAllocating) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"bar", structure({barBlock(4, 2, 99999999)}), {"-d", "0"},
       "Conductor 0 would be meshed into 1200000006 nodes and 1200000004 panels"},
      {"grounded bar, mesh output only", structure({barBlock(2, 2, 10), barBlock(3, 99999999, 4, 4)}),
       {"-o", "out.mesh"}, "Conductor 1 would be meshed into"},
      {"ring", structure({roundBlock(2, 99999999, 2, 40)}), {"-d", "0"},
       "Conductor 0 would be meshed into"},
      {"spiral", structure({roundBlock(3, 2, 2, 99999999)}), {"-d", "0"},
       "Conductor 0 would be meshed into"},
      {"rectangular spiral", structure({rectSpiralBlock(99999999)}), {"-d", "0"},
       "Conductor 0 would be meshed into at least "},
      {"largest int", structure({barBlock(2147483647, 2147483647, 2147483647)}), {"-d", "0"},
       "Conductor 0 would be meshed into more than 2^64 nodes and more than 2^64 panels"},
      {"sum of conductors", structure({barBlock(1, 1, 2000000), barBlock(1, 1, 2000000)}),
       {"-d", "0"}, "The structure would be meshed into 16000008 nodes"},
  };
  for (auto const& c : cases) {
    auto r = runLimited(c.text, c.options);
    EXPECT_EQ(r.exitCode, 1) << c.name << r.out << r.err;
    EXPECT_NE(r.out.find("\t Error in mesh::checkMeshSize\n\t " + c.message), std::string::npos)
        << c.name << r.out;
    EXPECT_NE(r.out.find("that a run accepts. Please check the numbers of divisions.\n"
                         "\t Exit ... \n"),
              std::string::npos)
        << c.name;
    EXPECT_EQ(r.out.find("have been generated"), std::string::npos) << c.name;
  }
}

// Found by fuzzing: a spiral of ten million turns whose first segment gets
// no step cannot be counted, and its mesher laid out the whole path (a
// gigabyte) before it refused the segment. It is refused at once.
TEST(MeshSize, UnmeshableHugeSpiralIsRefusedBeforeItsPath) {
  auto r = runLimited(structure({rectSpiralBlock(1, 9999999)}), {"-d", "0"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("\t Error in mesh::generateMesh\n\t Illegal rectangular spiral "
                       "(conductor 0) in input file: nFirstLength is 1, which gives segment 0"),
            std::string::npos)
      << r.out;
}

// A mesh file whose head announces more than the bound is refused before
// its body is read; at the bound the head is accepted.
TEST(MeshSize, MeshFileHeadIsBounded) {
  std::string str = "{File\n1e-6\n1\n{c\n5\n5.8e7\n}c\n}File\n";
  struct Case {
    const char* head;
    bool refused;
  } cases[] = {
      {"c 1\nn 10000001\np 6\nu 1e-06\n", true},
      {"c 1\nn 8\np 10000001\nu 1e-06\n", true},
      {"c 1\nn 2147483647\np 2147483647\nu 1e-06\n", true},
      {"c 1\nn 10000000\np 10000000\nu 1e-06\n", false},
  };
  for (auto const& c : cases) {
    auto r = runLimited(str, {"-d", "0"}, std::string(c.head) + "v 0 0 0 0 0\n");
    EXPECT_EQ(r.exitCode, 1) << c.head << r.out;
    bool refusedAtHead =
        r.out.find("\t Error in mesh::readMeshHead()\n\t The mesh file head announces ") !=
        std::string::npos;
    EXPECT_EQ(refusedAtHead, c.refused) << c.head << r.out;
    if (c.refused)
      EXPECT_NE(r.out.find("panels: more than the 10000000 nodes or 10000000 panels that a run "
                           "accepts\n\t Exit ... \n"),
                std::string::npos)
          << r.out;
    else  // the body then disagrees with the head
      EXPECT_NE(r.out.find("in the mesh file head is inconsistent with that in the mesh file "
                           "body"),
                std::string::npos)
          << r.out;
  }
}

// Node lines beyond the head's count are refused as they come, so the body
// cannot grow the reader's lists past what the head announced.
TEST(MeshSize, MeshFileNodeLinesAreBoundedByTheHead) {
  std::string str = "{File\n1e-6\n1\n{c\n5\n5.8e7\n}c\n}File\n";
  std::string text = "c 1\nn 2\np 0\nu 1e-06\n";
  for (int k = 0; k < 5; ++k) text += "v 0 1 0 0 0\n";
  auto r = runLimited(str, {"-d", "0"}, text);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\t Error in mesh::readMeshFile()\n\t Number of nodes in the mesh file "
                       "head is inconsistent with that in the mesh file body\n"),
            std::string::npos)
      << r.out;
}
