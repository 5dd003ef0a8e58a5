// The kernels of the accelerated operators, as functions of the distance r:
//
//   OneOverR:      K(r) = 1/r
//   EikrOverR<T>:  K(r) = e^(ikr)/r,  k real (T = double) or complex,
//                  or e^(ikr)/r - ik without the constant term of its
//                  expansion e^(ikr)/r = 1/r + ik - k^2 r / 2 - ...
//
// Every kernel is 0 where r is exactly 0, so a grid sample at zero offset
// contributes nothing (the direct matrix holds the self terms).
#ifndef OMBRIX_INC_KERNEL_H
#define OMBRIX_INC_KERNEL_H

#include <complex>

namespace rezu {

struct OneOverR {
  using ValueType = double;
  double operator()(double r) const { return r == 0.0 ? 0.0 : 1.0 / r; }
};

template <class T>
class EikrOverR {
 public:
  using ValueType = std::complex<double>;
  EikrOverR() : k_(0.0) {}
  explicit EikrOverR(T const& k, bool withoutConstant = false)
      : k_(k), withoutConstant_(withoutConstant) {}

  T const& waveNumber() const { return k_; }
  void setWaveNumber(T const& k) { k_ = k; }

  std::complex<double> operator()(double r) const {
    if (r == 0.0) return std::complex<double>(0.0, 0.0);
    std::complex<double> const value = std::exp(exponent(r)) / r;
    return withoutConstant_ ? value - std::complex<double>(0.0, 1.0) * std::complex<double>(k_)
                            : value;
  }

 private:
  // 0 + i(kr) for real k; (ik)r with complex multiplication for complex k.
  std::complex<double> exponent(double r) const;

  T k_;
  bool withoutConstant_ = false;
};

template <>
inline std::complex<double> EikrOverR<double>::exponent(double r) const {
  return std::complex<double>(0.0, k_ * r);
}

template <>
inline std::complex<double> EikrOverR<std::complex<double>>::exponent(double r) const {
  return (std::complex<double>(0.0, 1.0) * k_) * r;
}

}  // namespace rezu

#endif
