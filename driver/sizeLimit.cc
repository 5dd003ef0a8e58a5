#include "driver/sizeLimit.h"

#include <unistd.h>

namespace surf {

std::uint64_t physicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return kCountOverflow;
  return mulCount(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pageSize));
}

}  // namespace surf
