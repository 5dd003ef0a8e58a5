// What the two FFT convolutions (inc/x3dconv_rc.h, inc/x3dconv_cc.h) share:
// the kernel sampled on the doubled grid, cached FFTW plans, and the passes of
//
//   g(p) <- sum over q of K(p - q) g(q),   p, q on the nx x ny x nz grid,
//
// computed as IFFT(S * FFT(g)) on the grid doubled along every axis, with S
// the kernel's spectrum. The grid data is padded only along y and z
// (nx x 2ny x 2nz values); the zeros along x live in the work lines.
#ifndef OMBRIX_INC_X3DCONV_H
#define OMBRIX_INC_X3DCONV_H

#include <fftw.h>

#include <cassert>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <new>

#include "inc/TArray.h"

namespace rezu {

template <class T1, class T2, class Kernel>
class Fast3DConv;

// Every plan is in place and made by the estimating planner.
constexpr int kFftwPlanFlags = FFTW_IN_PLACE | FFTW_ESTIMATE;

// FFTW takes its lengths, strides and counts as int.
inline int fftwInt(std::uint64_t n) {
  assert(n <= static_cast<std::uint64_t>(INT_MAX));
  return static_cast<int>(n);
}

// An in-place 1-D plan, made on first use and kept while its length and
// direction stay. A copy starts empty and makes its own plan, so every plan
// is destroyed exactly once.
class FftPlan1D {
 public:
  FftPlan1D() = default;
  ~FftPlan1D() { release(); }
  FftPlan1D(FftPlan1D const&) {}
  FftPlan1D& operator=(FftPlan1D const& other) {
    if (this != &other) release();
    return *this;
  }

  // With the estimating planner a plan does not depend on the array or the
  // stride it is made for (in, stride: those of the first call; null for a
  // plan made without them), so it serves every call of its length.
  fftw_plan get(std::uint64_t n, fftw_direction dir, fftw_complex* in = nullptr,
                std::uint64_t stride = 1) {
    if (plan_ == nullptr || n != n_ || dir != dir_) {
      release();
      plan_ = in == nullptr ? fftw_create_plan(fftwInt(n), dir, kFftwPlanFlags)
                            : fftw_create_plan_specific(fftwInt(n), dir, kFftwPlanFlags, in,
                                                        fftwInt(stride), nullptr, 0);
      n_ = n;
      dir_ = dir;
    }
    return plan_;
  }

 private:
  void release() {
    if (plan_ != nullptr) fftw_destroy_plan(plan_);
    plan_ = nullptr;
  }

  fftw_plan plan_ = nullptr;
  std::uint64_t n_ = 0;
  fftw_direction dir_ = FFTW_FORWARD;
};

// An in-place 3-D plan of an n0 x n1 x n2 array; cached and copied like FftPlan1D.
class FftPlan3D {
 public:
  FftPlan3D() = default;
  ~FftPlan3D() { release(); }
  FftPlan3D(FftPlan3D const&) {}
  FftPlan3D& operator=(FftPlan3D const& other) {
    if (this != &other) release();
    return *this;
  }

  fftwnd_plan get(std::uint64_t n0, std::uint64_t n1, std::uint64_t n2, fftw_direction dir) {
    if (plan_ == nullptr || n0 != n_[0] || n1 != n_[1] || n2 != n_[2] || dir != dir_) {
      release();
      // FFTW indexes the whole array with int.
      assert(n0 * n1 * n2 <= static_cast<std::uint64_t>(INT_MAX));
      plan_ = fftw3d_create_plan(fftwInt(n0), fftwInt(n1), fftwInt(n2), dir, kFftwPlanFlags);
      n_[0] = n0;
      n_[1] = n1;
      n_[2] = n2;
      dir_ = dir;
    }
    return plan_;
  }

 private:
  void release() {
    if (plan_ != nullptr) fftwnd_destroy_plan(plan_);
    plan_ = nullptr;
  }

