// User-CPU-time stopwatch.
#ifndef OMBRIX_INC_STPWATCH_H
#define OMBRIX_INC_STPWATCH_H

#include <cassert>
#include <cstdint>
#include <sys/times.h>
#include <unistd.h>

namespace TNT {

// Accumulates the user CPU time of the calling process, so system time, sleeping and child
// processes don't count. start() sets a mark; read() on a running watch folds the ticks since that
// mark into total_ and moves the mark, so no interval is added twice.
class stopwatch {
 public:
  stopwatch()
      : running_(false),
        startMark_(0),
        ticksPerSecond_(static_cast<std::int64_t>(sysconf(_SC_CLK_TCK))),
        usecPerTick_(ticksPerSecond_ > 0
                         ? static_cast<std::uint64_t>(1000000 / ticksPerSecond_)
                         : 0),
        total_(0.0) {
    // TNT::stopwatch::stopwatch(); the name keeps the assertion texts.
    std::uint64_t const usec_per_tick = usecPerTick_;
    assert(usec_per_tick > 0);
    // A clock of 10 ticks per second gives exactly 100000 and fails, so it must tick faster than
    // that.
    assert(usec_per_tick < 100000);
    (void)usec_per_tick;
  }

  void start() {
    if (!running_) {
      startMark_ = userTicks();
      running_ = true;
    }
  }

  // Adds the time since the last start or read to the total and returns it;
  // the watch keeps running.
  double read() {
    if (!running_) return total_;
    std::uint64_t d = userTicks() - startMark_;
    std::uint64_t tps = static_cast<std::uint64_t>(ticksPerSecond_);
    // Whole seconds and leftover ticks are converted apart: at 100 ticks per second, d = 250 gives
    // 50 * 10000 * 1e-6 + 2 = 2.5 s.
    total_ = (static_cast<double>((d % tps) * usecPerTick_) * 1e-6 +
              static_cast<double>(d / tps)) +
             total_;
    startMark_ = userTicks();
    return total_;
  }

  bool running() const { return running_; }
  std::int64_t ticksPerSecond() const { return ticksPerSecond_; }
  std::uint64_t usecPerTick() const { return usecPerTick_; }

 private:
  static std::uint64_t userTicks() {
    struct tms t;
    times(&t);
    return static_cast<std::uint64_t>(t.tms_utime);
  }

  bool running_;
  std::uint64_t startMark_;
  std::int64_t ticksPerSecond_;
  std::uint64_t usecPerTick_;
  double total_;
};

}  // namespace TNT

#endif
