#include "driver/otherShape.h"

namespace surf {

// The geometry comes from a mesh file (-r); only the conductivity is read.
void OtherShape::readInputFile() { conductivity = readConductivity(); }

}  // namespace surf
