// A rectangular spiral of straight segments.
#ifndef OMBRIX_DRIVER_RECTSPIRAL_H
#define OMBRIX_DRIVER_RECTSPIRAL_H

#include <cstdint>

#include "driver/condInfo.h"

namespace surf {

class RectSpiral : public CondInfo {
 public:
  RectSpiral(int type, double unit) : CondInfo(type, unit) {}
  void readInputFile() override;

  std::int64_t numFullTurns = 0;
  std::int64_t numHalfTurns = 0;
  std::int64_t numExtraSegments = 0;
  double width = 0.0;
  double spacing = 0.0;
  double thickness = 0.0;
  double firstLength = 0.0;
  rezu::vector3D<double> startPoint;
  rezu::vector3D<double> direction;  // unit length after reading (unless zero)
  rezu::vector3D<double> normal;     // unit length after reading (unless zero)
  std::int64_t nwinc = 0;
  std::int64_t nhinc = 0;
  std::int64_t nFirstLength = 0;
};

}  // namespace surf

#endif
