// Result files and their console echo: exact formats, appending, failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <complex>
#include <functional>
#include <string>

#include "extraction/extractZ.h"
#include "inc/constants.h"
#include "tests/common/testUtil.h"

namespace {

using cplx = std::complex<double>;
using CMat = TNT::Matrix<cplx>;


std::string file(std::string const& dir, char const* name) {
  return testutil::readFile(dir + "/" + name);
}

// At 1e9 these values cover each sign case of L = Im Z / (2 pi f): the imaginary parts 2 pi 1e9
// and -pi 1e9 give exactly 1 and -0.5, the plain 2 gives 3.1831e-10, and the zero entry stays 0. R
// is the real part unchanged. The expected texts of the first test are written for these four
// numbers.
CMat sample() {
  CMat Z(2, 2);
  Z[0][0] = cplx(1, 2);
  Z[0][1] = cplx(-0.5, rezu::kTwoPi * 1e9);
  Z[1][0] = cplx(0, 0);
  Z[1][1] = cplx(1e-3, -rezu::kPi * 1e9);
  return Z;
}

}  // namespace

TEST(OutputZm, TwoByTwoAtOneGigahertz) {
  std::string const dir = testutil::makeTempDir();
  // outputZm takes no path, so its three files land in the working directory of the child, which
  // is dir here. That keeps runs apart, because the files are appended to.
  auto r = testutil::runInChildIn(dir, [] { surf::outputZm(sample(), 1e9); });
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "\n\t Zm[0, 0] = (1,2)\n\t f = 1e+09\tR = 1\tL = 3.1831e-10\n"
            "\n\t Zm[0, 1] = (-0.5,6.28319e+09)\n\t f = 1e+09\tR = -0.5\tL = 1\n"
            "\n\t Zm[1, 0] = (0,0)\n\t f = 1e+09\tR = 0\tL = 0\n"
            "\n\t Zm[1, 1] = (0.001,-3.14159e+09)\n\t f = 1e+09\tR = 0.001\tL = -0.5\n");
  EXPECT_EQ(file(dir, "Zm.dat"),
            "1e+09\t Zm[0, 0] = (1,2)\n"
            "1e+09\t Zm[0, 1] = (-0.5,6.28319e+09)\n"
            "1e+09\t Zm[1, 0] = (0,0)\n"
            "1e+09\t Zm[1, 1] = (0.001,-3.14159e+09)\n");
  EXPECT_EQ(file(dir, "R.dat"), "1e+09\t1\n1e+09\t-0.5\n1e+09\t0\n1e+09\t0.001\n");
  EXPECT_EQ(file(dir, "L.dat"), "1e+09\t3.1831e-10\n1e+09\t1\n1e+09\t0\n1e+09\t-0.5\n");
}

TEST(OutputZm, ZeroFrequencyAndAppending) {
  std::string const dir = testutil::makeTempDir();
  // Only R.dat exists beforehand. Its old line has to survive as the first line, while L.dat and
  // Zm.dat have to be created by the first call.
  testutil::writeFile(dir + "/R.dat", "earlier run\n");
  CMat Z(1, 2);
  Z[0][0] = cplx(3, 4);
  Z[0][1] = cplx(-1, 0.25);
  auto r = testutil::runInChildIn(dir, [&] {
    // At f = 0 the quotient Im Z / (2 pi f) is undefined and L is reported as 0 for both entries.
    // The second call divides by 2 pi 2.5e6, so 4 becomes 2.54648e-07 and 0.25 becomes
    // 1.59155e-08, added below the earlier lines.
    surf::outputZm(Z, 0.0);
    surf::outputZm(Z, 2.5e6);
  });
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(file(dir, "L.dat"), "0\t0\n0\t0\n2.5e+06\t2.54648e-07\n2.5e+06\t1.59155e-08\n");
  EXPECT_EQ(file(dir, "R.dat"), "earlier run\n0\t3\n0\t-1\n2.5e+06\t3\n2.5e+06\t-1\n");
  EXPECT_EQ(file(dir, "Zm.dat"),
            "0\t Zm[0, 0] = (3,4)\n0\t Zm[0, 1] = (-1,0.25)\n"
            "2.5e+06\t Zm[0, 0] = (3,4)\n2.5e+06\t Zm[0, 1] = (-1,0.25)\n");
  EXPECT_EQ(r.out,
            "\n\t Zm[0, 0] = (3,4)\n\t f = 0\tR = 3\tL = 0\n"
            "\n\t Zm[0, 1] = (-1,0.25)\n\t f = 0\tR = -1\tL = 0\n"
            "\n\t Zm[0, 0] = (3,4)\n\t f = 2.5e+06\tR = 3\tL = 2.54648e-07\n"
            "\n\t Zm[0, 1] = (-1,0.25)\n\t f = 2.5e+06\tR = -1\tL = 1.59155e-08\n");
}

