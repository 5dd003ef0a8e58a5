// Unknown count and memory estimate from the mesh's counts alone, and the
// refusal of a run that the machine's memory cannot hold, before the
// formulation is built.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/sizeLimit.h"
#include "extraction/formulation.h"
#include "extraction/preconditioner.h"
#include "extraction/problemSize.h"
#include "mesh/meshSize.h"
#include "tests/common/conductors.h"
#include "tests/common/testUtil.h"

namespace {

const char kPhysical[] = "physical memory of this machine";
using V = rezu::vector3D<double>;

std::string barStructure(int nWidth, int nThickness, int nLength) {
  auto point = [](int x, int y, int z) {
    return "{p\n" + std::to_string(x) + "\n" + std::to_string(y) + "\n" + std::to_string(z) +
           "\n}p\n";
  };
  return "{File\n1e-6\n1\n{bar\n1\n" + point(0, 0, 0) + point(10, 0, 0) + point(0, 0, 2) +
         point(0, 1000, 0) + std::to_string(nWidth) + "\n" + std::to_string(nThickness) + "\n" +
         std::to_string(nLength) + "\n5.8e7\n}bar\n}File\n";
}

}  // namespace

// The count from the mesh's totals is the formulation's own.
TEST(ProblemSize, UnknownsEqualTheFormulations) {
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE}) {
    meshtest::Structure s;
    s.box(10, 2, 100, 2, 1, 6);
    s.ring(20, 15, 0.5, 2, 2, 1, 8);
    auto m = meshtest::generate(s, true, true, false);
    ::testing::internal::CaptureStdout();
    surf::Formulation f(*m, s.list, simu, surf::OLD, surf::DIRECT,
                        surf::makeSurfConst(s.list[0]->unit), true);
    ::testing::internal::GetCapturedStdout();
    mesh::MeshSize total;
    for (auto const& c : mesh::conductorSizes(*m)) total += c;
    EXPECT_EQ(surf::countUnknowns(total.numPanel, total.numNode, simu), f.totalNumUnknown())
        << simu;
  }
}

TEST(ProblemSize, MemoryEstimate) {
  // 24·1000·6003 + 2·(144·1000·900 + 24·900) + 2·(88·900 + 72·100) + 480·900 + 112·100
  EXPECT_EQ(surf::systemMatBytes(1000, 900, surf::MQS), 403931200u);
  EXPECT_EQ(surf::systemMatBytes(1000, 900, surf::EMQS), 403931200u + 24u * (1000u + 1000000u));
  // Absurd counts saturate rather than wrap to a small estimate.
  EXPECT_EQ(surf::systemMatBytes(std::uint64_t(1) << 40, 0, surf::MQS), surf::kCountOverflow);

  surf::MemoryParts direct;
  direct.base = 300ull << 20;
  direct.held = direct.peakSoFar = 100ull << 20;  // the factors dwarf them
  surf::MemoryEstimate d = surf::estimateMemory(surf::DIRECT, surf::MQS, 1000, direct);
  EXPECT_EQ(d.baseMB, 300u);
  EXPECT_EQ(d.totalMB, 3000u);
  EXPECT_EQ(d.addressSpaceMB, 3000u);

  struct { std::uint64_t n; int restart; } restarts[] = {
      {100, 10}, {101, 20}, {1000000, 50}, {1000001, 50}, {2000000, 100}};
  for (auto const& r : restarts) EXPECT_EQ(surf::gmresRestart(r.n), r.restart) << r.n;
}

