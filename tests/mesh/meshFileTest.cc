// Mesh files: the own format written and read back, the Pelzor writer, and
// every way a mesh file can be wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <unistd.h>

#include "inc/element.h"
#include "mesh/mesh.h"
#include "mesh/meshCheck.h"
#include "tests/common/meshCheck.h"
#include "tests/common/testUtil.h"
#include "tests/common/conductors.h"

using meshtest::Structure;
using meshtest::V;

namespace {

// Reads a mesh file for a structure of n conductors of other shapes; the
// report is dropped unless the output is wanted (fatal paths in a child).
std::unique_ptr<mesh::Mesh> readMesh(std::string const& path, int n, double unit = 1.0,
                                     bool quiet = true) {
  // The reader compares the conductor count and the unit in the file's head with the structure, so
  // n and unit must match the file unless a mismatch is what the test is after.
  Structure s;
  for (int i = 0; i < n; ++i) s.other(unit);
  auto m = std::make_unique<mesh::Mesh>();
  // Capturing must stay off when the read is expected to be fatal: the process would exit before
  // the captured text is fetched, and the message would be missing from the child's output.
  if (quiet) testing::internal::CaptureStdout();
  m->readMeshFile(s.list, path.c_str());
  if (quiet) testing::internal::GetCapturedStdout();
  return m;
}

// Reads in a child, for the fatal paths.
testutil::RunResult readInChild(std::string const& path, int n, double unit = 1.0) {
  // The mesh is dropped at once, since only the child's exit code and printed text matter. quiet
  // is false so that the error message reaches RunResult::out.
  return testutil::runInChild([&] { readMesh(path, n, unit, false); });
}

std::string writeTemp(std::string const& name, std::string const& text) {
  std::string path = testutil::makeTempDir("ombrix-meshfile") + "/" + name;
  testutil::writeFile(path, text);
  return path;
}

// The unit cube as the writer gives it.
const char* const kCubeFile =
    "# mesh in patran format output from ombrix\n"
    "c 1\n"
    "n 8\n"
    "p 6\n"
    "u 1\n"
    "v 0 0 0 0 0\n"
    "v 0 1 1 0 0\n"
    "v 0 2 1 0 1\n"
    "v 0 3 0 0 1\n"
    "v 0 4 0 1 0\n"
    "v 0 5 1 1 0\n"
    "v 0 6 1 1 1\n"
    "v 0 7 0 1 1\n"
    "Q 0  B 0 1 5 4 \n"
    "Q 0  B 1 2 6 5 \n"
    "Q 0  B 2 3 7 6 \n"
    "Q 0  B 3 0 4 7 \n"
    "Q 0  RC 4 5 6 7 \n"
    "Q 0  LC 3 2 1 0 \n";

// The cube file with the line that starts with `from` replaced by `to`
// (an empty `to` drops the line).
std::string cubeWith(std::string const& from, std::string const& to) {
  // The search takes the first occurrence anywhere in the text, so `from` has to be unique up to
  // its line. Panel lines carry two spaces after the conductor, as the writer puts them: "Q 0  RC"
  // is found, while "Q 0 RC" would only append `to` at the end.
  std::string text = kCubeFile;
  std::size_t at = text.find(from);
  if (at == std::string::npos) return text + to;
  // The replaced range includes the line's own newline, which is why a non-empty `to` gets one
  // back. This relies on the line ending in a newline: without one, npos + 1 wraps to 0 and the
  // whole text would be appended again.
  std::size_t end = text.find('\n', at) + 1;
  return text.substr(0, at) + to + (to.empty() ? "" : "\n") + text.substr(end);
}

std::string replaced(std::string text, std::string const& from, std::string const& to) {
  // Only the matched characters change and the rest of the line stays. `from` must occur, because
  // std::string::replace throws std::out_of_range when given npos.
  return text.replace(text.find(from), from.size(), to);
}

}  // namespace

TEST(MeshFile, WriterOutputOfTheUnitCube) {
  Structure s;
  s.box(1, 1, 1, 1, 1, 1);
  auto m = meshtest::generate(s);
  std::string path = testutil::makeTempDir("ombrix-meshfile") + "/cube.mesh";
  testing::internal::CaptureStdout();
  m->outputMesh(path.c_str(), mesh::PATRAN_FORMAT);
  std::string out = testing::internal::GetCapturedStdout();
  // The comparison is byte for byte, so spacing, node order and corner order are all fixed here.
  // Changing the writer means changing kCubeFile too, and with it the cases built by cubeWith().
  EXPECT_EQ(testutil::readFile(path), kCubeFile);
  EXPECT_EQ(out, "\n\t patran mesh file " + path + " has been generated\n");
}

