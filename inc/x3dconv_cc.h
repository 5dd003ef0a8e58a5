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
#include <cstring>

#include "inc/TArray.h"
#include "inc/kernel.h"
#include "inc/x3dconv.h"

namespace rezu {

template <class Kernel>
class Fast3DConv<std::complex<double>, std::complex<double>, Kernel> {
 public:
  using KernelArray = TArray<fftw_complex, KernelTag>;
  using GridArray = TArray<fftw_complex, GridDataTag>;

  Fast3DConv() = default;
  explicit Fast3DConv(Kernel const& kernel) : kernel_(kernel) {}

  void setKernel(Kernel const& kernel) { kernel_ = kernel; }
  Kernel const& kernel() const { return kernel_; }

  // Records an nx x ny x nz grid of steps hx, hy, hz.
  void setSize(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double hx, double hy,
               double hz) {
    std::uint64_t const n[3] = {nx, ny, nz};
    double const h[3] = {hx, hy, hz};
    for (int a = 0; a < 3; ++a) {
      n_[a] = n[a];
      step_[a] = h[a];
      doubled_[a] = 2 * n[a];
    }
    length1D_ = nx * ny * nz;
    length1D8_ = 8 * length1D_;
    length1D4_ = 4 * length1D_;
  }

  // A new kernel is sampled and transformed before the next convolution.
  void reset() {
    isKernelSetup_ = false;
    isKernelTransformed_ = false;
  }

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
    if (&in != &result) {
      assert(in.size() == length1D4_);
      std::memcpy(static_cast<void*>(result.data()), in.data(),
                  length1D4_ * sizeof(fftw_complex));
    }
    fftw_complex* work = passes_.workLines(doubled_[0]);
    assert(work != 0);
    passes_.run(n_, result.data(), work, Spectrum{x.data(), doubled_[1], doubled_[2]});
  }

  std::uint64_t const* size() const { return n_; }
  double const* step() const { return step_; }
  std::uint64_t const* doubledSize() const { return doubled_; }
  std::uint64_t length1D() const { return length1D_; }
  std::uint64_t length1D8() const { return length1D8_; }
  std::uint64_t length1D4() const { return length1D4_; }
  bool isKernelSetup() const { return isKernelSetup_; }
  bool isKernelTransformed() const { return isKernelTransformed_; }

 private:
  struct Spectrum {
    fftw_complex const* f;
    std::uint64_t n2y, n2z;
    fftw_complex operator()(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
      return f[(i * n2y + j) * n2z + k];
    }
  };

  std::uint64_t n_[3] = {0, 0, 0};
  double step_[3] = {0.0, 0.0, 0.0};
  std::uint64_t doubled_[3] = {0, 0, 0};
  std::uint64_t length1D_ = 0;
  std::uint64_t length1D8_ = 0;
  std::uint64_t length1D4_ = 0;
  bool isKernelSetup_ = false;
  bool isKernelTransformed_ = false;
  Kernel kernel_;
  FftPlan3D kernelPlan_;
  detail::ConvPasses passes_;
};

}  // namespace rezu

#endif
