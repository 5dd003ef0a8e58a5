#include "driver/ring.h"

#include <algorithm>

namespace surf {

void Ring::readInputFile() {
  p0 = readPoint("p0");
  p1 = readPoint("p1");
  p2 = readPoint("p2");
  outerRadius = readDouble("outerRadius");
  innerRadius = readDouble("innerRadius");
  gapFraction = readDouble("gapFraction");
  nWidth = readCount("nWidth");
  nThickness = readCount("nThickness");
  nLength = readCount("nLength");
  conductivity = readConductivity();

  // 3.14 as the panel-size estimate has always used.
  maxPanelSize = std::max({(p1 - p0).length() / static_cast<double>(nThickness),
                           (outerRadius - innerRadius) / static_cast<double>(nWidth),
                           (outerRadius + innerRadius) * 3.14 * (1.0 - gapFraction) /
                               static_cast<double>(nLength)});
}

}  // namespace surf
