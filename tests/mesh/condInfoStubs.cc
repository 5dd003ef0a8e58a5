// Weak stand-ins for the structure-file readers of the conductor classes, so
// that the mesh tests link on their own. The readers' real definitions take
// precedence; these only fail loudly if a test reaches them.
#include <cstdio>
#include <cstdlib>

#include "driver/otherShape.h"
#include "driver/rectSpiral.h"
#include "driver/ring.h"
#include "driver/spiral.h"
#include "driver/wire.h"

namespace {

[[noreturn]] void readerMissing(const char* what) {
  std::fprintf(stderr, "test stand-in of %s::readInputFile called\n", what);
  std::abort();
}

}  // namespace

namespace surf {

[[gnu::weak]] void Wire::readInputFile() { readerMissing("Wire"); }
[[gnu::weak]] void Ring::readInputFile() { readerMissing("Ring"); }
[[gnu::weak]] void Spiral::readInputFile() { readerMissing("Spiral"); }
[[gnu::weak]] void RectSpiral::readInputFile() { readerMissing("RectSpiral"); }
[[gnu::weak]] void OtherShape::readInputFile() { readerMissing("OtherShape"); }

}  // namespace surf