// The iterative solvers' estimate adds up its parts, with an eighth on top
// for the allocator: GMRES work space of restart + 4 vectors, the
// preconditioner, whose address space holds the sparse LU library's
// reservation of some thousand bytes an entry, and what the process held
// before the formulation and the libraries' code, unless its peak so far is
// more.
TEST(ProblemSize, IterativeMemoryEstimate) {
  std::uint64_t const N = 1048576, E = 4 * N;  // restart 52
  surf::MemoryParts parts;
  parts.base = 5ull << 20;
  parts.formulation = 7ull << 20;
  parts.held = 3ull << 20;
  parts.peakSoFar = parts.held;
  parts.preconditionerEntries = E;
  surf::MemoryEstimate e = surf::estimateMemory(surf::ITERATIVE, surf::MQS, N, parts);
  EXPECT_EQ(e.restart, 52);
  EXPECT_EQ(e.hessenbergMB, 16u * 56u);
  EXPECT_EQ(e.heldMB, 3u);
  EXPECT_EQ(e.formulationMB, 7u);
  EXPECT_EQ(e.luNonZerosPerRow, 20);  // log2 N
  std::uint64_t const pc = surf::preconditionerBytes(N, E, 20);
  EXPECT_EQ(e.preconditionerMB, pc >> 20);
  std::uint64_t const parts0 = ((5ull + 7 + 16 * 56) << 20) + pc;
  EXPECT_EQ(e.totalMB, (3 * (1ull << 20) + surf::kLibraryCodeBytes + parts0 + parts0 / 8) >> 20);
  // The matrix of 24-byte entries in columns, the factors' values.
  EXPECT_GT(pc, 24 * E + 20 * 16 * N);
  std::uint64_t const as = surf::preconditionerAddressSpace(N, E, 20);
  EXPECT_GT(as, pc + 900 * E);
  std::uint64_t const mapped = ((5ull + 7 + 16 * 56) << 20) + as;
  EXPECT_EQ(e.addressSpaceMB, (mapped + mapped / 8) >> 20);
  parts.peakSoFar = 4000ull << 20;
  EXPECT_EQ(surf::estimateMemory(surf::ITERATIVE, surf::MQS, N, parts).totalMB, 4000u);
}

// The factors' entries a row that the estimate assumes cover those measured
// (build/bench_rezu --memory, lu_entries_per_row), within a few times: in
// MQS 10.6 to 15.7 from 3810 to 115194 unknowns; with charges up to 58.6 at
// 131650 unknowns on the thin bar, 29.5 on a 20 x 20 um bar of 16 x 16 x 80
// divisions, but only 12.7 to 32.3 on the spiral.
TEST(ProblemSize, AssumedLuFillCoversTheMeasured) {
  struct { surf::SimulationType simu; std::uint64_t N; double measured; } cases[] = {
      {surf::MQS, 3810, 10.6},      {surf::MQS, 34274, 13.5},   {surf::MQS, 115194, 15.7},
      {surf::EMQS, 4354, 20.1},     {surf::EMQS, 8194, 24.8},   {surf::EMQS, 9794, 26.1},
      {surf::EMQS, 39170, 39.6},    {surf::EMQS, 69634, 47.1},  {surf::EMQS, 131650, 58.6},
      {surf::EMQS, 45058, 29.5},    {surf::EMQS, 3442, 12.7},   {surf::EMQS, 14146, 15.4},
      {surf::EMQS, 129890, 32.3}};
  for (auto const& c : cases) {
    int const assumed = surf::assumedLuNonZerosPerRow(c.N, c.simu);
    EXPECT_GE(assumed, c.measured) << c.simu << " " << c.N;
    EXPECT_LE(assumed, 3 * c.measured) << c.simu << " " << c.N;
  }
}

// The entries the estimate counts for the preconditioner are those it
// builds, in both frames, both unknown orders and every simulation type,
// on a mesh with a floating conductor (whose node rows are gauge rows).
TEST(ProblemSize, PreconditionerEntriesAreTheBuiltOnes) {
  double const um = 1e-6;
  meshtest::Structure s;
  s.box(1, 1, 2, 1, 1, 2, um);
  s.bar(V(3, 0, 0), V(4, 0, 0), V(3, 0, 0.5), V(3, 1.5, 0), 2, 1, 3, um);
  s.bar(V(6, 0, 0), V(7, 0, 0), V(6, 0, 1), V(6, 2, 0), 1, 1, 4, um, surf::GROUNDED_COND);
  auto m = meshtest::generate(s, false, true, false);
  for (auto simu : {surf::MQS, surf::EMQS, surf::FULL_WAVE})
    for (auto type : {surf::OLD, surf::NEW})
      for (bool global : {true, false}) {
        ::testing::internal::CaptureStdout();
        surf::Formulation f(*m, s.list, simu, type, surf::ITERATIVE,
                            surf::makeSurfConst(s.list[0]->unit), global);
        surf::Preconditioner p(f, surf::RIGHT_PRE_CONDITIONER,
                               surf::makeSurfConst(s.list[0]->unit), global);
        p.setup(1e8);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(surf::Preconditioner::numEntry(f, global), p.preCondMat().countNnz())
            << simu << " " << type << " " << global;
      }
}

