/*
 * Reads a ring's points, radii, gap, divisions and conductivity from the input in that order,
 * testing each group before the next is read, then derives its largest panel edge.
 */
#include "driver/ring.h"

#include <algorithm>

namespace surf {

void Ring::readInputFile() {
  const char* shape = "ring";
  p0 = readPoint("p0");
  p1 = readPoint("p1");
  p2 = readPoint("p2");
  checkAxisAndStart(shape, p0, p1, p2);
  outerRadius = readDouble("outerRadius");
  innerRadius = readDouble("innerRadius");
  checkRadii(shape, innerRadius, outerRadius);
  gapFraction = readDouble("gapFraction");
  // Negated so that NaN fails as well; a gap of 1 would leave no arc.
  if (!(gapFraction >= 0.0 && gapFraction < 1.0))
    illegalShape(shape, "gapFraction is " + numberText(gapFraction) +
                            "; it should be at least 0 and below 1");
  nWidth = readCount("nWidth");
  nThickness = readCount("nThickness");
  nLength = readCount("nLength");
  // The arc covers what the gap leaves: a gap of 0.25 gives 0.75 of a turn.
  checkArcDivisions(shape, 1.0 - gapFraction, nLength);
  conductivity = readConductivity();

  // 3.14 as the panel-size estimate has always used.
  maxPanelSize = std::max({(p1 - p0).length() / static_cast<double>(nThickness),
                           (outerRadius - innerRadius) / static_cast<double>(nWidth),
                           (outerRadius + innerRadius) * 3.14 * (1.0 - gapFraction) /
                               static_cast<double>(nLength)});
}

}  // namespace surf
