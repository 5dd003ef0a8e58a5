// The sample frequencies of a run.
#ifndef OMBRIX_DRIVER_FREQUENCYSAMPLE_H
#define OMBRIX_DRIVER_FREQUENCYSAMPLE_H

#include <vector>

#include "driver/surfTypes.h"

namespace surf {

class FrequencySample {
 public:
  // Builds the list and validates it; ends the run on bad data.
  FrequencySample(double fmin, double fmax, int num, SampleMethod method);

  void setupLogSamPoint();
  void setupLinearSamPoint();
  // Throws std::domain_error when the data are inconsistent.
  void checkRange() const;

  double fmin;
  double fmax;
  double midFreq;
  int num;
  SampleMethod method;
  std::vector<double> points;
};

}  // namespace surf

#endif
