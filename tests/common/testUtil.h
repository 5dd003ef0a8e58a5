// Helpers shared by the test suites.
#ifndef OMBRIX_TESTS_COMMON_TESTUTIL_H
#define OMBRIX_TESTS_COMMON_TESTUTIL_H

#include <cstddef>
#include <complex>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

// Result of running the ombrix binary.
struct RunResult {
  int exitCode = -1;   // exit status, or 128 + signal number
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs the ombrix binary with args in the working directory cwd (created if
// missing); no shell is involved.
RunResult runOmbrix(std::vector<std::string> const& args, std::string const& cwd = "");

// The same with the child's address space limited to limitBytes, so that a
// run that allocates more fails; without the limit in sanitizer builds,
// whose shadow memory alone exceeds any such limit.
RunResult runOmbrixWithMemoryLimit(std::vector<std::string> const& args, std::size_t limitBytes,
                                   std::string const& cwd = "");

// True in a build with AddressSanitizer.
bool addressSanitized();

// Runs fn in a forked child with standard output and error captured; the
// child ends with exit code 0 when fn returns. Use it for fatal paths that
// print on standard output (death-test matchers only see standard error).
RunResult runInChild(std::function<void()> const& fn);

// The same with dir as the child's working directory (for code that writes
// files where it runs).
RunResult runInChildIn(std::string const& dir, std::function<void()> const& fn);

// A fresh empty directory under the system's temporary directory.
std::string makeTempDir(std::string const& prefix = "ombrix-test");

// Writes text to path (truncating).
void writeFile(std::string const& path, std::string const& text);

// Reads the whole file; empty when it cannot be opened.
std::string readFile(std::string const& path);

// Impedance entries (i, j) of one frequency, and all frequencies of a
// "Zm.dat" text.
using ZMatrix = std::map<std::pair<int, int>, std::complex<double>>;
std::map<double, ZMatrix> readZm(std::string const& text);

// Path of a file in the source tree (for example "examples/bar.str").
std::string sourcePath(std::string const& relative);

// A shipped example written into dir on a coarser test mesh: every line
// whose comment names a division count (e.g. "# nWidth") gets the count
// given for that name; the geometry stays the example's. The shipped
// meshes are fine enough for 1 GHz, too large for the direct solver in
// every test. Returns the path of the written file.
std::string exampleOnTestMesh(std::string const& name, std::string const& dir,
                              std::map<std::string, int> const& divisions);

}  // namespace testutil

#endif
