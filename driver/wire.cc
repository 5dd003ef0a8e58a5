/*
 * Reads a bar's corner points, panel counts and conductivity, then derives its coarsest panel
 * edge.
 */
#include "driver/wire.h"

#include <algorithm>

namespace surf {

void Wire::readInputFile() {
  p0 = readPoint("p0");
  p1 = readPoint("p1");
  p2 = readPoint("p2");
  p3 = readPoint("p3");
  nWidth = readCount("nWidth");
  nThickness = readCount("nThickness");
  nLength = readCount("nLength");
  conductivity = readConductivity();

  // Edges 10, 2 and 4 with counts 5, 2 and 1 give 4.
  maxPanelSize = std::max({(p1 - p0).length() / static_cast<double>(nWidth),
                           (p2 - p0).length() / static_cast<double>(nThickness),
                           (p3 - p0).length() / static_cast<double>(nLength)});
}

}  // namespace surf
