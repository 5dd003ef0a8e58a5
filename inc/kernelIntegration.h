// Differential operators applied to a kernel and the (outer, inner) operator
// lists of one set of integral equations.
#ifndef OMBRIX_INC_KERNELINTEGRATION_H
#define OMBRIX_INC_KERNELINTEGRATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rezu {

enum DifferentialOperator : std::int32_t {
  NO_DERIVATIVE = 0,
  D_DX = 1,
  D_DY = 2,
  D_DZ = 3,
  D_DN = 4
};

// What an (outer, inner) operator pair integrates.
enum class IntegralKind {
  SINGLE_LAYER,       // (NO_DERIVATIVE, NO_DERIVATIVE)
  D_DX_SINGLE_LAYER,  // (D_DX, NO_DERIVATIVE)
  D_DY_SINGLE_LAYER,  // (D_DY, NO_DERIVATIVE)
  D_DZ_SINGLE_LAYER,  // (D_DZ, NO_DERIVATIVE)
  NORMAL_DERIVATIVE,  // (D_DN, NO_DERIVATIVE)
  DOUBLE_LAYER,       // (NO_DERIVATIVE, D_DN)
  HYPER_SINGULAR      // (D_DN, D_DN)
};

// Classifies an operator pair; an unsupported pair throws std::domain_error
// with a text that starts with scheme (the collocation scheme's name).
IntegralKind classifyIntegralType(std::pair<DifferentialOperator, DifferentialOperator> const& t,
                                  std::string const& scheme);

class KernelIntegration {
 public:
  using IntegralType = std::pair<DifferentialOperator, DifferentialOperator>;  // (outer, inner)

  // Integral i is (outerOperatorList[i], innerOperatorList[i]).
  KernelIntegration(std::vector<DifferentialOperator> const& outerOperatorList,
                    std::vector<DifferentialOperator> const& innerOperatorList);

  // Positions in the sorted distinct lists and in the integral-type list;
  // a missing entry is fatal.
  std::size_t findInnerOperatorIndex(DifferentialOperator op) const;
  std::size_t findOuterOperatorIndex(DifferentialOperator op) const;
  std::size_t findIntegralIndex(DifferentialOperator outer, DifferentialOperator inner) const;

  std::vector<DifferentialOperator> const& innerOperatorList() const { return innerOperatorList_; }
  std::vector<DifferentialOperator> const& outerOperatorList() const { return outerOperatorList_; }
  std::vector<IntegralType> const& integralTypeList() const { return integralTypeList_; }
  std::size_t numInnerOperator() const { return innerOperatorList_.size(); }
  std::size_t numOuterOperator() const { return outerOperatorList_.size(); }
  std::size_t numIntegralType() const { return integralTypeList_.size(); }

 private:
  std::vector<DifferentialOperator> innerOperatorList_;
  std::vector<DifferentialOperator> outerOperatorList_;
  std::vector<IntegralType> integralTypeList_;
};

}  // namespace rezu

#endif
