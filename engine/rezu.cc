#include "inc/rezu.h"

#include <string>

namespace rezu {
namespace detail {

void warnDirectStencilSize(int newSize) {
  std::string const what =
      "illegal direct stencil size, the new size is   " + std::to_string(newSize);
  warningMessage("rezu::checkDirectStencilSize()", what.c_str());
}

void warnNoGrid() {
  warningMessage("rezu::findOptimalNumGridPoint()",
                 "Fail to find the optimal grid! Use the default setting. This is almost "
                 "equivalent to direct matrix vector product");
}

}  // namespace detail
}  // namespace rezu
