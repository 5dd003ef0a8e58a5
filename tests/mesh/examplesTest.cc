// Every shipped example meshes into closed, inward-oriented conductor surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/condInfo.h"
#include "mesh/mesh.h"
#include "mesh/meshCheck.h"
#include "tests/common/meshCheck.h"
#include "tests/common/testUtil.h"

namespace {

// The caller owns the returned conductors and hands them to release(). The reader's console report
// is captured and dropped.
std::vector<surf::CondInfo*> readExample(std::string const& name) {
  std::vector<surf::CondInfo*> list;
  std::string path = testutil::sourcePath("examples/" + name);
  ::testing::internal::CaptureStdout();
  surf::readCondInfo(path.c_str(), list);
  ::testing::internal::GetCapturedStdout();
  return list;
}

// Clearing after the deletes leaves no dangling pointers in the caller's list.
void release(std::vector<surf::CondInfo*>& list) {
  for (auto* c : list) delete c;
  list.clear();
}

}  // namespace

TEST(ShippedExamples, GeneratedMeshesAreClosed) {
  for (const char* name :
       {"bar.str", "twobars.str", "grounded.str", "ring.str", "spiral.str", "thickbar.str",
        "rectspiral.str"}) {
    auto list = readExample(name);
    mesh::Mesh m;
    ::testing::internal::CaptureStdout();
    m.generateMesh(list, true, true, false);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.numCond_, static_cast<int>(list.size())) << name;
    EXPECT_TRUE(testutil::isConsistentClosedMesh(m)) << name;
    // The run's structure checks pass (a failing one would end the child).
    auto r = testutil::runInChild([&] {
      // The bar check works on the descriptions in the list, the other three on the panels of the
      // mesh.
      mesh::checkBarOverlap(list);
      mesh::checkExtent(m);
      mesh::checkConductorContact(m);
      mesh::checkCoincidentPanels(m);
    });
    EXPECT_EQ(r.exitCode, 0) << name << r.out;
    release(list);
  }
}

TEST(ShippedExamples, MeshFileIsClosed) {
  auto list = readExample("cshape.str");
  mesh::Mesh m;
  std::string path = testutil::sourcePath("examples/cshape.mesh");
  ::testing::internal::CaptureStdout();
  // The list has to be filled first: the reader ends the run if the file's conductor count or unit
  // differs from the structure's.
  m.readMeshFile(list, path.c_str());
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(testutil::isConsistentClosedMesh(m));
  auto r = testutil::runInChild([&] {
    mesh::checkExtent(m);
    mesh::checkConductorContact(m);
    mesh::checkCoincidentPanels(m);
    // What is refused can depend on the simulation type, so each one is tried. The first refusal
    // ends the child, and r.out then tells which check it was.
    for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) mesh::checkContacts(m, list, simu);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  release(list);
}

// The README's commands: write the bar's mesh, read it back, write Pelzor panels.
TEST(ShippedExamples, WriteAndReadBackTheBarMesh) {
  std::string dir = testutil::makeTempDir();
  std::string str = testutil::sourcePath("examples/bar.str");
  auto w = testutil::runOmbrix({"-i", str, "-o", "bar.mesh"}, dir);
  // Fatal, because the steps below read the file this run writes into dir.
  ASSERT_EQ(w.exitCode, 0) << w.out;
  EXPECT_NE(w.out.find("\t patran mesh file bar.mesh has been generated\n"), std::string::npos);
  std::string text = testutil::readFile(dir + "/bar.mesh");
  // rfind from position 0 can match only at the start, so this is a prefix test. The counts fit a
  // closed surface of quadrilaterals without holes: each panel has four edges, each shared by two,
  // so E = 2P and N - E + P = 2 gives N = 1024 + 2 = 1026.
  EXPECT_EQ(text.rfind("# mesh in patran format output from ombrix\nc 1\nn 1026\np 1024\nu 1e-06\n", 0),
            0u);
  auto r = testutil::runOmbrix({"-i", str, "-r", "bar.mesh", "-o", "bar.pelzor"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::string pelzor = testutil::readFile(dir + "/bar.pelzor");
  // Pelzor numbers conductors from 1, so conductor 0 of the mesh file appears as "Q 1".
  EXPECT_EQ(pelzor.rfind("0 mesh in Pelzor format output from Ombrix\nQ 1  ", 0), 0u);
  size_t lines = 0;
  for (char c : pelzor) lines += c == '\n';
  // One title line, then one line per panel: 1025 line ends.
  EXPECT_EQ(lines, 1u + 1024u);
}