TEST(MeshFile, WriteThenReadGivesTheSameMesh) {
  Structure s;
  // All four conductors use the unit 1e-6, because a mesh file has a single unit line in its head.
  s.box(2.0, 1.0, 10.0, 3, 2, 8, 1e-6);
  s.ring(3.0, 2.0, 0.25, 0.5, 2, 1, 12, 1e-6, V(0, 0, 5));
  // The centre's x has nine significant digits. A writer that left the stream at its default of
  // six would shift these nodes, and the mesh read back would differ.
  s.spiral(1.0, 1.5, 2.0, 1.5, 0.3, 2, 1, 30, 1e-6, V(0.123456789, 0, -5));
  s.bar(V(5, 0, 0), V(6, 0, 0), V(5, 0, 1), V(5, 6, 0), 2, 2, 6, 1e-6, surf::GROUNDED_COND);
  // The last argument turns off quadrilaterals only, so the file can hold T lines as well as Q
  // lines.
  auto m = meshtest::generate(s, true, false);
  std::string path = testutil::makeTempDir("ombrix-meshfile") + "/mixed.mesh";
  testing::internal::CaptureStdout();
  m->outputMesh(path.c_str(), mesh::PATRAN_FORMAT);
  testing::internal::GetCapturedStdout();

  // The four conductors of other shapes stand in for the box, ring, spiral and bar: the reader
  // matches the count and the unit, while the geometry comes from the file.
  auto r = readMesh(path, 4, 1e-6);
  EXPECT_TRUE(testutil::isConsistentClosedMesh(*r));
  EXPECT_TRUE(testutil::readsBackUnchanged(*m, s.list));
}

TEST(MeshFile, ReaderAcceptsTheFormatsFreedoms) {
  // Head in the order u, p, n, c with long first words, comments of both
  // kinds, blank and indented lines, CR-LF ends, lower-case letters and type
  // words, body lines in any order, and a comment longer than 300 characters
  // whose tail looks like a body line.
  std::string longComment = "# " + std::string(300, 'x') + "v 0 9 5 5 5";
  // Conductor 1 comes before conductor 0, its nodes run from 3 down to 0, and each panel stands
  // before its nodes, so nothing may depend on line order. If the long comment were cut and its
  // tail taken as a line, it would define node 9 of a file that announces only 7.
  std::string text =
      "* a mesh of two conductors\r\n"
      "units 1e-06   # micrometres\r\n"
      "Panels 3\n"
      "\n"
      "   Nodes 7\n"
      "Cond 2\n" +
      longComment +
      "\n"
      "q 1 lc 0 1 2 3\n"
      "V 1 3 0 1 0\n"
      "v 1 2 1 1 0\n"
      "v 1 1 1 0 0\n"
      "v 1 0 0 0 0\n"
      "T 0 b 2 1 0\n"
      "t 0 c 0 1 2   * trailing comment\n"
      "v 0 0 0 0 7\n"
      "v 0 1 1 0 7\n"
      "v 0 2 0 1 7\n";
  auto m = readMesh(writeTemp("free.mesh", text), 2, 1e-6);
  EXPECT_EQ(m->numCond_, 2);
  EXPECT_EQ(m->unit_, 1e-6);
  EXPECT_EQ(m->totalNumNode_, 7);
  EXPECT_EQ(m->totalNumPanel_, 3);
  EXPECT_EQ(m->numNode(0), 3);
  EXPECT_EQ(m->numNode(1), 4);
  // Nodes are placed by the index written on their line and not by their position in the file:
  // this one is index 2 but comes second among conductor 1's node lines.
  EXPECT_EQ(m->node(1, 2), V(1, 1, 0));
  EXPECT_EQ(m->node(0, 1), V(1, 0, 7));
  // Panels have no index in the file, so they are numbered per conductor in order of appearance:
  // "T 0 b" is panel 0 and "t 0 c" is panel 1.
  EXPECT_EQ(m->panelType(0, 0), mesh::BUFFER);
  EXPECT_EQ(m->panelType(0, 1), mesh::CONTACT);
  EXPECT_EQ(m->panelShape(0, 1), mesh::TRIANGLE);
  EXPECT_EQ(m->panelType(1, 0), mesh::LEFT_CONTACT);
  EXPECT_EQ(m->panelShape(1, 0), mesh::QUADRILATERAL);
  // "b" is a buffer and counts as non-contact.
  EXPECT_EQ(m->meshCondList_[0]->numNonContactPanel_, 1);
  EXPECT_EQ(m->totalNumNonContactPanel_, 1);
  EXPECT_EQ(m->meshCondList_[1]->numNodeFromMeshFile_, 4);
  // Global node 3 is node 0 of conductor 1.
  EXPECT_EQ(m->vertexList_[3].position, V(0, 0, 0));
  // The type comes from the panels that use the node. This one is a corner of the "lc"
  // quadrilateral alone, so it is a left contact node.
  EXPECT_EQ(m->vertexList_[3].type, mesh::LEFT_CONTACT);

  // The last line needs no end of line.
  std::string cube = kCubeFile;
  // Dropping the final newline leaves the last LC panel line unterminated. Were that line lost,
  // the file would have five panels against the six announced and the read would fail.
  cube.pop_back();
  auto c = readMesh(writeTemp("cube.mesh", cube), 1);
  EXPECT_EQ(c->totalNumPanel_, 6);
  EXPECT_EQ(c->panelType(0, 5), mesh::LEFT_CONTACT);
}

