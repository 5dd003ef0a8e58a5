/*
 * Words the warnings given when a direct stencil size is replaced or no suitable grid is found.
 * The functions only report; the choice itself is made by the caller.
 */
#include "inc/rezu.h"

#include <cstdio>
#include <string>

namespace rezu {
namespace detail {

void warnDirectStencilSize(int newSize) {
  std::string const what =
      "illegal direct stencil size, the new size is   " + std::to_string(newSize);
  warningMessage("rezu::checkDirectStencilSize()", what.c_str());
}

void warnNoGrid(std::uint64_t bytes, std::uint64_t nearPairs, bool accurateGridTooCostly) {
  warningMessage("rezu::findOptimalNumGridPoint()",
                 "Fail to find the optimal grid! Use the default setting. This is almost "
                 "equivalent to direct matrix vector product");
  // Two significant digits keep the text short, for example 1234.5 becomes "1.2e+03", well within
  // the buffer.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2g",
                static_cast<double>(nearPairs) * kSecondsPerNearPair);
  // The shift divides by 1048576 and rounds down, so anything below that shows as 0 MB.
  std::string what = "The default grid computes " + std::to_string(nearPairs) +
                     " near pairs directly: about " + std::to_string(bytes >> 20) + " MB and " +
                     seconds + " s per frequency. ";
  // The flag picks the advice: either accurate grids exist but cost more, or no step fits the
  // panel sizes.
  what += accurateGridTooCostly
              ? "Every grid accurate for these panels would cost more (parts far apart, or "
                "many panels on one spot): larger panels let a grid serve."
              : "No grid step suits both the largest and the average panel: panels of more "
                "even size let a grid serve.";
  warningMessage("rezu::findOptimalNumGridPoint()", what.c_str());
}

}  // namespace detail
}  // namespace rezu
