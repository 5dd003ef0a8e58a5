// A read mesh whose conductor has contact panels only: the outer equation
// then has no non-contact panel, and the default solver's operator over
// that empty list does nothing; the run ends as with the other solvers.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/testUtil.h"

namespace {

// A 10 um cube, three faces left contact, three right.
const char kContactOnlyMesh[] =
    "c 1\nn 8\np 6\nu 1e-06\n"
    "v 0 0 0 0 0\nv 0 1 10 0 0\nv 0 2 10 10 0\nv 0 3 0 10 0\n"
    "v 0 4 0 0 10\nv 0 5 10 0 10\nv 0 6 10 10 10\nv 0 7 0 10 10\n"
    "Q 0 LC 0 1 2 3\nQ 0 RC 4 7 6 5\nQ 0 LC 0 4 5 1\n"
    "Q 0 RC 3 2 6 7\nQ 0 LC 0 3 7 4\nQ 0 RC 1 5 6 2\n";

}  // namespace

TEST(ContactOnlyMesh, DefaultSolverEndsAsTheOthers) {
  std::string const dir = testutil::makeTempDir("ombrix-contact");
  testutil::writeFile(dir + "/contact.mesh", kContactOnlyMesh);
  auto run = [&](const char* solver) {
    return testutil::runOmbrix({"-i", testutil::sourcePath("examples/cshape.str"), "-r",
                                dir + "/contact.mesh", "-d", solver, "-b", "1e8", "-e", "1e8"},
                               dir);
  };
  testutil::RunResult const dense = run("1");
  testutil::RunResult const fast = run("2");
  EXPECT_EQ(fast.exitCode, dense.exitCode) << fast.out;
  EXPECT_NE(fast.out.find("setup kernel dependent part of rezu for the union of all non-contact"),
            std::string::npos)
      << fast.out;
  std::string const end = "\t Error in portCurrent : checkNumPanel\n";
  EXPECT_NE(dense.out.find(end), std::string::npos) << dense.out;
  EXPECT_NE(fast.out.find(end), std::string::npos) << fast.out;
}
