// An integer triple that names a grid point (i, j, k) or a stencil offset,
// with componentwise arithmetic and the lexicographic order (x, then y,
// then z) used by every sorted container of grid points.
//
// A grid point (i, j, k) of an nx x ny x nz grid lives at the padded index
// (i * 2ny + j) * 2nz + k of the zero-padded FFT array of nx * 2ny * 2nz
// entries; padded indices are 64-bit (grids of 1e8 points exceed 2^31).
#ifndef OMBRIX_INC_GRIDINDEX_H
#define OMBRIX_INC_GRIDINDEX_H

#include <cstdint>
#include <iosfwd>

namespace rezu {

struct GridIndex {
  int x = 0;
  int y = 0;
  int z = 0;

  constexpr GridIndex() = default;
  constexpr GridIndex(int i, int j, int k) : x(i), y(j), z(k) {}

  double length() const;
  int length2() const { return x * x + y * y + z * z; }

  GridIndex& operator+=(GridIndex const& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  GridIndex& operator-=(GridIndex const& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
};

inline GridIndex operator+(GridIndex a, GridIndex const& b) { return a += b; }
inline GridIndex operator-(GridIndex a, GridIndex const& b) { return a -= b; }

// Length of a - b.
double distance(GridIndex const& a, GridIndex const& b);

inline bool operator==(GridIndex const& a, GridIndex const& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(GridIndex const& a, GridIndex const& b) { return !(a == b); }
inline bool operator<(GridIndex const& a, GridIndex const& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

// Writes "(x, y, z)".
std::ostream& operator<<(std::ostream& os, GridIndex const& g);

}  // namespace rezu

#endif