TEST(MeshFile, AccessorsAndTheLastContactPanelWins) {
  // Two triangles and three quadrilaterals over five nodes in one plane; node
  // 0 is used by LC then RC, node 1 by LC, RC and C, node 4 by NC, B and C
  // panels.
  std::string text =
      "c 1\nn 5\np 5\nu 1\n"
      "v 0 0 -1 -0.5 0\nv 0 1 0 0 0\nv 0 2 1 0 0\nv 0 3 1 1 0\nv 0 4 0 1 0\n"
      "T 0 LC 0 1 2\n"
      "T 0 RC 1 0 3\n"
      "Q 0 NC 0 1 4 2\n"
      "Q 0 B 1 2 3 4\n"
      "Q 0 C 2 3 4 1\n";
  auto m = readMesh(writeTemp("types.mesh", text), 1);
  int const types[] = {mesh::LEFT_CONTACT, mesh::RIGHT_CONTACT, mesh::NON_CONTACT, mesh::BUFFER,
                       mesh::CONTACT};
  for (int j = 0; j < 5; ++j) {
    int t = types[j];
    EXPECT_EQ(m->panelType(0, j), t);
    EXPECT_EQ(m->isContact(0, j), t >= 1 && t <= 3) << j;
    EXPECT_EQ(m->isNonContact(0, j), t == 0 || t == 4) << j;
    EXPECT_EQ(m->isBuffer(0, j), t == 4) << j;
    EXPECT_EQ(m->isNonBuffer(0, j), t == 0) << j;
    EXPECT_EQ(m->numVertex(0, j), j < 2 ? 3 : 4);
  }
  EXPECT_EQ(m->vertexList_[0].type, mesh::RIGHT_CONTACT);
  EXPECT_EQ(m->vertexList_[1].type, mesh::CONTACT);
  EXPECT_EQ(m->vertexList_[2].type, mesh::CONTACT);
  EXPECT_EQ(m->vertexList_[4].type, mesh::CONTACT);
  EXPECT_EQ(m->vertexList_[3].type, mesh::CONTACT);
  EXPECT_EQ(m->vertexList_[2].panelIndex, (std::vector<unsigned long>{0, 2, 3, 4}));
  EXPECT_EQ(m->totalNumNonContactPanel_, 2);
}

// The vertex list keeps a panel once per listing of the node (a mesh file
// cannot repeat a corner, so the panel is built directly).
TEST(MeshFile, VertexListCountsEveryListing) {
  // The counts are normally filled in by the reader or the mesher. Here they are set by hand and
  // must agree with the lists, three nodes and one panel, before setupVertexList() runs.
  mesh::Mesh m;
  auto* c = new mesh::MeshOtherShape();
  c->nodeList = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0)};
  mesh::Panel p;
  p.nodeIndex = {0, 1, 2, 1};
  p.type = mesh::LEFT_CONTACT;
  c->panelList_ = {p};
  c->numNode_ = 3;
  c->numPanel_ = 1;
  m.meshCondList_.push_back(c);
  m.numCond_ = 1;
  m.totalNumNode_ = 3;
  m.totalNumPanel_ = 1;
  m.setupVertexList();
  // Node 1 is corner 1 and corner 3 of panel 0, hence index 0 twice. Code that walks panelIndex
  // must expect repeats and not treat its length as a number of distinct panels.
  EXPECT_EQ(m.vertexList_[1].panelIndex, (std::vector<unsigned long>{0, 0}));
  EXPECT_EQ(m.vertexList_[1].type, mesh::LEFT_CONTACT);
}

