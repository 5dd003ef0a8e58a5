/*
 * Euclidean length, distance and printing for integer grid indices.
 */
#include "inc/gridIndex.h"

#include <cmath>
#include <ostream>

namespace rezu {

double GridIndex::length() const {
  // Converting before multiplying keeps large components from overflowing integer arithmetic.
  return std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                   static_cast<double>(z) * z);
}

double distance(GridIndex const& a, GridIndex const& b) { return (a - b).length(); }

std::ostream& operator<<(std::ostream& os, GridIndex const& g) {
  return os << "(" << g.x << ", " << g.y << ", " << g.z << ")";
}

}  // namespace rezu
