// Collocation of the kernel e^(ikr)/r (real or complex k): every integral
// type of one set of integral equations for a (source panel, evaluation
// panel) pair, evaluated at the centroid of the evaluation panel.
#ifndef OMBRIX_INC_FULLWAVECOLLOCATION_H
#define OMBRIX_INC_FULLWAVECOLLOCATION_H

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "inc/calcpForEikrOverR.h"
#include "inc/constants.h"
#include "inc/kernelIntegration.h"
#include "inc/vector3D.h"

namespace rezu {

template <class T, class Panel>
class FullwaveCollocation : public KernelIntegration {
 public:
  using Complex = std::complex<double>;

  // The numeric values matter: setupResultTypeList tests the range 1 to 4 to find the types
  // derived from the gradient, and the calculation list is sorted by value.
  enum ResultType : std::int32_t {
    SINGLE_LAYER = 0,       // (NO_DERIVATIVE, NO_DERIVATIVE)
    NORMAL_DERIVATIVE = 1,  // (D_DN, NO_DERIVATIVE)
    D_DX_SINGLE_LAYER = 2,  // (D_DX, NO_DERIVATIVE)
    D_DY_SINGLE_LAYER = 3,  // (D_DY, NO_DERIVATIVE)
    D_DZ_SINGLE_LAYER = 4,  // (D_DZ, NO_DERIVATIVE)
    GRADIENT = 5,           // calculation only
    DOUBLE_LAYER = 6,       // (NO_DERIVATIVE, D_DN)
    HYPER_SINGULAR = 7      // (D_DN, D_DN), by a finite difference of the double layer
  };

  // Points of the Gauss rule of the hypersingular finite difference.
  static constexpr std::size_t hyperSingularGaussPoint = 12;

  // An nGauss of 0 selects skip mode, in which no pair is integrated.
  FullwaveCollocation(std::vector<DifferentialOperator> const& outerOperatorList,
                      std::vector<DifferentialOperator> const& innerOperatorList, T k,
                      int nGauss = kNumGaussPoint, CalcpEvalPntDirection dir = NEGATIVE_DIRECTION)
      : KernelIntegration(outerOperatorList, innerOperatorList),
        integrator_(k, dir, false, false, false, 0),
        hyperSingularCalcp_(k, NEGATIVE_DIRECTION, false, true, false, hyperSingularGaussPoint),
        k_(k),
        singleLayer_(0.0),
        doubleLayer_(0.0),
        hyperSingular_(0.0),
        normalDerivative_(0.0),
        gradient_(Complex(0.0), Complex(0.0), Complex(0.0)),
        skip_(false),
        needNormalDerivative_(false),
        needHyperSingular_(false) {
    // Must come before the integrator is rebuilt, since holds() reads the calculation list filled
    // here; until then integrator_ is a placeholder with every flag off.
    setupResultTypeList();
    if (nGauss == 0) {
      skip_ = true;
    } else {
      integrator_ = CalcpForEikrOverR<T, Panel>(k, dir, holds(SINGLE_LAYER), holds(DOUBLE_LAYER),
                                                holds(GRADIENT),
                                                static_cast<std::size_t>(nGauss));
      skip_ = false;
    }
  }

  // Computes every needed result of the pair.
  void operator()(Panel const& srcPanel, Panel const& evalPanel) {
    if (skip_) {
      Complex one(1.0, 0.0);
      singleLayer_ = doubleLayer_ = hyperSingular_ = normalDerivative_ = one;
      gradient_ = vector3D<Complex>(one, one, one);
      return;
    }
    integrator_(srcPanel, evalPanel.centroid(), singleLayer_, doubleLayer_, gradient_);
    if (withoutConstant_) singleLayer_ -= Complex(0.0, 1.0) * Complex(k_) * srcPanel.area();
    if (needNormalDerivative_) dotProd(normalDerivative_, gradient_, evalPanel.normal());
    if (needHyperSingular_) hyperSingular_ = compHyperSingularIntegral(srcPanel, evalPanel);
  }

  // The stored value of integral type i.
  Complex result(std::size_t i) const {
    // Position i counts in the order of integralTypeList(), not in ResultType values.
    if (i >= resultTypeList_.size()) {
      throw std::domain_error("fullwaveCollocation: unknown resultType");
    }
    switch (resultTypeList_[i]) {
      case SINGLE_LAYER: return singleLayer_;
      case NORMAL_DERIVATIVE: return normalDerivative_;
      case D_DX_SINGLE_LAYER: return gradient_.x;
      case D_DY_SINGLE_LAYER: return gradient_.y;
      case D_DZ_SINGLE_LAYER: return gradient_.z;
      case DOUBLE_LAYER: return doubleLayer_;
      case HYPER_SINGULAR: return hyperSingular_;
      default: throw std::domain_error("fullwaveCollocation: unknown resultType");
    }
  }