TEST(MeshFile, PelzorWriterGivesMetres) {
  std::string text =
      "c 2\nn 7\np 3\nu 1e-06\n"
      "v 0 0 0 0 0\nv 0 1 2 0 0\nv 0 2 0 3 0\n"
      "v 1 0 0 0 1\nv 1 1 1 0 1\nv 1 2 1 1 1\nv 1 3 0 1 1\n"
      "T 0 NC 0 1 2\n"
      "Q 1 LC 0 1 2 3\n"
      "T 1 RC 0 2 3\n";
  auto m = readMesh(writeTemp("two.mesh", text), 2, 1e-6);
  std::string path = testutil::makeTempDir("ombrix-meshfile") + "/two.pelzor";
  testing::internal::CaptureStdout();
  m->outputMesh(path.c_str(), mesh::PELZOR_FORMAT);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\n\tmesh file in Pelzor format " + path + " has been generated\n");
  // Each corner is written as coordinates times the unit, so x = 2 becomes 2e-06. Conductor
  // numbers start at 1 here and at 0 in the mesh file, and the contact types are not written.
  EXPECT_EQ(testutil::readFile(path),
            "0 mesh in Pelzor format output from Ombrix\n"
            "T 1  0 0 0  2e-06 0 0  0 3e-06 0  \n"
            "Q 2  0 0 1e-06  1e-06 0 1e-06  1e-06 1e-06 1e-06  0 1e-06 1e-06  \n"
            "T 2  0 0 1e-06  1e-06 1e-06 1e-06  0 1e-06 1e-06  \n");

  // The engine's panel reader takes the file: shapes, conductor numbers, areas.
  std::vector<rezu::element> panels;
  std::string title;
  unsigned long maxIndex = 0;
  rezu::readElementFile(path.c_str(), panels, title, maxIndex);
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(maxIndex, 2u);
  EXPECT_EQ(panels[0].boundaryIndex(), 1u);
  EXPECT_EQ(panels[1].boundaryIndex(), 2u);
  EXPECT_EQ(panels[1].numVertex(), 4u);
  // The triangle has legs of 2e-6 and 3e-6, so its area is 3e-12. The tolerance has to be far
  // below that, or a wrong area would pass too.
  EXPECT_NEAR(panels[0].area(), 3e-12, 1e-24);
  EXPECT_NEAR(panels[1].area(), 1e-12, 1e-24);
}

TEST(MeshFile, UnitNeedingMoreThanSixDigitsDoesNotReadBack) {
  Structure s;
  // The head prints the unit with six significant digits, so 1.2345678e-06 becomes 1.23457e-06.
  // That is off by about two parts in a million, which the reader's comparison with the structure
  // already refuses.
  s.box(1, 1, 1, 1, 1, 1, 1.2345678e-6);
  auto m = meshtest::generate(s);
  std::string path = testutil::makeTempDir("ombrix-meshfile") + "/unit.mesh";
  testing::internal::CaptureStdout();
  m->outputMesh(path.c_str(), mesh::PATRAN_FORMAT);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(testutil::readFile(path).find("\nu 1.23457e-06\n"), std::string::npos);
  auto r = readInChild(path, 1, 1.2345678e-6);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\t Error in mesh::readMeshHead()\n"
                       "\t unit in mesh file and structure file is inconsistent\n"),
            std::string::npos)
      << r.out;
}

const char* const kBowTie =
    "Panel 4 of conductor 0 in the mesh file is no panel: its corners are listed in crossing "
    "order (a bow-tie: the edges from the first to the second and from the third to the "
    "fourth corner, or the other two, cross); list them in order around the panel";

