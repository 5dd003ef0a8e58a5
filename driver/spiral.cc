#include "driver/spiral.h"

#include <algorithm>

namespace surf {

void Spiral::readInputFile() {
  p0 = readPoint("p0");
  p1 = readPoint("p1");
  p2 = readPoint("p2");
  // Inner radius first, unlike the ring.
  innerRadius = readDouble("innerRadius");
  outerRadius = readDouble("outerRadius");
  nextInnerRadius = readDouble("nextInnerRadius");
  numTurns = readDouble("numTurns");
  nWidth = readCount("nWidth");
  nThickness = readCount("nThickness");
  nLength = readCount("nLength");
  conductivity = readConductivity();

  double stripLength = (1.0 + 0.5 * numTurns * (nextInnerRadius - outerRadius) / outerRadius) *
                       6.28 * outerRadius * numTurns;
  maxPanelSize = std::max({(p1 - p0).length() / static_cast<double>(nThickness),
                           (outerRadius - innerRadius) / static_cast<double>(nWidth),
                           stripLength / static_cast<double>(nLength)});
}

}  // namespace surf
