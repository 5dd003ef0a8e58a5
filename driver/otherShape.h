// A conductor that only a mesh file can describe.
#ifndef OMBRIX_DRIVER_OTHERSHAPE_H
#define OMBRIX_DRIVER_OTHERSHAPE_H

#include "driver/condInfo.h"

namespace surf {

class OtherShape : public CondInfo {
 public:
  OtherShape(int type, double unit) : CondInfo(type, unit) {}
  void readInputFile() override;
};

}  // namespace surf

#endif