TEST(MeshFile, BadFilesAreFatal) {
  const std::string kBodyPanels =
      "Number of panels in the mesh file head is inconsistent with that in the mesh file body";
  struct Case {
    const char* name;
    std::string text;
    int numCond;
    const char* where;
    std::string what;
  } cases[] = {
      // Head.
      {"unknown head letter", cubeWith("n 8", "x 8"), 1, "mesh::readMeshHead()",
       "Illegal token in the head of mesh file"},
      {"head value missing", cubeWith("c 1", "c"), 1, "mesh::readMeshHead()",
       "Illegal token in the head of mesh file"},
      {"head value not a number", cubeWith("p 6", "p six"), 1, "mesh::readMeshHead()",
       "Illegal token in the head of mesh file"},
      {"head value with junk", cubeWith("p 6", "p 6x"), 1, "mesh::readMeshHead()",
       "Illegal token in the head of mesh file"},
      {"unit not a number", cubeWith("u 1", "u one"), 1, "mesh::readMeshHead()",
       "Illegal token in the head of mesh file"},
      {"negative count", cubeWith("n 8", "n -8"), 1, "mesh::readMeshHead()",
       "Negative count in the head of mesh file"},
      {"count beyond int", cubeWith("n 8", "n 99999999999"), 1, "mesh::readMeshHead()",
       "Illegal token in the head of mesh file"},
      {"file ends in the head", "c 1\nn 8\n# nothing more\n", 1, "mesh::readMeshHead()",
       "The mesh file ends inside its head"},
      {"empty file", "", 1, "mesh::readMeshHead()", "The mesh file ends inside its head"},
      {"conductor count", kCubeFile, 2, "mesh::readMeshHead()",
       "number of conductors in mesh file and structure file is inconsistent"},
      {"unit", cubeWith("u 1", "u 1e-6"), 1, "mesh::readMeshHead()",
       "unit in mesh file and structure file is inconsistent"},
      // Body lines.
      {"unknown body letter", cubeWith("v 0 7", "x 0 7 0 1 1"), 1, "mesh::readMeshFile()",
       "Illegal token in the mesh file"},
      {"node coordinate not a number", cubeWith("v 0 7", "v 0 7 0 one 1"), 1,
       "mesh::readMeshFile()", "Illegal token in the mesh file"},
      {"node coordinate not finite", cubeWith("v 0 7", "v 0 7 0 nan 1"), 1,
       "mesh::readMeshFile()", "Illegal token in the mesh file"},
      {"node line too short", cubeWith("v 0 7", "v 0 7 0 1"), 1, "mesh::readMeshFile()",
       "Illegal token in the mesh file"},
      {"node conductor", cubeWith("v 0 7", "v 1 7 0 1 1"), 1, "mesh::readMeshFile()",
       "Conductor index out of range in the mesh file"},
      {"node conductor negative", cubeWith("v 0 7", "v -1 7 0 1 1"), 1, "mesh::readMeshFile()",
       "Conductor index out of range in the mesh file"},
      {"negative node index", cubeWith("v 0 7", "v 0 -7 0 1 1"), 1, "mesh::readMeshFile()",
       "Node index out of range in the mesh file"},
      {"huge node index", cubeWith("v 0 7", "v 0 2000000000 0 1 1"), 1, "mesh::readMeshFile()",
       "Node index out of range in the mesh file"},
      {"node index beyond the head", cubeWith("v 0 7", "v 0 8 0 1 1"), 1,
       "mesh::readMeshFile()", "Node index out of range in the mesh file"},
      {"duplicate node", cubeWith("v 0 7", "v 0 6 0 1 1"), 1, "mesh::readMeshFile()",
       "Duplicate node index in the mesh file: conductor 0, node 6"},
      // Indices 0-6 and 8: node 7 is missing.
      {"missing node", replaced(cubeWith("n 8", "n 9"), "v 0 7 ", "v 0 8 "), 1,
       "mesh::readMeshFile()", "Missing node index in the mesh file: conductor 0, node 7"},
      {"panel type", cubeWith("Q 0  RC", "Q 0 nC 4 5 6 7"), 1, "mesh::readQuadPanel()",
       "Illegal panel type in mesh file"},
      {"triangle panel type", cubeWith("Q 0  RC", "T 0 X 4 5 6"), 1, "mesh::readQuadPanel()",
       "Illegal panel type in mesh file"},
      {"panel conductor", cubeWith("Q 0  RC", "Q 3 RC 4 5 6 7"), 1, "mesh::readQuadPanel()",
       "Conductor index out of range in the mesh file"},
      {"panel corner not a number", cubeWith("Q 0  RC", "Q 0 RC 4 5 six 7"), 1,
       "mesh::readQuadPanel()", "Illegal token in the mesh file"},
      {"quadrilateral with three corners", cubeWith("Q 0  RC", "Q 0 RC 4 5 6"), 1,
       "mesh::readQuadPanel()", "Illegal token in the mesh file"},
      {"negative corner", cubeWith("Q 0  RC", "Q 0 RC 4 5 -6 7"), 1, "mesh::readQuadPanel()",
       "Panel corner index out of range in the mesh file"},
      {"corner beyond the nodes", cubeWith("Q 0  RC", "Q 0 RC 4 5 6 8"), 1,
       "mesh::readMeshFile()",
       "Panel corner index out of range in the mesh file: conductor 0, panel 4"},
      {"repeated corner", cubeWith("Q 0  RC", "Q 0 RC 4 5 5 7"), 1, "mesh::readMeshFile()",
       "A panel names one node twice in the mesh file: conductor 0, panel 4"},
      {"conductor without panels", replaced(kCubeFile, "c 1", "c 2"), 2, "mesh::readMeshFile()",
       "Conductor 1 has no panels in the mesh file"},
      // Corners that outline no panel: the engine ended such a run with "Panel
      // area is zero!", or, for a bow-tie of unequal lobes, SuperLU could not
      // factor the matrix.
      {"bow-tie", cubeWith("Q 0  RC", "Q 0 RC 4 5 7 6"), 1, "mesh::readMeshFile()", kBowTie},
      {"bow-tie of unequal lobes",
       replaced(replaced(cubeWith("v 0 7", "v 0 7 0 1 1\nv 0 8 2 1 1"), "n 8", "n 9"),
                "Q 0  RC 4 5 6 7", "Q 0 RC 4 5 7 8"),
       1,
       "mesh::readMeshFile()", kBowTie},
      {"triangle on a line",
       replaced(replaced(cubeWith("v 0 7", "v 0 7 0 1 1\nv 0 8 0.5 0 0"), "n 8", "n 9"), "p 6",
                "p 7") +
           "T 0 NC 0 8 1\n",
       1, "mesh::readMeshFile()",
       "Panel 6 of conductor 0 in the mesh file is no panel: it has no area: its corners lie on "
       "one line"},
      // The panel integrals refused a warped panel only after the set-up, with
      // "vertices are not on the same plane".
      {"warped quadrilateral", cubeWith("v 0 6", "v 0 6 1 1 1.01"), 1, "mesh::readMeshFile()",
       "Panel 2 of conductor 0 in the mesh file is no panel: its corners are not on one plane "
       "(a corner lies 0.00235696 of its diagonal off the panel's plane, above 1e-08); move "
       "them onto one plane"},
      // Counts.
      {"fewer panels than the head", cubeWith("Q 0  RC", ""), 1, "mesh::readMeshFile()",
       kBodyPanels},
      {"more panels than the head", std::string(kCubeFile) + "Q 0 NC 0 1 2 3\n", 1,
       "mesh::readMeshFile()", kBodyPanels},
      {"huge head counts", cubeWith("n 8", "n 2000000000"), 1, "mesh::readMeshHead()",
       "The mesh file head announces 2000000000 nodes and 6 panels: more than the 10000000 "
       "nodes or 10000000 panels that a run accepts"},
      {"line too long", std::string(kCubeFile) + "#" + std::string(2 << 20, ' ') + "\n", 1,
       "mesh::readNextLine()", "A line of the mesh file is too long"},
  };
  for (auto const& c : cases) {
    std::string path = writeTemp("bad.mesh", c.text);
    auto r = readInChild(path, c.numCond);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    std::string expected =
        std::string("\n\t Error in ") + c.where + "\n\t " + c.what + "\n\t Exit ... \n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << c.name << ":\n" << r.out;
  }
}

