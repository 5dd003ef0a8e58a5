// Temporary directories of the driver tests.
#ifndef OMBRIX_TESTS_DRIVER_SCRATCH_H
#define OMBRIX_TESTS_DRIVER_SCRATCH_H

#include <string>

namespace drivertest {

// A fresh empty directory, removed with its contents after the last test
// (by the test program itself, not by a forked child that exits).
std::string scratchDir();

}  // namespace drivertest

#endif
