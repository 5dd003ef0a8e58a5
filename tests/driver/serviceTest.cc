// Console messages and the CPU stopwatch.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/service.h"
#include "inc/stpwatch.h"
#include "tests/common/testUtil.h"

// The calls run in a child because errorMessage exits with status 1, while the others return and
// leave the child to end with 0. The rows also fix that a negative time is printed as 0.
TEST(Service, MessageLayouts) {
  struct Case {
    std::function<void()> call;
    int exitCode;
    const char* out;
  } cases[] = {
      {[] { surf::errorMessage("surf : checkPanelSize", "bad panel"); }, 1,
       "\n\t Error in surf : checkPanelSize\n\t bad panel\n\t Exit ... \n"},
      {[] { surf::warningMessage("mesh::readMeshFile()", "odd line"); }, 0,
       "\n\t Warning in mesh::readMeshFile()\n\t odd line\n"},
      {[] { surf::progressReport("meshing"); }, 0, "\nmeshing\n"},
      {[] { surf::timeReport("Total run time := ", 1.5); }, 0,
       "\n\tTotal run time := 1.5 (seconds)\n"},
      {[] { surf::timeReport("t := ", -3.0); }, 0, "\n\tt := 0 (seconds)\n"},
      {[] { surf::messageWithOneNumber("memory (MB)", 12.5); }, 0, "\tmemory (MB)  12.5\n"},
  };
  for (auto const& c : cases) {
    auto r = testutil::runInChild(c.call);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Stopwatch, NeverStartedReadsZero) {
  TNT::stopwatch w;
  EXPECT_FALSE(w.running());
  EXPECT_EQ(w.read(), 0.0);
  // The second read shows that the first one did not start the clock.
  EXPECT_EQ(w.read(), 0.0);
}

TEST(Stopwatch, ReadsNeverDecrease) {
  TNT::stopwatch w;
  // The quotient is cut to a whole number of microseconds; 100 ticks per second would give 10000.
  EXPECT_EQ(w.usecPerTick(), static_cast<std::uint64_t>(1000000 / w.ticksPerSecond()));
  w.start();
  double last = w.read();
  EXPECT_GE(last, 0.0);
  // Volatile keeps the compiler from dropping the loop, so CPU time really passes between reads.
  volatile double sink = 0.0;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 200000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
    double now = w.read();
    EXPECT_GE(now, last);
    last = now;
  }
  w.start();  // a second start changes nothing
  // If the second start reset the clock, this read could fall below the last one.
  EXPECT_GE(w.read(), last);
}
