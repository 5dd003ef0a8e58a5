// The FFT state of one accelerated operator: the convolution, the kernel on
// the doubled grid (8N values, and for the real kernel its 2nx x 2ny plane)
// and the grid data padded along y and z (4N values), N = nx * ny * nz.
#ifndef OMBRIX_INC_GRIDDATA_H
#define OMBRIX_INC_GRIDDATA_H

#include <fftw.h>

#include <cstdint>

#include "inc/TArray.h"
#include "inc/x3dconv_cc.h"
#include "inc/x3dconv_rc.h"

namespace rezu {

template <class T1, class T2, class Kernel>
struct GridData {
  using Conv = Fast3DConv<T1, T2, Kernel>;
  using KernelArray = typename Conv::KernelArray;
  using GridArray = typename Conv::GridArray;

  // Before a new kernel: both flags false and both arrays released. The
  // plans of the convolution stay for the next frequency.
  void reset() {
    conv_.reset();
    kernel_.clear();
    gridData_.clear();
  }

  // Sizes both arrays for an nx x ny x nz grid of step h and records the
  // sizes in the convolution.
  void resize(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double h) {
    kernel_.resize(nx, ny, nz);
    gridData_.resize(nx, ny, nz);
    conv_.setSize(nx, ny, nz, h, h, h);
  }

  // gridData_ <- K * gridData_.
  void convolve() { conv_(kernel_, gridData_, gridData_); }

  Conv conv_;
  KernelArray kernel_;
  GridArray gridData_;
};

}  // namespace rezu

#endif
