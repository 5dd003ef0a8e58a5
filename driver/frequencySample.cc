#include "driver/frequencySample.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "driver/service.h"

namespace surf {

namespace {

// -0 equals 0 but keeps its sign through products: 2 pi f mu sigma at f = -0
// puts the wavenumber on the other branch of the square root (a singular
// system, or NaN).
double withoutNegativeZero(double f) { return f == 0.0 ? 0.0 : f; }

}  // namespace

FrequencySample::FrequencySample(double fmin, double fmax, int num, SampleMethod method)
    : fmin(withoutNegativeZero(fmin)),
      fmax(withoutNegativeZero(fmax)),
      midFreq(this->fmin),
      num(num < 1 ? 0 : num),
      method(method) {
  if (method != LOGRITHMIC && method != LINEAR)
    errorMessage("frequencySample : frequencySample", "Illegal frequency sampling method");
  // The range check reads only the four inputs: run it before the list is
  // built, so a rejected count never allocates.
  try {
    checkRange();
  } catch (std::domain_error const& e) {
    std::cerr << e.what() << std::endl;
    errorMessage("frequencySample : frequencySample", "Illegal frequency sampling data");
  }
  if (method == LOGRITHMIC) setupLogSamPoint();
  else setupLinearSamPoint();
  midFreq = num > 2 ? points[static_cast<std::size_t>(num / 2)] : this->fmin;
}

void FrequencySample::setupLogSamPoint() {
  double ratio = 1.0;
  // From 1 to 1000 with 4 points the exponent is 3 / 3, so the ratio is 10 and the points are 1,
  // 10, 100 and 1000. A single point takes no logarithm, which is why it may be 0.
  if (num > 1) ratio = std::pow(10.0, (std::log10(fmax) - std::log10(fmin)) / (num - 1));
  points.reserve(num > 0 ? static_cast<std::size_t>(num) : 1);
  points.push_back(fmin);
  for (int i = 1; i < num; ++i) points.push_back(points.back() * ratio);
}

void FrequencySample::setupLinearSamPoint() {
  points.assign(static_cast<std::size_t>(num), 0.0);
  if (num > 1) {
    double step = (fmax - fmin) / (num - 1);
    // Computed from fmin each time, so rounding does not build up along the list.
    for (int i = 0; i < num; ++i) points[static_cast<std::size_t>(i)] = fmin + static_cast<double>(i) * step;
  } else if (num == 1) {
    points[0] = fmin;
  }
}

void FrequencySample::checkRange() const {
  // Negated comparisons also reject NaN; a logarithmic sweep cannot start at 0.
  if (!(fmin >= 0.0) || std::isinf(fmin) || (method == LOGRITHMIC && fmin == 0.0 && num > 1))
    throw std::domain_error("Begin of the frequency range should be positive!");
  if (!(fmax >= 0.0) || std::isinf(fmax))
    throw std::domain_error("End of the frequency range should be positive!");
  if (fmin > fmax)
    throw std::domain_error(
        "Begin of the frequency range should be less than end of the frequency range!");
  if (fmin == fmax && num != 1)
    throw std::domain_error("Inconsistant frequency range and sampling number!");
  if (fmin != fmax && num == 1)
    throw std::domain_error("Inconsistant frequency range and sampling number!");
  if (fmin != fmax && num < 1)
    throw std::domain_error("Number of frequency sampling points should be positive!");
}

}  // namespace surf