// A run whose estimate equals the machine's memory is accepted; one that
// needs a megabyte more is refused with the counts and the bound.
TEST(ProblemSize, BoundIsTheMachinesMemory) {
  std::vector<mesh::MeshSize> sizes(2);
  sizes[0] = mesh::MeshCond::countBox(4, 10, 2, true, false);
  sizes[1] = mesh::MeshCond::countBox(4, 200, 2, true, false);
  mesh::MeshSize total = sizes[0];
  total += sizes[1];
  surf::MemoryParts parts;
  parts.base = surf::systemMatBytes(total.numPanel, total.numNonContactPanel, surf::MQS);
  std::uint64_t need =
      surf::estimateMemory(surf::DIRECT, surf::MQS,
                           surf::countUnknowns(total.numPanel, total.numNode, surf::MQS), parts)
          .totalMB;
  auto accepted = testutil::runInChild(
      [&] { surf::checkProblemSize(sizes, surf::MQS, surf::DIRECT, {need << 20, kPhysical}); });
  EXPECT_EQ(accepted.exitCode, 0) << accepted.out;
  auto refused = testutil::runInChild(
      [&] { surf::checkProblemSize(sizes, surf::MQS, surf::DIRECT, {(need - 1) << 20, kPhysical}); });
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("\t Error in surf : checkProblemSize\n\t The mesh of " +
                             std::to_string(total.numNode) + " nodes and " +
                             std::to_string(total.numPanel) +
                             " panels (the largest, conductor 1, has " +
                             std::to_string(sizes[1].numPanel) + " panels) gives " +
                             std::to_string(6 * total.numPanel + total.numNode) +
                             " unknowns: the direct solver would need " + std::to_string(need) +
                             " MB, more than the " + std::to_string(need - 1) +
                             " MB of physical memory of this machine."),
            std::string::npos)
      << refused.out;
}

// The accelerated operators are not counted before they exist: the GMRES
// work space alone bounds such a run from below.
TEST(ProblemSize, IterativeWithRezuIsBoundedFromBelow) {
  std::vector<mesh::MeshSize> sizes = {mesh::MeshCond::countBox(100, 100000, 100, true, false)};
  auto r = testutil::runInChild([&] {
    surf::checkProblemSize(sizes, surf::FULL_WAVE, surf::ITERATIVE_WITH_rEZU, {1ull << 30, kPhysical});
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("the iterative solver with rEZU would need at least "), std::string::npos)
      << r.out;
}

// A structure within the mesh bound whose direct solve needs petabytes ends
// before it is meshed, within a memory limit that meshing would exceed.
TEST(ProblemSize, ProgramRefusesBeforeMeshing) {
  std::string dir = testutil::makeTempDir("ombrix-size");
  testutil::writeFile(dir + "/s.str", barStructure(4, 2, 100000));
  auto r = testutil::runOmbrixWithMemoryLimit({"-i", "s.str", "-d", "0"}, std::size_t(256) << 20,
                                             dir);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("\t Error in surf : checkProblemSize\n\t The mesh of 1200018 nodes and "
                       "1200016 panels (the largest, conductor 0, has 1200016 panels) gives "
                       "8400114 unknowns: the direct solver would need "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("have been generated"), std::string::npos);
}

// A mesh read from a file is checked once it is read, before the formulation
// (whose memory report would follow) is built.
TEST(ProblemSize, ProgramRefusesAReadMeshBeforeTheFormulation) {
  std::string dir = testutil::makeTempDir("ombrix-size");
  testutil::writeFile(dir + "/s.str", barStructure(4, 2, 1666));
  auto w = testutil::runOmbrix({"-i", "s.str", "-o", "s.mesh"}, dir);
  ASSERT_EQ(w.exitCode, 0) << w.out;
  auto r = testutil::runOmbrix({"-i", "s.str", "-r", "s.mesh", "-d", "0"}, dir);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("have been read from file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t Error in surf : checkProblemSize\n\t The mesh of 20010 nodes and "
                       "20008 panels"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Estimated memory usage"), std::string::npos) << r.out;
}
