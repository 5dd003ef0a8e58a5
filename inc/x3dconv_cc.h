// FFT convolution with a complex kernel, e^(ikr)/r for real or complex k, on
// an nx x ny x nz grid:
//
//   F(i, j, k) = sum over (a, b, c) of K(a, b, c) e^(+2 pi i (ia/2nx + jb/2ny + kc/2nz)),
//   g(p) <- sum over q of K(p - q) g(q)  =  (1/8N) IFFT(F * FFT(g)),
//
// on the doubled 2nx x 2ny x 2nz grid, N = nx * ny * nz. The kernel array
// holds K, then F in place (2nx x 2ny x 2nz complex values).
#ifndef OMBRIX_INC_X3DCONV_CC_H
#define OMBRIX_INC_X3DCONV_CC_H

#include <fftw.h>

#include <cassert>
#include <complex>
#include <cstdint>

#include "inc/TArray.h"
#include "inc/kernel.h"
#include "inc/x3dconv.h"

namespace rezu {

template <class Kernel>
class Fast3DConv<std::complex<double>, std::complex<double>, Kernel>
    : public detail::Fast3DConvBase<Kernel> {
  using Base = detail::Fast3DConvBase<Kernel>;
  using Base::doubled_;
  using Base::isKernelSetup_;
  using Base::isKernelTransformed_;
  using Base::kernel_;
  using Base::kernelPlan_;
  using Base::length1D4_;
  using Base::length1D8_;
  using Base::n_;
  using Base::passes_;
  using Base::step_;

 public:
  using KernelArray = TArray<fftw_complex, KernelTag>;
  using GridArray = TArray<fftw_complex, GridDataTag>;

  Fast3DConv() = default;
  explicit Fast3DConv(Kernel const& kernel) : Base(kernel) {}

  void setupKernel(KernelArray& x) {
    assert(x.size() == length1D8_);
    setupKernelTopelitz(doubled_, step_, x, kernel_);
    isKernelSetup_ = true;
  }

  void fftOnKernel(KernelArray& x) {
    assert(isKernelSetup_ == true);
    assert(x.size() == length1D8_);
    fftwnd_one(kernelPlan_.get(doubled_[0], doubled_[1], doubled_[2], FFTW_BACKWARD), x.data(),
               nullptr);
    isKernelTransformed_ = true;
  }

  // result <- K * in on the grid; in and result may be the same array.
  void operator()(KernelArray const& x, GridArray const& in, GridArray& result) {
    assert(isKernelTransformed_ == true);
    assert(result.size() == length1D4_);
    assert(x.size() == length1D8_);
    this->copyOperand(in, result);
    fftw_complex* work = passes_.workLines(doubled_[0]);
    assert(work != 0);
    passes_.run(n_, result.data(), work, Spectrum{x.data(), doubled_[1], doubled_[2]});
  }

 private:
  struct Spectrum {
    fftw_complex const* f;
    std::uint64_t n2y, n2z;
    fftw_complex operator()(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
      return f[(i * n2y + j) * n2z + k];
    }
  };
};

}  // namespace rezu

#endif