// The item parsers behind the head and node lines, on the current line:
// each says whether its items are there and valid, and leaves its outputs
// untouched when they are not.
TEST(MeshFile, ItemParsersRejectWhatIsNotTheirItem) {
  // Every line goes through all three parsers, which ignore the leading letter. readInt() and
  // readDouble() look only at the first item after it, so "v 0 1 2 3 x" still gives them a valid 0
  // while readNode() refuses it. Twenty nines overflow an int but are a finite double.
  struct Case {
    const char* line;
    bool isInt, isDouble, isNode;
  } cases[] = {
      {"n 42", true, true, false},
      {"u 1.5e-6", false, true, false},
      {"v 1 3 0.5 -2 1e3", true, true, true},
      {"n", false, false, false},
      {"n x", false, false, false},
      {"n 4x", false, false, false},
      {"n 99999999999999999999", false, true, false},
      {"u nan", false, false, false},
      {"u inf", false, false, false},
      {"v 0 1 2 3", true, true, false},
      {"v 0 1 2 3 x", true, true, false},
      {"v 0 1.5 2 3 4", true, true, false},
      {"v 0 1 2 3 inf", true, true, false},
      {"v 0 99999999999 2 3 4", true, true, false},
  };
  mesh::Mesh m;
  for (auto const& c : cases) {
    std::string line = c.line;
    // nextLine_ points straight into the local string, so the string has to stay alive and
    // unchanged while the parsers run.
    m.nextLine_ = &line[0];
    // No test line contains -7, so a changed value shows that a parser wrote to its output.
    int i = -7, cond = -7, node = -7;
    double d = -7.0;
    rezu::vector3D<double> p(-7, -7, -7);
    EXPECT_EQ(m.readInt(&i), c.isInt) << c.line;
    EXPECT_EQ(m.readDouble(&d), c.isDouble) << c.line;
    EXPECT_EQ(m.readNode(&cond, &node, p), c.isNode) << c.line;
    if (!c.isInt) {
      EXPECT_EQ(i, -7) << c.line;
    }
    if (!c.isDouble) {
      EXPECT_EQ(d, -7.0) << c.line;
    }
    // In "v 0 1 2 3 x" only the last item is bad. The outputs must still be untouched, so
    // readNode() may store nothing until all five items have been parsed.
    if (!c.isNode) {
      EXPECT_EQ(cond, -7) << c.line;
      EXPECT_EQ(node, -7) << c.line;
      EXPECT_EQ(p.x, -7.0) << c.line;
    }
  }
  // The strings of the loop are gone by now, and the reset keeps the mesh from holding a pointer
  // to freed memory.
  m.nextLine_ = nullptr;

  std::string node = "V 1 3 0.5 -2 1e3";
  m.nextLine_ = &node[0];
  int cond = 0, index = 0;
  rezu::vector3D<double> p;
  ASSERT_TRUE(m.readNode(&cond, &index, p));
  EXPECT_EQ(cond, 1);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(p.x, 0.5);
  EXPECT_EQ(p.y, -2.0);
  EXPECT_EQ(p.z, 1e3);
  m.nextLine_ = nullptr;
}

