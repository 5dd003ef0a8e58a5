// An annular sector.
#ifndef OMBRIX_DRIVER_RING_H
#define OMBRIX_DRIVER_RING_H

#include "driver/condInfo.h"

namespace surf {

class Ring : public CondInfo {
 public:
  Ring(int type, double unit) : CondInfo(type, unit) {}
  void readInputFile() override;

  rezu::vector3D<double> p0, p1, p2;  // centre, thickness end, arc start direction
  double outerRadius = 0.0;
  double innerRadius = 0.0;
  double gapFraction = 0.0;
  int nWidth = 0;      // radial divisions
  int nLength = 0;     // divisions along the arc
  int nThickness = 0;  // divisions along p1-p0
};

}  // namespace surf

#endif
