#include "tests/fuzz/fuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

}  // namespace

std::string writeInput(char const* tag, const std::uint8_t* data, std::size_t size) {
  auto& paths = files();
  auto it = paths.find(tag);
  if (it == paths.end()) {
    if (paths.empty()) std::atexit(removeFiles);
    std::string path = scratchDirectory() + "/ombrix-fuzz-" + std::to_string(getpid()) + "-" + tag;
    it = paths.emplace(tag, path).first;
  }
  FILE* f = std::fopen(it->second.c_str(), "wb");
  if (!f) __builtin_trap();
  if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
  return it->second;
}

void silenceOutput() {
  std::cout.setstate(std::ios::badbit);
  if (!std::freopen("/dev/null", "w", stdout)) __builtin_trap();
}

}  // namespace fuzz
