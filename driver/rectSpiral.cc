#include "driver/rectSpiral.h"

namespace surf {

void RectSpiral::readInputFile() {
  // Read as int and widened; the mesher uses the counts as unsigned, so
  // negative ones are refused here.
  numFullTurns = readNonNegativeInt("numFullTurns");
  numHalfTurns = readNonNegativeInt("numHalfTurns");
  numExtraSegments = readNonNegativeInt("numExtraSegments");
  width = readDouble("width");
  spacing = readDouble("spacing");
  thickness = readDouble("thickness");
  firstLength = readDouble("firstLength");
  nwinc = readCount("nwinc");
  nhinc = readCount("nhinc");
  nFirstLength = readCount("nFirstLength");
  conductivity = readConductivity();
  startPoint = readPoint("startPoint");
  direction = readPoint("direction");
  normal = readPoint("normal");
  direction.normalize();  // a zero vector stays zero
  normal.normalize();
}

}  // namespace surf
