// A straight rectangular bar given by a corner and its three neighbours.
#ifndef OMBRIX_DRIVER_WIRE_H
#define OMBRIX_DRIVER_WIRE_H

#include "driver/condInfo.h"

namespace surf {

class Wire : public CondInfo {
 public:
  Wire(int type, double unit) : CondInfo(type, unit) {}
  void readInputFile() override;

  rezu::vector3D<double> p0, p1, p2, p3;  // p1-p0 width, p2-p0 thickness, p3-p0 length
  int nWidth = 0;
  int nThickness = 0;
  int nLength = 0;
};

}  // namespace surf

#endif