namespace {

// The mesh file of an axis-aligned bar 3 x 2 x 20 meshed nx x 1 x ny, with
// panel j replaced by the two triangles of its diagonal from corner k.
std::string barWithSplitPanel(int nx, int ny, std::size_t j, std::size_t k) {
  Structure s;
  s.box(3, 2, 20, nx, 1, ny);
  auto m = meshtest::generate(s);
  auto& panels = m->meshCondList_[0]->panelList_;
  std::vector<int> c = panels[j].nodeIndex;
  mesh::Panel first = panels[j], second = panels[j];
  first.shape = second.shape = mesh::TRIANGLE;
  first.nodeIndex = {c[k], c[(k + 1) % 4], c[(k + 2) % 4]};
  second.nodeIndex = {c[k], c[(k + 2) % 4], c[(k + 3) % 4]};
  panels[j] = first;
  panels.insert(panels.begin() + static_cast<std::ptrdiff_t>(j) + 1, second);
  m->countTotalNumPanelAndNode();
  std::string path = testutil::makeTempDir("ombrix-meshfile") + "/bar.mesh";
  testing::internal::CaptureStdout();
  m->outputMesh(path.c_str(), mesh::PATRAN_FORMAT);
  testing::internal::GetCapturedStdout();
  return path;
}

}  // namespace

// The terminal currents of high frequencies took the field of every buffer
// panel with a corner on a contact and of the panel behind it, and ended
// the run after the solve when one was a triangle ("Sorry, can not handle
// non-quadrilateral panel!"). Such a mesh is refused when it is read, as far
// as the terminal currents pair the panels: they give the estimate up at
// the first terminal panel without a panel behind it, and a panel from
// contact to contact stands behind itself where both terminals carry one
// current.
TEST(MeshFile, TerminalPanelsAndThoseBehindThemAreQuadrilaterals) {
  const std::string rule = ": the terminal currents need every buffer panel with a corner on a "
                           "contact (a terminal panel), and the panel behind it, to be a "
                           "quadrilateral";
  const std::vector<surf::SimulationType> every = {surf::MQS, surf::EMQS, surf::FULL_WAVE};
  struct Case {
    const char* name;
    std::string path;
    std::vector<surf::SimulationType> refusedIn;
    std::string message;
  } cases[] = {
      // Panel 0 runs from contact nodes 0 and 1 to nodes 6 and 7 behind them.
      {"terminal panel split", barWithSplitPanel(2, 6, 0, 1), every,
       "The terminal panel 0 of the left contact of conductor 0 is a triangle" + rule},
      {"panel behind split", barWithSplitPanel(2, 6, 6, 0), every,
       "Panel 6 of conductor 0, behind the terminal panel 0 of the left contact of conductor 0, "
       "is a triangle" + rule},
      // One step along: panel 0 runs from contact to contact, and its
      // neighbour is split between the middle nodes of the edges. Every node
      // lies on a contact: no charging current, one current for both
      // terminals, in every simulation type.
      {"after a panel from contact to contact", barWithSplitPanel(3, 1, 1, 0), every,
       "The terminal panel 1 of the left and right contacts of conductor 0 is a triangle" + rule},
      {"split panel away from the contacts", barWithSplitPanel(2, 6, 12, 0), {}, ""},
  };
  for (auto const& c : cases)
    for (auto simu : every) {
      std::string name = std::string(c.name) + ", simulation type " + std::to_string(simu);
      auto r = testutil::runInChild([&] {
        auto m = readMesh(c.path, 1);
        Structure s;
        s.other();
        mesh::checkContacts(*m, s.list, simu);
      });
      bool refused = std::find(c.refusedIn.begin(), c.refusedIn.end(), simu) != c.refusedIn.end();
      EXPECT_EQ(r.exitCode, refused ? 1 : 0) << name << "\n" << r.out;
      if (refused) {
        EXPECT_NE(r.out.find("\t Error in mesh::checkContacts\n\t " + c.message + "\n"),
                  std::string::npos)
            << name << "\n" << r.out;
      }
    }

  // What the read accepts, the run computes at a frequency of the
  // high-frequency estimate (contacts 2 um thick, skin depth 0.66 um).
  std::string dir = testutil::makeTempDir("ombrix-meshfile");
  testutil::writeFile(dir + "/s.str", "{File\n1e-6\n1\n{c\n5\n5.8e7\n}c\n}File\n");
  std::string text = testutil::readFile(barWithSplitPanel(2, 6, 12, 0));
  testutil::writeFile(dir + "/m.mesh", text.replace(text.find("u 1"), 3, "u 1e-06"));
  auto run = testutil::runOmbrix({"-i", "s.str", "-r", "m.mesh", "-s", "1", "-d", "0", "-b",
                                  "1e10", "-e", "1e10"},
                                 dir);
  EXPECT_NE(run.exitCode, 1) << run.out;
  EXPECT_EQ(run.out.find("non-quadrilateral"), std::string::npos) << run.out;
}

