/*
 * Holds the pairs of outer and inner differential operators that make up the kernel integrals, and
 * names the kind of each pair. Next to the pairs it keeps each side's distinct operators in sorted
 * order, so that one matrix per operator can serve several integrals. The find methods turn an
 * operator or a pair into its position in these lists.
 */
#include "inc/kernelIntegration.h"

#include <algorithm>
#include <stdexcept>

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
  // The pairs are formed before the lists are sorted, because element i of one list belongs to
  // element i of the other only in the caller's order. Outer {D_DN, NO_DERIVATIVE} with inner
  // {NO_DERIVATIVE, NO_DERIVATIVE} keeps two pairs, but the inner list shrinks to one operator.
  integralTypeList_.reserve(outerOperatorList_.size());
  for (std::size_t i = 0; i < outerOperatorList_.size(); ++i) {
    integralTypeList_.emplace_back(outerOperatorList_[i], innerOperatorList_[i]);
  }
  sortUnique(innerOperatorList_);
  sortUnique(outerOperatorList_);
}

// The index refers to the sorted, duplicate-free list, not to the position the caller passed in.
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

// Pairs keep the caller's order and are not made unique; for a repeated pair the first position is
// returned.
std::size_t KernelIntegration::findIntegralIndex(DifferentialOperator outer,
                                                 DifferentialOperator inner) const {
  IntegralType t(outer, inner);
  auto it = std::find(integralTypeList_.begin(), integralTypeList_.end(), t);
  if (it == integralTypeList_.end()) {
    errorMessage("kernelIntegration: ", "Can not find integralTypeIndex, there must be a bug");
  }
  return static_cast<std::size_t>(it - integralTypeList_.begin());
}

// Accepts any known outer operator when the inner one is NO_DERIVATIVE, but only NO_DERIVATIVE or
// D_DN when the inner one is D_DN. Every other pair, such as D_DX with D_DN, throws a domain_error
// that starts with the scheme's name.
IntegralKind classifyIntegralType(std::pair<DifferentialOperator, DifferentialOperator> const& t,
                                  std::string const& scheme) {
  int const outer = t.first, inner = t.second;
  if (outer < NO_DERIVATIVE || outer > D_DN)
    throw std::domain_error(scheme + ": unknown OUTER deferential operator");
  if (inner < NO_DERIVATIVE || inner > D_DN)
    throw std::domain_error(scheme + ": unknown inner deferential operator");
  if (inner == NO_DERIVATIVE) {
    switch (outer) {
      case NO_DERIVATIVE: return IntegralKind::SINGLE_LAYER;
      case D_DX: return IntegralKind::D_DX_SINGLE_LAYER;
      case D_DY: return IntegralKind::D_DY_SINGLE_LAYER;
      case D_DZ: return IntegralKind::D_DZ_SINGLE_LAYER;
      // Out-of-range values were refused above, so D_DN can safely be left to the default branch.
      default: return IntegralKind::NORMAL_DERIVATIVE;
    }
  }
  if (inner == D_DN) {
    if (outer == NO_DERIVATIVE) return IntegralKind::DOUBLE_LAYER;
    if (outer == D_DN) return IntegralKind::HYPER_SINGULAR;
  }
  throw std::domain_error(scheme + ": can not handle this integral type");
}

}  // namespace rezu
