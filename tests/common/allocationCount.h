// Counts the calls of the global operator new between start and stop; the
// replacement operators live in allocationCount.cc and take effect in every
// test binary that uses this counter.
#ifndef OMBRIX_TESTS_COMMON_ALLOCATIONCOUNT_H
#define OMBRIX_TESTS_COMMON_ALLOCATIONCOUNT_H

namespace testutil {

void startCountingAllocations();
// The number of allocations since the last start.
long stopCountingAllocations();

}  // namespace testutil

#endif