  // Rebuilds both lists and the two need flags from scratch. It does not touch integrator_, which
  // keeps the flags it was constructed with.
  void setupResultTypeList() {
    resultTypeList_.clear();
    for (auto const& t : integralTypeList()) resultTypeList_.push_back(mapDiffOperatorToResultType(t));
    calcList_.clear();
    for (ResultType r : resultTypeList_) {
      // The normal derivative and the x, y and z derivatives all come from one gradient. For
      // example, result types {1, 2, 0} become {5, 5, 0} here and {0, 5} after sorting and
      // removing duplicates.
      if (r >= NORMAL_DERIVATIVE && r <= D_DZ_SINGLE_LAYER) r = GRADIENT;
      calcList_.push_back(r);
    }
    std::sort(calcList_.begin(), calcList_.end());
    calcList_.erase(std::unique(calcList_.begin(), calcList_.end()), calcList_.end());
    needNormalDerivative_ = std::find(resultTypeList_.begin(), resultTypeList_.end(),
                                      NORMAL_DERIVATIVE) != resultTypeList_.end();
    needHyperSingular_ = std::find(resultTypeList_.begin(), resultTypeList_.end(),
                                   HYPER_SINGULAR) != resultTypeList_.end();
  }

  ResultType mapDiffOperatorToResultType(
      std::pair<DifferentialOperator, DifferentialOperator> const& t) const {
    // Indexed by the value of classifyIntegralType, so the order must follow that enumeration
    // rather than ResultType: the normal derivative sits at position 4 here but has the value 1.
    static constexpr ResultType byKind[] = {SINGLE_LAYER,      D_DX_SINGLE_LAYER, D_DY_SINGLE_LAYER,
                                            D_DZ_SINGLE_LAYER, NORMAL_DERIVATIVE, DOUBLE_LAYER,
                                            HYPER_SINGULAR};
    return byKind[static_cast<int>(classifyIntegralType(t, "fullwaveCollocation"))];
  }

  // Derivative of the double layer along the evaluation normal, by a finite
  // difference: one-sided on the side opposite to the normal for the self
  // pair, central otherwise.
  Complex compHyperSingularIntegral(Panel const& srcPanel, Panel const& evalPanel) const {
    // The step scales with the source panel's shortest edge, even though the points are shifted
    // from the evaluation centroid.
    double const h = srcPanel.findMinEdgeLength();
    vector3D<double> const& n = evalPanel.normal();
    vector3D<double> const& c = evalPanel.centroid();
    double a;
    vector3D<double> p1, p2;
    // The double layer jumps across its own panel, so both points of the self pair stay on one
    // side. In both branches p2 - p1 = a n, which lets them share the final division. With h = 1,
    // the self pair uses offsets -0.02 and -0.01 (a = 0.01), any other pair -0.01 and +0.01 (a =
    // 0.02).
    if (srcPanel == evalPanel) {
      a = 0.01 * h;
      p1 = c - (2.0 * a) * n;
      p2 = c - a * n;
    } else {
      a = 0.02 * h;
      p1 = c - (0.5 * a) * n;
      p2 = c + (0.5 * a) * n;
    }
    // A fresh 12-point double-layer integrator for every pair.
    CalcpForEikrOverR<T, Panel> calcp(hyperSingularCalcp_);
    Complex unused(0.0), d1(0.0), d2(0.0);
    vector3D<Complex> unusedGrad;
    calcp(srcPanel, p1, unused, d1, unusedGrad);
    calcp(srcPanel, p2, unused, d2, unusedGrad);
    return Complex((d2.real() - d1.real()) / a, (d2.imag() - d1.imag()) / a);
  }

  T const& waveNumber() const { return k_; }
  // The single layer of e^(ikr)/r - ik, without the constant term of the
  // kernel (its derivatives have none), as the kernel EikrOverR can be set.
  void leaveOutConstantTerm() { withoutConstant_ = true; }
  std::vector<ResultType> const& resultTypeList() const { return resultTypeList_; }
  std::vector<ResultType> const& calculationList() const { return calcList_; }
  CalcpForEikrOverR<T, Panel> const& integrator() const { return integrator_; }
  vector3D<Complex> const& gradient() const { return gradient_; }
  bool isSkipped() const { return skip_; }

 private:
  // Searches the folded list, so ask for GRADIENT: NORMAL_DERIVATIVE and the single x, y, z
  // derivatives are never found in it.
  bool holds(ResultType r) const {
    return std::find(calcList_.begin(), calcList_.end(), r) != calcList_.end();
  }

  CalcpForEikrOverR<T, Panel> integrator_;
  CalcpForEikrOverR<T, Panel> hyperSingularCalcp_;  // never called, copied per pair
  T k_;
  std::vector<ResultType> resultTypeList_;
  std::vector<ResultType> calcList_;
  Complex singleLayer_;
  Complex doubleLayer_;
  Complex hyperSingular_;
  Complex normalDerivative_;
  vector3D<Complex> gradient_;
  bool skip_;
  bool withoutConstant_ = false;
  bool needNormalDerivative_;
  bool needHyperSingular_;
};

}  // namespace rezu

#endif
