#include "inc/kernelIntegration.h"

#include <algorithm>

#include "inc/utils.h"

namespace rezu {

namespace {
void sortUnique(std::vector<DifferentialOperator>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}
}  // namespace

KernelIntegration::KernelIntegration(std::vector<DifferentialOperator> const& outerOperatorList,
                                     std::vector<DifferentialOperator> const& innerOperatorList)
    : innerOperatorList_(innerOperatorList), outerOperatorList_(outerOperatorList) {
  if (innerOperatorList_.size() != outerOperatorList_.size()) {
    errorMessage("kernelIntegration: ", "inner and outer operator lists are not of same length");
  }
  integralTypeList_.reserve(outerOperatorList_.size());
  for (std::size_t i = 0; i < outerOperatorList_.size(); ++i) {
    integralTypeList_.emplace_back(outerOperatorList_[i], innerOperatorList_[i]);
  }
  sortUnique(innerOperatorList_);
  sortUnique(outerOperatorList_);
}

std::size_t KernelIntegration::findInnerOperatorIndex(DifferentialOperator op) const {
  auto it = std::find(innerOperatorList_.begin(), innerOperatorList_.end(), op);
  if (it == innerOperatorList_.end()) {
    errorMessage("kernelIntegration: ", "Can not find innerOperatorIndex, there must be a bug");
  }
  return static_cast<std::size_t>(it - innerOperatorList_.begin());
}

std::size_t KernelIntegration::findOuterOperatorIndex(DifferentialOperator op) const {
  auto it = std::find(outerOperatorList_.begin(), outerOperatorList_.end(), op);
  if (it == outerOperatorList_.end()) {
    errorMessage("kernelIntegration: ", "Can not find outerOperatorIndex, there must be a bug");
  }
  return static_cast<std::size_t>(it - outerOperatorList_.begin());
}

std::size_t KernelIntegration::findIntegralIndex(DifferentialOperator outer,
                                                 DifferentialOperator inner) const {
  IntegralType t(outer, inner);
  auto it = std::find(integralTypeList_.begin(), integralTypeList_.end(), t);
  if (it == integralTypeList_.end()) {
    errorMessage("kernelIntegration: ", "Can not find integralTypeIndex, there must be a bug");
  }
  return static_cast<std::size_t>(it - integralTypeList_.begin());
}

}  // namespace rezu
