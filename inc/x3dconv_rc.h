// FFT convolution with the real kernel 1/r on an nx x ny x nz grid:
//
//   F(i, j, k) = sum over (a, b, c) of K(a, b, c) e^(+2 pi i (ia/2nx + jb/2ny + kc/2nz)),
//   g(p) <- sum over q of K(p - q) g(q)  =  (1/8N) IFFT(F * FFT(g)),
//
// on the doubled 2nx x 2ny x 2nz grid, N = nx * ny * nz. K is real, so its
// 8N reals are transformed as 2nx x 2ny x nz complex values
// z(i, j, c) = K(i, j, 2c) + i K(i, j, 2c + 1), and the two interleaved real
// transforms are separated in place: afterwards the complex value at
// (i, j, k) is F(i, j, k) for k < nz, speq_(i, j) is F(i, j, nz), and
// F(i, j, k > nz) is read at (-i, -j, 2nz - k): K is real and even, so F is
// real and even.
#ifndef OMBRIX_INC_X3DCONV_RC_H
#define OMBRIX_INC_X3DCONV_RC_H

#include <fftw.h>

#include <cassert>
#include <cmath>
#include <complex>
#include <cstdint>

#include "inc/TArray.h"
#include "inc/kernel.h"
#include "inc/x3dconv.h"

namespace rezu {

template <>
class Fast3DConv<double, std::complex<double>, OneOverR>
    : public detail::Fast3DConvBase<OneOverR> {
 public:
  using KernelArray = TArray<double, KernelTag>;
  using GridArray = TArray<fftw_complex, GridDataTag>;

  Fast3DConv() = default;
  explicit Fast3DConv(OneOverR const& kernel) : detail::Fast3DConvBase<OneOverR>(kernel) {}

  void setupKernel(KernelArray& x) {
    assert(x.size() == length1D8_);
    setupKernelTopelitz(doubled_, step_, x, kernel_);
    isKernelSetup_ = true;
  }

  void fftOnKernel(KernelArray& x) {
    assert(isKernelSetup_ == true);
    assert(x.size() == length1D8_);
    assert(x.speqSize() == doubled_[0] * doubled_[1]);
    fftwnd_one(kernelPlan_.get(doubled_[0], doubled_[1], n_[2], FFTW_BACKWARD),
               x.complexData(), nullptr);
    separate(x.complexData(), x.speq());
    isKernelTransformed_ = true;
  }

  // result <- K * in on the grid; in and result may be the same array.
  void operator()(KernelArray const& x, GridArray const& in, GridArray& result) {
    assert(isKernelTransformed_ == true);
    assert(result.size() == length1D4_);
    assert(x.size() == length1D8_);
    assert(x.speqSize() == doubled_[0] * doubled_[1]);
    copyOperand(in, result);
    fftw_complex* work = passes_.workLines(doubled_[0]);
    assert(work != 0);
    passes_.run(n_, result.data(), work,
                Spectrum{x.complexData(), x.speq(), doubled_[0], doubled_[1], n_[2]});
  }

  // The kernel spectrum F(i, j, k) of the doubled grid in the packed layout.
  struct Spectrum {
    fftw_complex const* z;
    fftw_complex const* speq;
    std::uint64_t n2x, n2y, nz;
    fftw_complex operator()(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
      if (k < nz) return z[(i * n2y + j) * nz + k];
      if (k == nz) return speq[i * n2y + j];
      std::uint64_t const ip = i == 0 ? 0 : n2x - i, jp = j == 0 ? 0 : n2y - j;
      return z[(ip * n2y + jp) * nz + (2 * nz - k)];
    }
  };

 private:
  // z holds Z, the 2nx x 2ny x nz transform of the interleaved reals. With
  // B = Z(-i, -j, nz - k) (the plane k = 0 of Z copied to speq first),
  // E = (A + conj B)/2 and O = -i (A - conj B)/2 are the transforms of the
  // even and odd reals, and F = E + w O with w = e^(i pi k/nz).
  void separate(fftw_complex* z, fftw_complex* speq) const {
    std::uint64_t const n2x = doubled_[0], n2y = doubled_[1], nz = n_[2];
    for (std::uint64_t i = 0; i < n2x; ++i)
      for (std::uint64_t j = 0; j < n2y; ++j) speq[i * n2y + j] = z[(i * n2y + j) * nz];
    double const pi = std::acos(-1.0);
    double const sinHalf = std::sin(0.5 * pi / static_cast<double>(nz));
    double const wpr = -2.0 * sinHalf * sinHalf;
    double const wpi = std::sin(pi / static_cast<double>(nz));
    for (std::uint64_t i = 0; i < n2x; ++i) {
      std::uint64_t const ip = i == 0 ? 0 : n2x - i;
      double wr = 1.0, wi = 0.0;
      for (std::uint64_t k = 0; k <= nz / 2; ++k) {
        for (std::uint64_t j = 0; j < n2y; ++j) {
          std::uint64_t const jp = j == 0 ? 0 : n2y - j;
          fftw_complex& a = z[(i * n2y + j) * nz + k];
          fftw_complex& b = k == 0 ? speq[ip * n2y + jp] : z[(ip * n2y + jp) * nz + (nz - k)];
          double const er = 0.5 * (a.re + b.re), ei = 0.5 * (a.im - b.im);
          double const orr = 0.5 * (a.im + b.im), oi = -0.5 * (a.re - b.re);
          double const wor = wr * orr - wi * oi, woi = wr * oi + wi * orr;
          a.re = er + wor;
          a.im = ei + woi;
          b.re = er - wor;
          b.im = -(ei - woi);
        }
        double const wt = wr;
        wr = wr + (wr * wpr - wi * wpi);
        wi = wi + (wi * wpr + wt * wpi);
      }
    }
  }
};

}  // namespace rezu

#endif
