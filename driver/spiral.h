// A flat circular spiral strip.
#ifndef OMBRIX_DRIVER_SPIRAL_H
#define OMBRIX_DRIVER_SPIRAL_H

#include "driver/condInfo.h"

namespace surf {

class Spiral : public CondInfo {
 public:
  Spiral(int type, double unit) : CondInfo(type, unit) {}
  void readInputFile() override;

  rezu::vector3D<double> p0, p1, p2;  // as for the ring
  double outerRadius = 0.0;
  double innerRadius = 0.0;
  double nextInnerRadius = 0.0;
  double numTurns = 0.0;
  int nWidth = 0;
  int nLength = 0;
  int nThickness = 0;
};

}  // namespace surf

#endif