TEST(MeshFile, NodeCountMismatchPrintsBothCounts) {
  // 100 nodes announced, 96 in the body (24 cross-sections of 4 nodes).
  Structure s;
  s.box(1, 1, 1, 1, 1, 23);
  auto m = meshtest::generate(s);
  // Stops here if the mesher's count ever changes. Otherwise the search for "n 96" below would
  // find nothing and replace() would throw.
  ASSERT_EQ(m->totalNumNode_, 96);
  std::string path = testutil::makeTempDir("ombrix-meshfile") + "/bar.mesh";
  testing::internal::CaptureStdout();
  m->outputMesh(path.c_str(), mesh::PATRAN_FORMAT);
  testing::internal::GetCapturedStdout();
  std::string text = testutil::readFile(path);
  // The newlines on both sides tie the match to the whole head line, and 6 is the length of that
  // pattern. The nodes are numbered without a gap, so the count check is reached and not the
  // missing-node one.
  text.replace(text.find("\nn 96\n"), 6, "\nn 100\n");
  testutil::writeFile(path, text);
  auto r = readInChild(path, 1);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\ntotalNumNode :=96\ntotalNumNodeFromMeshFile :=100\n\n\t Error in "
                       "mesh::readMeshFile()\n\t Number of nodes in the mesh file head is "
                       "inconsistent with that in the mesh file body\n"),
            std::string::npos)
      << r.out;
}

TEST(MeshFile, OpenAndWriteFailuresAreFatal) {
  auto r = readInChild("/nonexistent-dir/none.mesh", 1);
  EXPECT_EQ(r.exitCode, 1);
  // This message spells the class as "Mesh::", unlike the "mesh::" of the reader's other errors,
  // and the comparison is case-sensitive.
  EXPECT_NE(r.out.find("\t Error in Mesh::readMeshFile()\n"
                       "\t Can not open the mesh file! Please double check its name.\n"),
            std::string::npos)
      << r.out;

  // A directory opens but cannot be read.
  auto d = readInChild(testutil::makeTempDir("ombrix-meshfile"), 1);
  EXPECT_EQ(d.exitCode, 1);
  EXPECT_NE(d.out.find("\t Error in mesh::readNextLine()\n\t Can not read the mesh file\n"),
            std::string::npos)
      << d.out;

  Structure s;
  s.box(1, 1, 1, 1, 1, 1);
  auto m = meshtest::generate(s);
  std::vector<std::string> paths = {"/nonexistent-dir/out.mesh"};
  // On Linux /dev/full opens normally but refuses written data with "no space left", so it
  // exercises failures that appear only when output is flushed. The access() test skips it on
  // systems that lack it.
  if (access("/dev/full", W_OK) == 0) paths.push_back("/dev/full");
  for (auto const& path : paths)
    for (auto format : {mesh::PATRAN_FORMAT, mesh::PELZOR_FORMAT}) {
      auto w = testutil::runInChild([&] { m->outputMesh(path.c_str(), format); });
      EXPECT_EQ(w.exitCode, 1) << path;
      EXPECT_NE(w.out.find("\t Can not write the mesh file " + path + "! Please check its path.\n"
                           "\t Exit ... \n"),
                std::string::npos)
          << w.out;
      // The success line may be printed only after the stream's state has been checked. A writer
      // that announced the file first would still exit with 1 but fail here.
      EXPECT_EQ(w.out.find("has been generated"), std::string::npos) << path;
    }
}

TEST(MeshFile, ShippedExampleIsClosedAndOrientedLikeGeneratedMeshes) {
  auto m = readMesh(testutil::sourcePath("examples/cshape.mesh"), 1, 1e-6);
  EXPECT_TRUE(testutil::isConsistentClosedMesh(*m));
  // Eleven cells of 10 x 10 x 5.
  EXPECT_TRUE(testutil::isClosedInwardSurface(testutil::checkSurface(*m, 0), 5500.0, 1e-12));
  // Indexed directly by panel type, whose values run from 0 to 4.
  int count[5] = {0, 0, 0, 0, 0};
  for (int j = 0; j < m->numPanel(0); ++j) {
    ++count[m->panelType(0, j)];
    EXPECT_EQ(m->panelShape(0, j), mesh::QUADRILATERAL);
  }
  EXPECT_EQ(count[mesh::LEFT_CONTACT], 1);
  EXPECT_EQ(count[mesh::RIGHT_CONTACT], 1);
  EXPECT_EQ(count[mesh::BUFFER], 16);
  // Both contacts lie at the feet of the arms, y = 0, on opposite arms.
  for (int j = 0; j < m->numPanel(0); ++j) {
    if (!m->isContact(0, j)) continue;
    for (int k = 0; k < 4; ++k) {
      // Corner k of the panel is first turned into a node index within the conductor, which is
      // what node() expects. Four corners are assumed, as the loop above expects of each panel's
      // shape.
      V p = m->node(0, m->globalNodeIndexOnOneCond(0, j, k));
      // Exact comparison is fine, because the coordinate is read from the file and not computed.
      EXPECT_EQ(p.y, 0.0);
      // The arms are separated by the gap between x = 10 and x = 20, so these bounds put the left
      // contact on the low-x arm and the right one on the other. Swapped LC and RC labels would
      // fail.
      if (m->panelType(0, j) == mesh::LEFT_CONTACT)
        EXPECT_LE(p.x, 10.0);
      else
        EXPECT_GE(p.x, 20.0);
    }
  }
}
