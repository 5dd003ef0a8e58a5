// The mesh container: generation, totals, vertex list, accessors and its fatal paths.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "mesh/mesh.h"
#include "tests/common/meshCheck.h"
#include "tests/common/testUtil.h"
#include "tests/common/conductors.h"

using meshtest::Structure;
using meshtest::V;

// Meshes one structure of four conductors twice, with and without triangles, and checks both
// results as closed surfaces. The order of the calls below fixes the conductor indices used later:
// the box is 0, the grounded bar 1, the ring 2 and the spiral 3.
TEST(Mesh, GeneratedStructureIsConsistent) {
  Structure s;
  s.box(2.0, 1.0, 10.0, 3, 2, 8, 1e-6);
  s.bar(V(5, 0, 0), V(6, 0, 0), V(5, 0, 1), V(5, 6, 0), 2, 2, 6, 1e-6, surf::GROUNDED_COND);
  s.ring(3.0, 2.0, 0.25, 0.5, 2, 1, 12, 1e-6, V(0, 0, 5));
  s.spiral(1.0, 1.5, 2.0, 1.5, 0.3, 2, 1, 30, 1e-6, V(0, 0, -5));
  for (bool quadOnly : {true, false}) {
    auto m = meshtest::generate(s, true, quadOnly);
    EXPECT_EQ(m->numCond_, 4);
    EXPECT_EQ(m->unit_, 1e-6);
    EXPECT_TRUE(testutil::isConsistentClosedMesh(*m));
    // The grounded bar has only quadrilaterals and no contact.
    for (int j = 0; j < m->numPanel(1); ++j) {
      EXPECT_EQ(m->panelShape(1, j), mesh::QUADRILATERAL);
      EXPECT_TRUE(m->isNonContact(1, j));
    }
    // vertexList_ holds the nodes of all conductors in one list, so a node number local to
    // conductor 1 needs nodeOffset(1) added. Type 0 marks a node that lies on no contact, unlike
    // the 2 and 3 that the cube test finds on the two ends.
    for (int n = 0; n < m->numNode(1); ++n)
      EXPECT_EQ(m->vertexList_[m->nodeOffset(1) + n].type, 0);
    EXPECT_EQ(m->meshCondList_[1]->numNonContactPanel_, m->numPanel(1));
    bool triangles = false;
    // Conductor 0 has to be the one searched, because the grounded bar has quadrilaterals in both
    // modes.
    for (int j = 0; j < m->numPanel(0); ++j) triangles |= m->panelShape(0, j) == mesh::TRIANGLE;
    EXPECT_EQ(triangles, !quadOnly);
  }
}

// With one division each way the cube has 4 side panels and 2 end faces, small enough to check its
// numbering by hand.
TEST(Mesh, UnitCubeVerticesAndReport) {
  Structure s;
  s.box(1, 1, 1, 1, 1, 1);
  auto m = std::make_unique<mesh::Mesh>();
  testing::internal::CaptureStdout();
  m->generateMesh(s.list, true, true, false);
  std::string out = testing::internal::GetCapturedStdout();
  // The whole captured text is compared, so an additional line of output fails the test too.
  EXPECT_EQ(out,
            "\n\t Panels and nodes have been generated\n"
            "\t Number of conductors := 1\n"
            "\t Number of panels := 6, number of nodes := 8\n"
            "\t Non-uniform mesh has been used\n"
            "\t Only quadrilateral panels are used\n");
  // An ASSERT, because the checks below index the list up to 7.
  ASSERT_EQ(m->vertexList_.size(), 8u);
  // Nodes 0-3 lie on the left end, 4-7 on the right end.
  for (int n = 0; n < 8; ++n) EXPECT_EQ(m->vertexList_[n].type, n < 4 ? 2 : 3) << n;
  // Node 0 is used by panels [0,1,5,4], [3,0,4,7] and [3,2,1,0].
  EXPECT_EQ(m->vertexList_[0].panelIndex, (std::vector<unsigned long>{0, 3, 5}));
  // Panels 0 to 3 go round the sides; the end faces, 4 on the right and 5 on the left, are the
  // contacts, which leaves 6 - 2 = 4.
  EXPECT_EQ(m->totalNumNonContactPanel_, 4);

  // Panels 0 and 1 share the edge 1-5 along the length; 0 and 4 share 4-5.
  EXPECT_DOUBLE_EQ(m->sharedPanelEdgeLength(0, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(m->sharedPanelEdgeLength(0, 0, 4), 1.0);

  Structure u;
  u.box(1, 1, 1, 1, 1, 1);
  auto um = std::make_unique<mesh::Mesh>();
  testing::internal::CaptureStdout();
  um->generateMesh(u.list, false, false, false);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\t Uniform mesh has been used\n"
                     "\t Both triangle panels and quadrilateral panels are used\n"),
            std::string::npos);
}

