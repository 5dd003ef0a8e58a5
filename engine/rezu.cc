#include "inc/rezu.h"

#include <iostream>

namespace rezu {
namespace detail {

void warnDirectStencilSize(int newSize) {
  std::cout << std::endl
            << "\t Warning in "
            << "rezu::checkDirectStencilSize()" << std::endl
            << "\t "
            << "illegal direct stencil size, the new size is "
            << "  " << newSize << std::endl
            << std::endl;
}

void warnNoGrid() {
  warningMessage("rezu::findOptimalNumGridPoint()",
                 "Fail to find the optimal grid! Use the default setting. This is almost "
                 "equivalent to direct matrix vector product");
}

}  // namespace detail
}  // namespace rezu
