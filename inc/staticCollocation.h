// Collocation of the static kernel 1/r: every integral type of one set of
// integral equations for a (source panel, evaluation panel) pair, evaluated
// at the centroid of the evaluation panel.
#ifndef OMBRIX_INC_STATICCOLLOCATION_H
#define OMBRIX_INC_STATICCOLLOCATION_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "inc/calcpForOneOverR.h"
#include "inc/kernelIntegration.h"
#include "inc/vector3D.h"

namespace rezu {

// Turns the requested pairs of outer and inner operators into a list of result types, and that
// list into the smaller set of raw quantities that one integrator call must deliver. Construction
// fixes both lists and builds the integrator from them. Each call on a panel pair then overwrites
// the stored scalars and gradients, and result(i) picks out the value for the i-th integral type.
// Results therefore belong to the latest pair, so read them before the next call.
template <class Panel>
class StaticCollocation : public KernelIntegration {
 public:
  // Numeric order matters: setupResultTypeList tests the range 1 to 4 to find the types derived
  // from the gradient, so these must stay contiguous.
  enum ResultType : std::int32_t {
    SINGLE_LAYER = 0,           // (NO_DERIVATIVE, NO_DERIVATIVE)
    NORMAL_DERIVATIVE = 1,      // (D_DN, NO_DERIVATIVE)
    D_DX_SINGLE_LAYER = 2,      // (D_DX, NO_DERIVATIVE)
    D_DY_SINGLE_LAYER = 3,      // (D_DY, NO_DERIVATIVE)
    D_DZ_SINGLE_LAYER = 4,      // (D_DZ, NO_DERIVATIVE)
    GRADIENT = 5,               // calculation only
    DOUBLE_LAYER_GRADIENT = 6,  // calculation only
    DOUBLE_LAYER = 7,           // (NO_DERIVATIVE, D_DN)
    HYPER_SINGULAR = 8          // (D_DN, D_DN)
  };

  StaticCollocation(std::vector<DifferentialOperator> const& outerOperatorList,
                    std::vector<DifferentialOperator> const& innerOperatorList, bool skip = false)
      : KernelIntegration(outerOperatorList, innerOperatorList),
        singleLayer_(0.0),
        doubleLayer_(0.0),
        hyperSingular_(0.0),
        normalDerivative_(0.0),
        skip_(skip),
        needNormalDerivative_(false),
        needHyperSingular_(false) {
    // Must precede the integrator's construction, because holds() searches calcList_, which is
    // filled here.
    setupResultTypeList();
    if (!skip_) {
      integrator_ = CalcpForOneOverR<Panel>(holds(SINGLE_LAYER), holds(DOUBLE_LAYER),
                                            holds(GRADIENT), holds(DOUBLE_LAYER_GRADIENT));
    }
  }

  // Computes every needed result of the pair.
  void operator()(Panel const& srcPanel, Panel const& evalPanel) {
    // In skip mode no integration takes place and every result reads 1.0; integrator_ was left
    // default-constructed.
    if (skip_) {
      singleLayer_ = doubleLayer_ = hyperSingular_ = normalDerivative_ = 1.0;
      gradient_ = gradDouble_ = vector3D<double>(1.0, 1.0, 1.0);
      return;
    }
    integrator_(srcPanel, evalPanel.centroid(), singleLayer_, doubleLayer_, gradient_,
                gradDouble_);
    // Projects the gradient just computed onto the evaluation panel's normal, so it has to follow
    // the integrator call.
    if (needNormalDerivative_) normalDerivative_ = evalPanel.normal() * gradient_;
    if (needHyperSingular_) hyperSingular_ = evalPanel.normal() * gradDouble_;
  }

