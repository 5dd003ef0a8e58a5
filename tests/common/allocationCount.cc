/*
 * Replaces the global allocation operators with ones built on malloc and free, which add to a
 * shared counter while a test has counting switched on. Deletes leave the counter alone, so it
 * tells how often memory was requested, not how much is still held.
 */
#include "tests/common/allocationCount.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
bool counting = false;
long allocations = 0;
}  // namespace

namespace testutil {

void startCountingAllocations() {
  allocations = 0;
  counting = true;
}

long stopCountingAllocations() {
  counting = false;
  return allocations;
}

}  // namespace testutil

void* operator new(std::size_t n) {
  if (counting) ++allocations;
  // malloc(0) may return null, which would look like failure here, so a zero-size request asks for
  // one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, which counts the request once.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The non-throwing forms too: their defaults would pair another allocator
// with the free above (stable_sort's buffer, the engine's grid arrays).
void* operator new(std::size_t n, std::nothrow_t const&) noexcept {
  if (counting) ++allocations;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, std::nothrow_t const& t) noexcept { return operator new(n, t); }
void operator delete(void* p, std::nothrow_t const&) noexcept { std::free(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { std::free(p); }