  fftwnd_plan plan_ = nullptr;
  std::uint64_t n_[3] = {0, 0, 0};
  fftw_direction dir_ = FFTW_FORWARD;
};

namespace detail {

inline void storeKernelValue(double& to, double v) { to = v; }
inline void storeKernelValue(fftw_complex& to, std::complex<double> const& v) {
  to.re = v.real();
  to.im = v.imag();
}

// Offset of index i on a doubled axis of size 2n: i, 0 at the middle i = n,
// 2n - i above it.
inline std::uint64_t toeplitzOffset(std::uint64_t i, std::uint64_t n) {
  return i < n ? i : (i == n ? 0 : 2 * n - i);
}

}  // namespace detail

// Samples the kernel on the doubled grid n2[0] x n2[1] x n2[2] of steps h:
// K(i, j, k) = kernel(|(d(i) hx, d(j) hy, d(k) hz)|) at (i * n2[1] + j) * n2[2] + k,
// with d the offset above, so the array is even along each axis separately.
// The n distinct offsets per axis are evaluated once and mirrored.
template <class KernelArray, class Kernel>
void setupKernelTopelitz(std::uint64_t const* n2, double const* h, KernelArray& x,
                         Kernel const& kernel) {
  std::uint64_t const n0 = n2[0] / 2, n1 = n2[1] / 2, n2h = n2[2] / 2;
  auto at = [&](std::uint64_t i, std::uint64_t j, std::uint64_t k) {
    return (i * n2[1] + j) * n2[2] + k;
  };
  for (std::uint64_t i = 0; i < n0; ++i) {
    double const rx = static_cast<double>(i) * h[0];
    for (std::uint64_t j = 0; j < n1; ++j) {
      double const ry = static_cast<double>(j) * h[1];
      for (std::uint64_t k = 0; k < n2h; ++k) {
        double const rz = static_cast<double>(k) * h[2];
        detail::storeKernelValue(x[at(i, j, k)], kernel(std::sqrt(rx * rx + ry * ry + rz * rz)));
      }
    }
  }
  for (std::uint64_t i = 0; i < n2[0]; ++i) {
    std::uint64_t const di = detail::toeplitzOffset(i, n0);
    for (std::uint64_t j = 0; j < n2[1]; ++j) {
      std::uint64_t const dj = detail::toeplitzOffset(j, n1);
      bool const inOctant = i < n0 && j < n1;
      for (std::uint64_t k = inOctant ? n2h : 0; k < n2[2]; ++k)
        x[at(i, j, k)] = x[at(di, dj, detail::toeplitzOffset(k, n2h))];
    }
  }
}

namespace detail {

// The passes of the convolution with their cached plans and work lines.
// Copies start without plans or work lines and make their own.
class ConvPasses {
 public:
  // x-lines transformed together: their gather from the grid data reads
  // kXLines neighbouring values instead of one per strided access.
  static constexpr std::uint64_t kXLines = 8;

  ConvPasses() = default;
  ~ConvPasses() { delete[] work_; }
  ConvPasses(ConvPasses const&) {}
  // Plans and work lines are this object's own scratch: an assignment keeps them.
  ConvPasses& operator=(ConvPasses const&) { return *this; }

  // The work lines for a doubled x size n2x: obtained once, kept while the
  // size stays; null when they cannot be obtained.
  fftw_complex* workLines(std::uint64_t n2x) {
    std::uint64_t const n = kXLines * n2x;
    if (work_ == nullptr || workSize_ != n) {
      delete[] work_;
      work_ = new (std::nothrow) fftw_complex[n];
      workSize_ = work_ == nullptr ? 0 : n;
    }
    return work_;
  }

  // The convolution in place on the grid data g of an n[0] x n[1] x n[2]
  // grid; spectrum(i, j, k) gives the kernel spectrum on the doubled grid;
  // work from workLines.
  template <class Spectrum>
  void run(std::uint64_t const* n, fftw_complex* g, fftw_complex* work,
           Spectrum const& spectrum) {
    Sizes const s(n);
    passZ(s, g, zFwd_, FFTW_BACKWARD);
    passY(s, g, yFwd_, FFTW_BACKWARD);
    passX(s, g, work, spectrum);
    passY(s, g, yInv_, FFTW_FORWARD);
    passZ(s, g, zInv_, FFTW_FORWARD);
    std::uint64_t const length1D = n[0] * n[1] * n[2];
    double const scale = 1.0 / static_cast<double>(8 * length1D);
    for (std::uint64_t i = 0; i < 4 * length1D; ++i) {
      g[i].re *= scale;
      g[i].im *= scale;
    }
  }

 private:
  struct Sizes {
    explicit Sizes(std::uint64_t const* n)
        : nx(n[0]), ny(n[1]), n2x(2 * n[0]), n2y(2 * n[1]), n2z(2 * n[2]) {}
    std::uint64_t nx, ny, n2x, n2y, n2z;
  };

