// The largest problem a run accepts, checked arithmetic on counts, and the
// memory of the process.
//
// Counts are checked before anything of their size is allocated: a mesh
// beyond kMaxMeshPanels panels or kMaxMeshNodes nodes is refused before it
// is generated (or, from a mesh file, as soon as its head announces it),
// and a formulation whose estimated memory exceeds the memory the process
// may use (memoryBound) is refused before it is built. At 10^7 panels the mesh alone takes
// gigabytes, and the formulation has about 7·10^7 unknowns, whose GMRES
// work space (16·N·(N·5e-5 + 4) bytes) is some 4 TB: no machine of today
// can solve it with any of the solvers.
#ifndef OMBRIX_DRIVER_SIZELIMIT_H
#define OMBRIX_DRIVER_SIZELIMIT_H

#include <cstdint>
#include <limits>

namespace surf {

constexpr std::uint64_t kMaxMeshPanels = 10000000;
constexpr std::uint64_t kMaxMeshNodes = 10000000;

// Largest extent of a structure (the diagonal of the box around its mesh)
// in its shortest panel edges: coordinates of that size still resolve 2e-9
// of an edge, below kNonPlanarTolerance, to which the panel integrals take
// a panel for flat; a few times more and R and L of a thin bar go off (the
// README's Size limits give the measurements).
constexpr double kMaxExtentRatio = 1e7;

// Largest extent of a structure in diagonals of its largest conductor:
// up to it the mutual inductance of two bars far apart holds within about
// 1 % with every solver and simulation type; beyond it the mutual terms meet
// the precision of the solves, first in EMQS and full wave with the direct
// solver (the README's Size limits give the measurements).
constexpr double kMaxSpreadRatio = 1e4;

// A count that does not fit saturates here, so it still fails every bound.
constexpr std::uint64_t kCountOverflow = std::numeric_limits<std::uint64_t>::max();

inline std::uint64_t addCount(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kCountOverflow : r;
}

inline std::uint64_t mulCount(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kCountOverflow : r;
}

// Physical memory of the machine in bytes; kCountOverflow when the system
// does not tell (then no memory bound applies).
std::uint64_t physicalMemoryBytes();

// Address space the process has mapped now, in bytes; 0 when unknown.
std::uint64_t mappedBytes();

// Address space the process may still map under its limit (RLIMIT_AS), in
// bytes: the limit less what is mapped now; kCountOverflow without a limit.
std::uint64_t addressSpaceLeftBytes();

// The memory a run may still take, and what bounds it, as a message names
// it ("physical memory of this machine" or the address-space limit).
struct MemoryBound {
  std::uint64_t bytes;
  const char* what;
};

// The smaller of the two bounds above.
MemoryBound memoryBound();

// Gives the pages of freed heap blocks back to the system. The C library
// keeps them resident after many small frees (the rows of a dense system),
// and memory that is mapped afresh, like the LU factors, would come on top
// of them. Does nothing where the library offers no such call.
void returnFreedMemory();

}  // namespace surf

#endif