  // The stored value of integral type i.
  double result(std::size_t i) const {
    // i is a position in integralTypeList(), not a ResultType value.
    if (i >= resultTypeList_.size()) throw std::domain_error("staticCollocation: unknown resultType");
    switch (resultTypeList_[i]) {
      case SINGLE_LAYER: return singleLayer_;
      case NORMAL_DERIVATIVE: return normalDerivative_;
      case D_DX_SINGLE_LAYER: return gradient_.x;
      case D_DY_SINGLE_LAYER: return gradient_.y;
      case D_DZ_SINGLE_LAYER: return gradient_.z;
      case DOUBLE_LAYER: return doubleLayer_;
      case HYPER_SINGULAR: return hyperSingular_;
      default: throw std::domain_error("staticCollocation: unknown resultType");
    }
  }

  // Keeps resultTypeList_ in the order of integralTypeList(), while calcList_ becomes sorted and
  // free of duplicates. For example, result types {8, 2, 0, 1} become {6, 5, 0, 5} and finally {0,
  // 5, 6}: one gradient serves both D_DX and the normal derivative.
  void setupResultTypeList() {
    resultTypeList_.clear();
    for (auto const& t : integralTypeList()) resultTypeList_.push_back(mapDiffOperatorToResultType(t));
    calcList_.clear();
    // r is a copy, so the remapping below leaves resultTypeList_ unchanged.
    for (ResultType r : resultTypeList_) {
      if (r >= NORMAL_DERIVATIVE && r <= D_DZ_SINGLE_LAYER) r = GRADIENT;
      if (r == HYPER_SINGULAR) r = DOUBLE_LAYER_GRADIENT;
      calcList_.push_back(r);
    }
    std::sort(calcList_.begin(), calcList_.end());
    // std::unique drops only adjacent duplicates, hence the sort before it.
    calcList_.erase(std::unique(calcList_.begin(), calcList_.end()), calcList_.end());
    needNormalDerivative_ = std::find(resultTypeList_.begin(), resultTypeList_.end(),
                                      NORMAL_DERIVATIVE) != resultTypeList_.end();
    needHyperSingular_ = std::find(resultTypeList_.begin(), resultTypeList_.end(),
                                   HYPER_SINGULAR) != resultTypeList_.end();
  }

  ResultType mapDiffOperatorToResultType(
      std::pair<DifferentialOperator, DifferentialOperator> const& t) const {
    // Indexed by the value classifyIntegralType returns, so the entries must follow that numbering
    // rather than ResultType's: index 4 gives NORMAL_DERIVATIVE, whose own value is 1.
    static constexpr ResultType byKind[] = {SINGLE_LAYER,      D_DX_SINGLE_LAYER, D_DY_SINGLE_LAYER,
                                            D_DZ_SINGLE_LAYER, NORMAL_DERIVATIVE, DOUBLE_LAYER,
                                            HYPER_SINGULAR};
    return byKind[static_cast<int>(classifyIntegralType(t, "staticCollocation"))];
  }

  std::vector<ResultType> const& resultTypeList() const { return resultTypeList_; }
  std::vector<ResultType> const& calculationList() const { return calcList_; }
  CalcpForOneOverR<Panel> const& integrator() const { return integrator_; }
  vector3D<double> const& gradient() const { return gradient_; }
  vector3D<double> const& doubleLayerGradient() const { return gradDouble_; }

 private:
  // Looks in calcList_, so it is meaningful for raw quantities only; NORMAL_DERIVATIVE, for
  // instance, is never found because it was replaced by GRADIENT.
  bool holds(ResultType r) const {
    return std::find(calcList_.begin(), calcList_.end(), r) != calcList_.end();
  }

  CalcpForOneOverR<Panel> integrator_;
  std::vector<ResultType> resultTypeList_;
  std::vector<ResultType> calcList_;
  double singleLayer_;
  double doubleLayer_;
  double hyperSingular_;
  double normalDerivative_;
  vector3D<double> gradient_;
  vector3D<double> gradDouble_;
  bool skip_;
  bool needNormalDerivative_;
  bool needHyperSingular_;
};

}  // namespace rezu

#endif
