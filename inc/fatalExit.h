// How a fatal error ends the run.
//
// Normally the process ends with the error's exit code. The fuzz build
// (OMBRIX_FUZZ) throws FatalExit instead, so that a fuzz target gets control
// back after the message and goes on with the next input; nothing else of
// the program's behaviour differs between the two builds.
#ifndef OMBRIX_INC_FATALEXIT_H
#define OMBRIX_INC_FATALEXIT_H

#include <cstdlib>

namespace rezu {

#ifdef OMBRIX_FUZZ
// Thrown in place of std::exit; only fuzz targets catch it.
struct FatalExit {
  int code;
};
#endif

[[noreturn]] inline void fatalExit(int code) {
#ifdef OMBRIX_FUZZ
  throw FatalExit{code};
#else
  std::exit(code);
#endif
}

}  // namespace rezu

#endif