TEST(OutputTransLineZ, FormatsAndAppending) {
  std::string const dir = testutil::makeTempDir();
  auto r = testutil::runInChildIn(dir, [] {
    // The magnitude is sqrt(9 + 16) = 5 here and 0.5 for the negative real value below. z.dat
    // holds frequency, Z and magnitude; zplot.dat leaves Z out. Nothing is divided by the
    // frequency, so 0 is an ordinary input.
    surf::outputTransLineZ(1e9, cplx(3, 4));
    surf::outputTransLineZ(0, cplx(-0.5, 0));
  });
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "\nf = 1e+09\tZ = (3,4)\t|Z| = 5\n\nf = 0\tZ = (-0.5,0)\t|Z| = 0.5\n");
  EXPECT_EQ(file(dir, "z.dat"), "1e+09\t(3,4)\t5\n0\t(-0.5,0)\t0.5\n");
  EXPECT_EQ(file(dir, "zplot.dat"), "1e+09\t5\n0\t0.5\n");
}

TEST(ResultFiles, UnwritableFileIsFatal) {
  struct Case {
    char const* name;  // made a directory, or a link to a full device
    bool fullDevice;
    bool transLine;
    char const* where;
    char const* message;
  } cases[] = {
      {"R.dat", false, false, "outputZm", "Cannot open the result file \"R.dat\""},
      {"L.dat", false, false, "outputZm", "Cannot open the result file \"L.dat\""},
      {"Zm.dat", false, false, "outputZm", "Cannot open the result file \"Zm.dat\""},
      {"L.dat", true, false, "outputZm", "Cannot write the result file \"L.dat\""},
      {"Zm.dat", true, false, "outputZm", "Cannot write the result file \"Zm.dat\""},
      {"z.dat", false, true, "outputTransLineZ", "Cannot open the result file \"z.dat\""},
      {"zplot.dat", false, true, "outputTransLineZ", "Cannot open the result file \"zplot.dat\""},
      {"zplot.dat", true, true, "outputTransLineZ", "Cannot write the result file \"zplot.dat\""},
  };
  for (auto const& c : cases) {
    std::string const dir = testutil::makeTempDir();
    std::string const path = dir + "/" + c.name;
    if (c.fullDevice) {
      if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
      // Opening a link to the full device succeeds and only the write fails for lack of space, so
      // this reaches the "Cannot write" message instead of "Cannot open".
      ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    } else {
      // A directory cannot be opened as a file for writing, whoever runs the test; permission bits
      // would not stop root.
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    auto r = testutil::runInChildIn(dir, [&] {
      if (c.transLine)
        surf::outputTransLineZ(1e9, cplx(1, 1));
      else
        surf::outputZm(sample(), 1e9);
    });
    EXPECT_EQ(r.exitCode, 1) << c.message;
    std::string const tail = std::string("\n\t Error in extractZ : ") + c.where + "\n\t " +
                             c.message + "\n\t Exit ... \n";
    // Console echo may precede the error, so only the end of the output is compared. This check
    // must come first: with a shorter output the subtraction below would wrap and substr would
    // throw.
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  }
}
