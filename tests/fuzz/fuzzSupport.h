// What the fuzz targets share: the input as a file, quiet output, and a
// fatal error turned back into control.
#ifndef OMBRIX_TESTS_FUZZ_FUZZSUPPORT_H
#define OMBRIX_TESTS_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "driver/fileIo.h"
#include "inc/fatalExit.h"

namespace fuzz {

// Writes the bytes to a file of this process (under /dev/shm when there is
// one, so nothing touches a disk) named after tag; returns its path.
std::string writeInput(char const* tag, const std::uint8_t* data, std::size_t size);

// An input that holds a structure file, a line "@mesh", then a mesh file:
// the offset of that line (size when there is none) and the offset of the
// line after it.
std::pair<std::size_t, std::size_t> splitAtMeshLine(const std::uint8_t* data, std::size_t size);

// For its lifetime, a directory of this process (under /dev/shm when there
// is one) named after tag is the working directory, for the files a run
// writes where it runs; the directory and its files are removed when the
// process ends. The fuzzer's own relative paths are read outside it.
class InScratchDirectory {
 public:
  explicit InScratchDirectory(char const* tag);
  ~InScratchDirectory();
  InScratchDirectory(InScratchDirectory const&) = delete;
  InScratchDirectory& operator=(InScratchDirectory const&) = delete;

 private:
  int previous_;  // the working directory before
};

// The reports the readers print would slow the engine down: standard output
// is dropped. Standard error, where sanitizer reports go, stays.
void silenceOutput();

// Runs fn; a fatal error hands control back here instead of ending the
// process. Its exit code must be 1, the code of every fatal error of the
// readers; files it left open are closed. True when fn returned.
template <class Fn>
bool runUntilFatal(Fn&& fn) {
  try {
    fn();
    return true;
  } catch (rezu::FatalExit const& e) {
    if (e.code != 1) __builtin_trap();
    abandonOpenFiles();
    return false;
  }
}

}  // namespace fuzz

#endif
