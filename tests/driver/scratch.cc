/*
 * Hands out temporary directories and records their paths in one process-wide list. A gtest
 * environment walks that list after the last test and deletes the directories.
 */
#include "tests/driver/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/common/testUtil.h"

namespace drivertest {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialised.
std::vector<std::string>& dirs() {
  static std::vector<std::string> list;
  return list;
}

class ScratchCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    // With an error code, a failed removal does not throw, and the remaining directories are still
    // tried.
    std::error_code ignored;
    for (auto const& d : dirs()) std::filesystem::remove_all(d, ignored);
    dirs().clear();
  }
};

::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

std::string scratchDir() {
  std::string d = testutil::makeTempDir("ombrix-driver");
  dirs().push_back(d);
  return d;
}

}  // namespace drivertest
