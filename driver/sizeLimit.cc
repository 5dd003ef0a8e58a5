/*
 * Works out how much memory the process may still take, as the smaller of physical memory and what
 * its address-space limit leaves. A figure the system does not give turns into no bound, and byte
 * products saturate instead of wrapping.
 */
#include "driver/sizeLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace surf {

std::uint64_t mappedBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  // The first field of statm is the total mapped size, in pages.
  int read = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (read != 1 || pageSize <= 0) return 0;
  return mulCount(pages, static_cast<std::uint64_t>(pageSize));
}

std::uint64_t physicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return kCountOverflow;
  return mulCount(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pageSize));
}

std::uint64_t addressSpaceLeftBytes() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kCountOverflow;
  std::uint64_t const cap = static_cast<std::uint64_t>(limit.rlim_cur);
  std::uint64_t const used = mappedBytes();
  // The counts are unsigned, so use above the cap would wrap to a huge remainder without this
  // test.
  return cap > used ? cap - used : 0;
}

MemoryBound memoryBound() {
  std::uint64_t const physical = physicalMemoryBytes();
  std::uint64_t const left = addressSpaceLeftBytes();
  if (left < physical) return {left, "address space left under the limit of this process"};
  return {physical, "physical memory of this machine"};
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace surf
