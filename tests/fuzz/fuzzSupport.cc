/*
 * Gives the fuzz targets their input as files, a scratch working directory and a quiet standard
 * output. A path is made once per tag and kept in a static map, so later inputs overwrite the same
 * file. The process id in the names keeps parallel fuzzers apart, and exit handlers registered on
 * first use remove what was made.
 */
#include "tests/fuzz/fuzzSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

namespace fuzz {

namespace {

std::string scratchDirectory() {
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  char const* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// The files of this process, removed when it ends.
std::map<std::string, std::string>& files() {
  static std::map<std::string, std::string> paths;
  return paths;
}

void removeFiles() {
  for (auto const& f : files()) unlink(f.second.c_str());
}

std::string& workDirectory() {
  static std::string path;
  return path;
}

// rmdir takes only an empty directory, so the entries are unlinked first.
void removeWorkDirectory() {
  std::string const& dir = workDirectory();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace

std::string writeInput(char const* tag, const std::uint8_t* data, std::size_t size) {
  auto& paths = files();
  auto it = paths.find(tag);
  if (it == paths.end()) {
    // The map is empty only on the first call, so the handler is registered once; files() has
    // already built the map, which therefore outlives the handler.
    if (paths.empty()) std::atexit(removeFiles);
    std::string path = scratchDirectory() + "/ombrix-fuzz-" + std::to_string(getpid()) + "-" + tag;
    it = paths.emplace(tag, path).first;
  }
  FILE* f = std::fopen(it->second.c_str(), "wb");
  if (!f) __builtin_trap();
  // With size 0 data may be null; the file is then just truncated.
  if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
  return it->second;
}

std::pair<std::size_t, std::size_t> splitAtMeshLine(const std::uint8_t* data, std::size_t size) {
  static constexpr char kSeparator[] = "@mesh\n";
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t n = sizeof(kSeparator) - 1;
  for (std::size_t at = 0; at + n - 1 <= size;) {
    bool lineStart = at == 0 || text[at - 1] == '\n';
    // The newline is left out of the comparison so that a separator ending the input still counts:
    // "ab\n@mesh\ncd" gives {3, 9}, and "ab\n@mesh" gives {3, 8}, where min holds the second
    // offset at size.
    if (lineStart && std::memcmp(text + at, kSeparator, n - 1) == 0 &&
        (at + n - 1 == size || text[at + n - 1] == '\n'))
      return {at, std::min(size, at + n)};
    const void* nl = std::memchr(text + at, '\n', size - at);
    if (!nl) break;
    at = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
  }
  return {size, size};
}

InScratchDirectory::InScratchDirectory(char const* tag) {
  std::string& dir = workDirectory();
  if (dir.empty()) {
    dir = scratchDirectory() + "/ombrix-fuzz-" + std::to_string(getpid()) + "-" + tag;
    if (mkdir(dir.c_str(), 0700) != 0) __builtin_trap();
    std::atexit(removeWorkDirectory);
  }
  // The open descriptor lets the destructor return with fchdir, without needing a path.
  previous_ = open(".", O_RDONLY | O_DIRECTORY);
  if (previous_ < 0 || chdir(dir.c_str()) != 0) __builtin_trap();
}

InScratchDirectory::~InScratchDirectory() {
  if (fchdir(previous_) != 0) __builtin_trap();
  close(previous_);
}

void silenceOutput() {
  std::cout.setstate(std::ios::badbit);
  if (!std::freopen("/dev/null", "w", stdout)) __builtin_trap();
}

}  // namespace fuzz