// Each length step has a ring of four side panels, so side k of gap g is panel 4g + k. The box is
// 2 wide, 3 high and 8 long in 4 steps.
TEST(Mesh, SharedEdgeLengthOfAStretchedBoxAndItsFatalPath) {
  Structure s;
  s.box(2.0, 3.0, 8.0, 1, 1, 4);
  auto m = meshtest::generate(s);
  // Ring panel 0 (bottom, first gap) and ring panel 1 (right side, first gap)
  // share a length-wise edge of one length step; panel 0 and panel 4 (bottom,
  // second gap) share a width edge.
  EXPECT_DOUBLE_EQ(m->sharedPanelEdgeLength(0, 0, 1), 2.0);
  // This 2.0 is the box width, which happens to equal the length step 8 / 4.
  EXPECT_DOUBLE_EQ(m->sharedPanelEdgeLength(0, 0, 4), 2.0);
  // Panels 1 and 5 are the right side in gaps 0 and 1, so their common edge is the height.
  EXPECT_DOUBLE_EQ(m->sharedPanelEdgeLength(0, 1, 5), 3.0);
  // Panels 0 and 2 (bottom and top of the first gap) share nothing; 0 and 5
  // share a single corner.
  for (int other : {2, 5}) {
    // The fatal path ends its process, so it runs in a child and the loop can go on to the next
    // pair.
    auto r = testutil::runInChild([&] { m->sharedPanelEdgeLength(0, 0, other); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\t Error in mesh : sharedPanelEdgeLength\n"
                         "\t Bug : Number of shared nodes between two adjacent panels is not 2\n"),
              std::string::npos)
        << r.out;
  }
}

// Runs each bad input in its own child process and expects exit code 1 with the exact message. In
// the huge case the sides give 4 x 1e10 panels and the ends 2 x 1e10; a closed quadrilateral
// surface of this kind has two more nodes than panels, hence 60000000002. Both counts exceed 32
// bits.
TEST(Mesh, IllegalConductorsAreFatal) {
  struct Case {
    const char* name;
    std::function<void(Structure&)> build;
    // The message without its leading tab and the exit line, which the check below adds.
    const char* text;
  } cases[] = {
      {"type 0", [](Structure& s) { s.box(1, 1, 1, 1, 1, 1, 1.0, 0); },
       "Illegal condType in input file"},
      {"type 5", [](Structure& s) { s.other(); }, "Illegal condType in input file"},
      {"grounded shape", [](Structure& s) { s.other(1.0, surf::GROUNDED_COND); },
       "Illegal condType in input file"},
      {"type 8", [](Structure& s) { s.box(1, 1, 1, 1, 1, 1, 1.0, 8); },
       "Illegal condType in input file"},
      {"bar then a shape", [](Structure& s) { s.box(1, 1, 1, 1, 1, 1); s.other(); },
       "Illegal condType in input file"},
      {"rectangular spiral without segments",
       [](Structure& s) { s.add(std::make_unique<surf::RectSpiral>(surf::RECT_SPIRAL_COND, 1.0)); },
       "Illegal rectangular spiral (conductor 0) in input file: the path has no segment: "
       "numExtraSegments + 4 numFullTurns + 2 numHalfTurns is 0"},
      {"no division", [](Structure& s) { s.box(1, 1, 1, 0, 1, 1); },
       "Number of divisions of a conductor must be at least 1"},
      {"negative division", [](Structure& s) { s.ring(2, 1, 0, 1, 1, 1, -3); },
       "Number of divisions of a conductor must be at least 1"},
      {"huge division", [](Structure& s) { s.box(1, 1, 1, 100000, 100000, 100000); },
       "Conductor 0 would be meshed into 60000000002 nodes and 60000000000 panels: more than "
       "the 10000000 nodes or 10000000 panels that a run accepts. Please check the numbers of "
       "divisions."},
      {"no conductor", [](Structure&) {}, "No conductor to mesh"},
  };
  for (auto const& c : cases) {
    Structure s;
    c.build(s);
    auto r = testutil::runInChild([&] {
      mesh::Mesh m;
      m.generateMesh(s.list, true, true, false);
    });
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.out.find(std::string("\t ") + c.text + "\n\t Exit ... \n"), std::string::npos)
        << c.name << ": " << r.out;
    // The generation report must be absent, so the input has to be rejected before the mesh is
    // announced as done.
    EXPECT_EQ(r.out.find("have been generated"), std::string::npos) << c.name;
  }
}