  // Along z, only the first ny lines of each x-slab: the lines above are
  // zero on the way in and never read on the way out.
  static void passZ(Sizes const& s, fftw_complex* g, FftPlan1D& plan, fftw_direction dir) {
    fftw_plan p = plan.get(s.n2z, dir, g, 1);
    for (std::uint64_t i = 0; i < s.nx; ++i)
      fftw(p, fftwInt(s.ny), g + i * s.n2y * s.n2z, 1, fftwInt(s.n2z), nullptr, 0, 0);
  }

  // Along y, all 2nz lines of each x-slab.
  static void passY(Sizes const& s, fftw_complex* g, FftPlan1D& plan, fftw_direction dir) {
    fftw_plan p = plan.get(s.n2y, dir, g, s.n2z);
    for (std::uint64_t i = 0; i < s.nx; ++i)
      fftw(p, fftwInt(s.n2z), g + i * s.n2y * s.n2z, fftwInt(s.n2z), 1, nullptr, 0, 0);
  }

  // Along x: each line (j, k) is copied out zero-padded to 2nx, transformed,
  // multiplied by the spectrum, transformed back and its first nx values
  // copied back. Lines k0 .. k0 + kXLines - 1 go together, one after another
  // in the work lines.
  template <class Spectrum>
  void passX(Sizes const& s, fftw_complex* g, fftw_complex* work, Spectrum const& spectrum) {
    std::uint64_t const nx = s.nx, n2x = s.n2x, n2y = s.n2y, n2z = s.n2z;
    std::uint64_t const stride = n2y * n2z;
    fftw_plan fwd = xFwd_.get(n2x, FFTW_BACKWARD);
    fftw_plan inv = xInv_.get(n2x, FFTW_FORWARD);
    for (std::uint64_t j = 0; j < n2y; ++j) {
      for (std::uint64_t k0 = 0; k0 < n2z; k0 += kXLines) {
        std::uint64_t const lines = n2z - k0 < kXLines ? n2z - k0 : kXLines;
        fftw_complex* line0 = g + j * n2z + k0;
        for (std::uint64_t i = 0; i < nx; ++i)
          for (std::uint64_t t = 0; t < lines; ++t) work[t * n2x + i] = line0[i * stride + t];
        for (std::uint64_t t = 0; t < lines; ++t)
          for (std::uint64_t i = nx; i < n2x; ++i) work[t * n2x + i] = fftw_complex{0.0, 0.0};
        fftw(fwd, fftwInt(lines), work, 1, fftwInt(n2x), nullptr, 0, 0);
        for (std::uint64_t i = 0; i < n2x; ++i) {
          for (std::uint64_t t = 0; t < lines; ++t) {
            fftw_complex const sv = spectrum(i, j, k0 + t);
            fftw_complex& w = work[t * n2x + i];
            double const re = w.re * sv.re - w.im * sv.im;
            w.im = w.re * sv.im + w.im * sv.re;
            w.re = re;
          }
        }
        fftw(inv, fftwInt(lines), work, 1, fftwInt(n2x), nullptr, 0, 0);
        for (std::uint64_t i = 0; i < nx; ++i)
          for (std::uint64_t t = 0; t < lines; ++t) line0[i * stride + t] = work[t * n2x + i];
      }
    }
  }

  FftPlan1D zFwd_, zInv_, yFwd_, yInv_, xFwd_, xInv_;
  fftw_complex* work_ = nullptr;
  std::uint64_t workSize_ = 0;
};

// What both convolutions hold: the grid sizes, the step per axis, the
// doubled sizes, N, 8N (kernel array) and 4N (grid-data array), the two
// flags, the kernel and the cached plans.
template <class Kernel>
class Fast3DConvBase {
 public:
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

  std::uint64_t const* size() const { return n_; }
  double const* step() const { return step_; }
  std::uint64_t const* doubledSize() const { return doubled_; }
  std::uint64_t length1D() const { return length1D_; }
  std::uint64_t length1D8() const { return length1D8_; }
  std::uint64_t length1D4() const { return length1D4_; }
  bool isKernelSetup() const { return isKernelSetup_; }
  bool isKernelTransformed() const { return isKernelTransformed_; }

 protected:
  Fast3DConvBase() = default;
  explicit Fast3DConvBase(Kernel const& kernel) : kernel_(kernel) {}

  // The convolution runs in place in result: in is copied there first
  // unless they are the same array.
  template <class GridArray>
  void copyOperand(GridArray const& in, GridArray& result) const {
    if (&in == &result) return;
    assert(in.size() == length1D4_);
    std::memcpy(static_cast<void*>(result.data()), in.data(), length1D4_ * sizeof(fftw_complex));
  }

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
  ConvPasses passes_;
};

}  // namespace detail

}  // namespace rezu

#endif
