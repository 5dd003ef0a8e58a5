/*
 * Reads a spiral strip's points, radii, turns, divisions and conductivity in a fixed order. The
 * radii are checked first, then the turns, whose test relies on the strip's width, and last the
 * divisions along the arc. The largest panel edge is derived once all counts are known.
 */
#include "driver/spiral.h"

#include <algorithm>
#include <cmath>

namespace surf {

namespace {

// The strip neither reaches the centre nor runs into its own next turn.
void checkTurns(const char* shape, double innerRadius, double outerRadius,
                double nextInnerRadius, double numTurns) {
  if (!(numTurns > 0.0))
    illegalShape(shape, "numTurns is " + numberText(numTurns) + "; it should be positive");
  // Signed: negative when the spiral winds inwards. From 10 with a next radius of 7, 3 turns end
  // at 1 and pass, while 4 turns end at -2 and are refused.
  double pitch = nextInnerRadius - innerRadius;
  double lastInner = innerRadius + pitch * numTurns;
  if (!(lastInner > 0.0))
    illegalShape(shape, "nextInnerRadius is " + numberText(nextInnerRadius) +
                            ", which brings the inner radius to " + numberText(lastInner) +
                            " after numTurns turns; it should stay positive");
  double width = outerRadius - innerRadius;
  // Up to one turn there is no neighbouring turn to hit, so the pitch may then be smaller than the
  // width. The absolute value covers winding in either direction.
  if (numTurns > 1.0 && !(std::fabs(pitch) >= width))
    illegalShape(shape, "the turns overlap: nextInnerRadius - innerRadius is " +
                            numberText(pitch) + ", less than the strip's width outerRadius - "
                            "innerRadius (" + numberText(width) + ")");
}

}  // namespace

void Spiral::readInputFile() {
  const char* shape = "spiral";
  p0 = readPoint("p0");
  p1 = readPoint("p1");
  p2 = readPoint("p2");
  checkAxisAndStart(shape, p0, p1, p2);
  // Inner radius first, unlike the ring.
  innerRadius = readDouble("innerRadius");
  outerRadius = readDouble("outerRadius");
  checkRadii(shape, innerRadius, outerRadius);
  nextInnerRadius = readDouble("nextInnerRadius");
  numTurns = readDouble("numTurns");
  checkTurns(shape, innerRadius, outerRadius, nextInnerRadius, numTurns);
  nWidth = readCount("nWidth");
  nThickness = readCount("nThickness");
  nLength = readCount("nLength");
  // Unlike a ring's share of one turn, this may exceed 1: the divisions are spread over all turns
  // together.
  checkArcDivisions(shape, numTurns, nLength);
  conductivity = readConductivity();

  double stripLength = (1.0 + 0.5 * numTurns * (nextInnerRadius - outerRadius) / outerRadius) *
                       6.28 * outerRadius * numTurns;
  maxPanelSize = std::max({(p1 - p0).length() / static_cast<double>(nThickness),
                           (outerRadius - innerRadius) / static_cast<double>(nWidth),
                           stripLength / static_cast<double>(nLength)});
}

}  // namespace surf
