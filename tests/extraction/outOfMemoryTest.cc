// Runs that cannot get the memory they need: refused up front when the
// estimate exceeds the address space left under the process's limit, and
// ended by the usual fatal error (exit code 1) when an allocation fails all
// the same, in our code or in the sparse LU library.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tnt/tnt_vec.h>

#include "driver/sizeLimit.h"
#include "extraction/superLU.h"
#include "tests/common/testUtil.h"

namespace {

using cplx = std::complex<double>;

// ulimit -v 2000000, the limit of the reports.
constexpr std::size_t kTwoGigabytes = std::size_t(2000000) << 10;
constexpr std::size_t kQuarterGigabyte = std::size_t(256) << 20;
// Above the resident peak of the default solver on the long bar (some
// 290 MB) but below its address space: the sparse LU library reserves room
// for the preconditioner's factors that GMRES then lacks. An estimate that
// left the reservation out let the run start and end 8 s later.
constexpr std::size_t kHalfGigabyte = std::size_t(500) << 20;

// The shipped bar with 100 divisions along it: 6784 panels. The direct and
// the assembled iterative solver would need several GB; the default one,
// whose grid search finds a grid, some 560 MB of address space.
testutil::RunResult longBar(std::vector<std::string> const& options,
                            std::size_t limit = kTwoGigabytes) {
  std::string dir = testutil::makeTempDir("ombrix-oom");
  testutil::exampleOnTestMesh("bar.str", dir, {{"nLength", 100}});
  std::vector<std::string> args = {"-i", "bar.str"};
  args.insert(args.end(), options.begin(), options.end());
  return testutil::runOmbrixWithMemoryLimit(args, limit, dir);
}

// A bar of two million divisions along it, within the mesh bound, whose
// mesh alone exceeds 256 MB; writing the mesh is the only thing asked.
testutil::RunResult meshOutputOfHugeBar() {
  std::string dir = testutil::makeTempDir("ombrix-oom");
  testutil::writeFile(dir + "/s.str",
                      "{File\n1e-6\n1\n{bar\n1\n{p\n0\n0\n0\n}p\n{p\n10\n0\n0\n}p\n"
                      "{p\n0\n0\n2\n}p\n{p\n0\n1000\n0\n}p\n1\n1\n2000000\n5.8e7\n}bar\n}File\n");
  return testutil::runOmbrixWithMemoryLimit({"-i", "s.str", "-o", "s.mesh"}, kQuarterGigabyte,
                                            dir);
}

// The stage of the sparse LU wrapper that runs with no address space left:
// what it allocates, the library allocates afresh.
enum class LuStage { FACTOR, SOLVE, CONDITION_ESTIMATE };

testutil::RunResult sparseLuWithoutMemory(LuStage stage) {
  return testutil::runInChild([stage] {
    // Large enough that the library's arrays cannot come from freed heap.
    int const n = 1 << 18;
    rezu::SpColMat<cplx> M(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) M.insert(i, i, cplx(2.0, 1.0));
    for (int i = 1; i < n; ++i) M.insert(i, i - 1, cplx(0.5, 0.0));
    surf::SuperLU lu;
    lu.setup(M);
    TNT::Vector<cplx> x(n, cplx(1.0, 0.0));
    if (stage != LuStage::FACTOR) lu.factor();
    std::uint64_t const mapped = surf::mappedBytes();
    struct rlimit limit = {mapped, mapped};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    if (stage == LuStage::FACTOR) lu.factor();
    if (stage == LuStage::SOLVE) lu.solve(x, x);
    if (stage == LuStage::CONDITION_ESTIMATE) lu.estimateCondNum_OneNorm();
  });
}

}  // namespace

// The reproducers of out-of-memory ends: each run ends with exit code 1 and
// the error naming the place, within seconds, never with an abort or the
// library's exit code 255. The runs refused up front name the address-space
// limit as their bound and end before the first frequency, before anything
// of the estimate's size is computed.
TEST(OutOfMemory, EndsWithTheUsualFatalError) {
  if (testutil::addressSanitized()) GTEST_SKIP() << "no address-space limit under ASan";
  std::string const formulationRefusal = "The formulation and the solves would need ";
  struct Case {
    const char* name;
    std::function<testutil::RunResult()> run;
    std::string place;
    std::string message;  // the start of the error text
    bool upFront;
  } cases[] = {
      {"6784-panel bar, default solver, 256 MB", [] { return longBar({}, kQuarterGigabyte); },
       "formulation: checkMemoryUsage()", formulationRefusal, true},
      {"6784-panel bar, default solver, 500 MB", [] { return longBar({}, kHalfGigabyte); },
       "formulation: checkMemoryUsage()", formulationRefusal, true},
      {"6784-panel bar, direct solver, 2 GB", [] { return longBar({"-d", "0"}); },
       "surf : checkProblemSize",
       "The mesh of 6786 nodes and 6784 panels (the largest, conductor 0, has 6784 panels) gives "
       "47490 unknowns: the direct solver would need ",
       true},
      {"6784-panel bar, iterative solver, 2 GB", [] { return longBar({"-d", "1"}); },
       "surf : checkProblemSize", "The mesh of 6786 nodes and 6784 panels", true},
      {"mesh output of a 2-million-division bar, 256 MB", meshOutputOfHugeBar,
       "surfMain : main()",
       "Run out of memory! Please use fewer divisions, or allow the process more memory.\n",
       false},
      {"sparse LU factor without memory", [] { return sparseLuWithoutMemory(LuStage::FACTOR); },
       "SuperLU::factor()", "Run out of memory! ", false},
      {"sparse LU solve without memory", [] { return sparseLuWithoutMemory(LuStage::SOLVE); },
       "SuperLU::solve()", "Run out of memory! The sparse LU library stopped: ", false},
      {"sparse LU condition estimate without memory",
       [] { return sparseLuWithoutMemory(LuStage::CONDITION_ESTIMATE); },
       "SuperLU::estimateCondNum_OneNorm()", "Run out of memory! The sparse LU library stopped: ",
       false},
  };
  for (auto const& c : cases) {
    testutil::RunResult r = c.run();
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("\n\t Error in " + c.place + "\n\t " + c.message), std::string::npos)
        << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("\t Exit ... \n"), std::string::npos) << c.name << "\n" << r.out;
    if (!c.upFront) continue;
    EXPECT_NE(r.out.find("MB of address space left under the limit of this process. Please use "
                         "fewer divisions.\n"),
              std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("Sampling frequency"), std::string::npos) << c.name << "\n" << r.out;
  }
}

// The bound is the smaller of physical memory and the address space left:
// a limit 100 MB above what is mapped leaves at most 100 MB.
TEST(OutOfMemory, BoundIsTheAddressSpaceLeft) {
  if (testutil::addressSanitized()) GTEST_SKIP() << "no address-space limit under ASan";
  auto r = testutil::runInChild([] {
    std::uint64_t const margin = std::uint64_t(100) << 20;
    std::uint64_t const limit = surf::mappedBytes() + margin;
    struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(127);
    surf::MemoryBound const b = surf::memoryBound();
    if (b.bytes > margin || b.bytes < margin / 2) _exit(2);
    if (std::string(b.what) != "address space left under the limit of this process") _exit(3);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}
