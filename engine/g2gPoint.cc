/*
 * Prints a point on one line, index triple first, as in {(1,2,3), 4, 5}.
 */
#include "inc/g2gPoint.h"

#include <ostream>

namespace rezu {

std::ostream& operator<<(std::ostream& os, G2GPoint const& p) {
  return os << "{(" << p.index.x << "," << p.index.y << "," << p.index.z << "), " << p.directIndex
            << ", " << p.interpIndex << "}";
}

}  // namespace rezu
