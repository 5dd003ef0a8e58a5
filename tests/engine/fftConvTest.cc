// FFT convolution of grid data with the 1/r and e^(ikr)/r kernels, against a
// direct O(N^2) sum over grid-point pairs with the kernel evaluated here, and
// against the algorithm with plans made at every call.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "inc/gridData.h"
#include "inc/kernel.h"
#include "inc/x3dconv_cc.h"
#include "inc/x3dconv_rc.h"

using C = std::complex<double>;

namespace {

using StaticData = rezu::GridData<double, C, rezu::OneOverR>;
using RealKData = rezu::GridData<C, C, rezu::EikrOverR<double>>;
using ComplexKData = rezu::GridData<C, C, rezu::EikrOverR<C>>;

// Point counts of the physical grid and one step h shared by the three axes. The kernel arrays
// cover twice the count along each axis.
struct Size {
  std::uint64_t nx, ny, nz;
  double h;
};

std::string name(Size const& s) {
  return std::to_string(s.nx) + "x" + std::to_string(s.ny) + "x" + std::to_string(s.nz);
}

// Small grids, cubic and not, with odd and even sizes.
const Size kSizes[] = {{4, 4, 4, 0.5}, {3, 5, 4, 0.3}, {2, 6, 3, 1.1},  {5, 3, 7, 0.25},
                       {1, 4, 2, 0.7}, {6, 1, 5, 0.4}, {8, 4, 16, 0.2}};

// The kernels written out here, independent of inc/kernel.h.
C oneOverR(double r) { return C(1.0 / r, 0.0); }
// k is captured by value, so the returned function stays usable after the argument has gone. A
// real k arrives here converted to a complex with zero imaginary part.
std::function<C(double)> eikrOverR(C k) {
  return [k](double r) { return std::exp(C(0.0, 1.0) * k * r) / r; };
}

const double kRealK = 2.7;
// The negative imaginary part makes |e^(ikr)| = e^(2.4 r), so the factor grows with distance, to
// about 11 at r = 1. A sign or conjugation slip in k would turn growth into decay and show at
// once.
const C kComplexK(-1.9, -2.4);

// Brings a grid to the state convolve() needs. The order is fixed: sampling uses the kernel and
// sizes set before it, and the transform asserts that the samples exist.
template <class Data, class Kernel>
void prepare(Data& d, Size const& s, Kernel const& kernel) {
  // Starting from reset lets the same object be prepared again after use, with another kernel or
  // size.
  d.reset();
  d.resize(s.nx, s.ny, s.nz, s.h);
  d.conv_.setKernel(kernel);
  d.conv_.setupKernel(d.kernel_);
  // The transform works in place: from here on d.kernel_ holds the spectrum and no longer the
  // samples. Tests that look at samples therefore do these steps themselves and stop before this
  // one.
  d.conv_.fftOnKernel(d.kernel_);
}

// Grid values in (x, y, z) order, x slowest.
std::vector<C> randomCharges(Size const& s, unsigned seed) {
  // A fixed seed repeats the same charges, so a test can rebuild its input instead of keeping it.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<C> q(s.nx * s.ny * s.nz);
  for (auto& v : q) v = C(u(gen), u(gen));
  return q;
}

template <class Data>
void load(Data& d, Size const& s, std::vector<C> const& q) {
  // The array is longer than the physical grid, as y and z are doubled for padding. The padding
  // must be zero or the cyclic convolution would mix in stray charges, and an earlier convolution
  // has overwritten this array with its output.
  for (std::uint64_t n = 0; n < d.gridData_.size(); ++n) d.gridData_[n] = fftw_complex{0.0, 0.0};
  // m follows the loops, so m = (i ny + j) nz + k in the unpadded vector, while gridData_(i, j, k)
  // applies the padded layout itself.
  std::uint64_t m = 0;
  for (std::uint64_t i = 0; i < s.nx; ++i)
    for (std::uint64_t j = 0; j < s.ny; ++j)
      for (std::uint64_t k = 0; k < s.nz; ++k, ++m)
        d.gridData_(i, j, k) = fftw_complex{q[m].real(), q[m].imag()};
}

// Reads back just the physical nx by ny by nz corner, in the order load() uses, so results compare
// element by element with the charges and with directConvolve().
template <class Data>
std::vector<C> unload(Data const& d, Size const& s) {
  std::vector<C> out;
  for (std::uint64_t i = 0; i < s.nx; ++i)
    for (std::uint64_t j = 0; j < s.ny; ++j)
      for (std::uint64_t k = 0; k < s.nz; ++k) {
        fftw_complex const v = d.gridData_(i, j, k);
        out.push_back(C(v.re, v.im));
      }
  return out;
}

// The product replaces the charges in gridData_, so q is loaded afresh at each call. The kernel
// must have been through prepare() or the same steps.
template <class Data>
std::vector<C> convolve(Data& d, Size const& s, std::vector<C> const& q) {
  load(d, s, q);
  d.convolve();
  return unload(d, s);
}

// Takes signed index differences in grid steps. Squaring removes the sign, so (-2, 0, 0) and (2,
// 0, 0) give the same r.
double distance(Size const& s, long di, long dj, long dk) {
  double const x = static_cast<double>(di) * s.h, y = static_cast<double>(dj) * s.h,
               z = static_cast<double>(dk) * s.h;
  return std::sqrt(x * x + y * y + z * z);
}

// out(p) = sum over q of K(|p - q|) q(q); the zero offset adds nothing.
std::vector<C> directConvolve(Size const& s, std::function<C(double)> const& K,
                              std::vector<C> const& q) {
  std::vector<C> out(q.size(), C(0.0));
  // Signed counts keep i - a negative when a > i; with the unsigned counts of Size the difference
  // would wrap to a huge number.
  long const nx = static_cast<long>(s.nx), ny = static_cast<long>(s.ny),
             nz = static_cast<long>(s.nz);
  std::size_t p = 0;
  for (long i = 0; i < nx; ++i)
    for (long j = 0; j < ny; ++j)
      for (long k = 0; k < nz; ++k, ++p) {
        // m restarts for each output point and runs through the sources in the order of q. The
        // term with p = q is left out because 1/r has no finite value there.
        std::size_t m = 0;
        for (long a = 0; a < nx; ++a)
          for (long b = 0; b < ny; ++b)
            for (long c = 0; c < nz; ++c, ++m)
              if (a != i || b != j || c != k) out[p] += K(distance(s, i - a, j - b, k - c)) * q[m];
      }
  return out;
}

double maxAbs(std::vector<C> const& v) {
  double m = 0.0;
  for (C const& x : v) m = std::max(m, std::abs(x));
  return m;
}

// Largest absolute error over the largest reference value, not a pointwise ratio: where charges
// nearly cancel, a tiny reference value would make harmless rounding look large. The reference
// must not be all zero, and got must be at least as long as ref.
double relativeError(std::vector<C> const& got, std::vector<C> const& ref) {
  double e = 0.0;
  for (std::size_t n = 0; n < ref.size(); ++n) e = std::max(e, std::abs(got[n] - ref[n]));
  return e / maxAbs(ref);
}

}  // namespace

TEST(Fast3DConv, EqualsDirectConvolutionForEveryKernel) {
  // The seed advances with the size, so each grid has its own charges, while the three kernels on
  // one grid share them.
  unsigned seed = 1;
  for (Size const& s : kSizes) {
    SCOPED_TRACE(name(s));
    std::vector<C> const q = randomCharges(s, seed++);
    StaticData st;
    prepare(st, s, rezu::OneOverR());
    EXPECT_LT(relativeError(convolve(st, s, q), directConvolve(s, oneOverR, q)), 1e-12);
    RealKData rk;
    prepare(rk, s, rezu::EikrOverR<double>(kRealK));
    EXPECT_LT(relativeError(convolve(rk, s, q), directConvolve(s, eikrOverR(kRealK), q)), 1e-12);
    ComplexKData ck;
    prepare(ck, s, rezu::EikrOverR<C>(kComplexK));
    EXPECT_LT(relativeError(convolve(ck, s, q), directConvolve(s, eikrOverR(kComplexK), q)),
              1e-12);
  }
}

// A single charge c at q gives c K(p - q) at every p: offsets of either sign
// along each axis, and 0 at p = q.
TEST(Fast3DConv, SingleChargeGivesTheKernelAtTheOffset) {
  // The charge at (2, 1, 4) lies inside this grid, so the offsets run from -2 to 2 in x, -1 to 2
  // in y and -4 to 1 in z. The literal loop bounds in check must match these counts.
  Size const s{5, 4, 6, 0.35};
  std::uint64_t const qi = 2, qj = 1, qk = 4;
  C const c(0.7, -0.2);
  std::vector<C> q(s.nx * s.ny * s.nz, C(0.0));
  // Flat index of the charge: (2 * 4 + 1) * 6 + 4 = 58.
  q[(qi * s.ny + qj) * s.nz + qk] = c;
  auto check = [&](std::vector<C> const& out, std::function<C(double)> const& K) {
    std::size_t p = 0;
    for (long i = 0; i < 5; ++i)
      for (long j = 0; j < 4; ++j)
        for (long k = 0; k < 6; ++k, ++p) {
          // The casts come before the subtraction so that it is signed. At the charge itself the
          // three differences are integer zeros, which makes r exactly 0 and the comparison below
          // reliable.
          double const r = distance(s, i - long(qi), j - long(qj), k - long(qk));
          C const ref = r == 0.0 ? C(0.0) : c * K(r);
          // The bound is absolute, scaled by |c| / h, the static potential one step from the
          // charge: 0.728 / 0.35 is about 2.08, which gives about 2.1e-13.
          EXPECT_LT(std::abs(out[p] - ref), 1e-13 * std::abs(c) / s.h)
              << "(" << i << ", " << j << ", " << k << ")";
        }
  };
  StaticData st;
  prepare(st, s, rezu::OneOverR());
  check(convolve(st, s, q), oneOverR);
  RealKData rk;
  prepare(rk, s, rezu::EikrOverR<double>(kRealK));
  check(convolve(rk, s, q), eikrOverR(kRealK));
  ComplexKData ck;
  prepare(ck, s, rezu::EikrOverR<C>(kComplexK));
  check(convolve(ck, s, q), eikrOverR(kComplexK));
}

// With k = 0 both complex kernels sample exactly (1/r, 0); their spectrum is
// the real path's packed one, and so is their convolution.
TEST(Fast3DConv, ZeroWaveNumberMatchesTheRealPath) {
  for (Size const& s : kSizes) {
    SCOPED_TRACE(name(s));
    StaticData st;
    // The steps of prepare() are written out because the samples have to be compared before
    // fftOnKernel() overwrites them. The static kernel has no parameter, so the default one
    // serves.
    st.reset();
    st.resize(s.nx, s.ny, s.nz, s.h);
    st.conv_.setupKernel(st.kernel_);
    RealKData rk;
    ComplexKData ck;
    rk.reset();
    rk.resize(s.nx, s.ny, s.nz, s.h);
    ck.reset();
    ck.resize(s.nx, s.ny, s.nz, s.h);
    rk.conv_.setKernel(rezu::EikrOverR<double>(0.0));
    ck.conv_.setKernel(rezu::EikrOverR<C>(C(0.0)));
    rk.conv_.setupKernel(rk.kernel_);
    ck.conv_.setupKernel(ck.kernel_);
    // Equality is exact here, since e^0 is exactly 1 and leaves the quotient 1/r unchanged. Both
    // layouts hold one entry per point of the doubled grid, e.g. 8 * 64 = 512 for 4x4x4.
    for (std::uint64_t n = 0; n < st.kernel_.size(); ++n) {
      ASSERT_EQ(rk.kernel_[n].re, st.kernel_[n]) << n;
      ASSERT_EQ(rk.kernel_[n].im, 0.0) << n;
      ASSERT_EQ(ck.kernel_[n].re, st.kernel_[n]) << n;
      ASSERT_EQ(ck.kernel_[n].im, 0.0) << n;
    }
    st.conv_.fftOnKernel(st.kernel_);
    rk.conv_.fftOnKernel(rk.kernel_);
    ck.conv_.fftOnKernel(ck.kernel_);

    // The real transform's 8N doubles, read as complex, cover nz values along z, and the separate
    // speq array holds the rest. The view is indexed like a full spectrum, with k up to 2 nz - 1.
    StaticData::Conv::Spectrum const packed{st.kernel_.complexData(), st.kernel_.speq(),
                                            2 * s.nx, 2 * s.ny, s.nz};
    double fmax = 0.0, err = 0.0;
    for (std::uint64_t i = 0; i < 2 * s.nx; ++i)
      for (std::uint64_t j = 0; j < 2 * s.ny; ++j)
        for (std::uint64_t k = 0; k < 2 * s.nz; ++k) {
          fftw_complex const f = rk.kernel_(i, j, k), p = packed(i, j, k);
          fmax = std::max(fmax, std::abs(C(f.re, f.im)));
          err = std::max(err, std::abs(C(f.re - p.re, f.im - p.im)));
        }
    // Measured against the largest coefficient, because small coefficients carry rounding from the
    // large ones.
    EXPECT_LT(err, 1e-13 * fmax);

    std::vector<C> const q = randomCharges(s, 7);
    std::vector<C> const ref = convolve(st, s, q);
    EXPECT_LT(relativeError(convolve(rk, s, q), ref), 1e-13);
    EXPECT_LT(relativeError(convolve(ck, s, q), ref), 1e-13);
  }
}

// A second product gives the same output and leaves the spectrum as it was.
TEST(Fast3DConv, RepeatedProductsAreIdentical) {
  Size const s{4, 3, 5, 0.6};
  std::vector<C> const q = randomCharges(s, 3);
  StaticData st;
  prepare(st, s, rezu::OneOverR());
  // The packed spectrum lives in two arrays, so both are saved; a product that altered just the
  // speq part would otherwise go unnoticed.
  std::vector<double> const spectrum(st.kernel_.data(), st.kernel_.data() + st.kernel_.size());
  std::vector<fftw_complex> const plane(st.kernel_.speq(),
                                        st.kernel_.speq() + st.kernel_.speqSize());
  std::vector<C> const first = convolve(st, s, q);
  // Bitwise equal input and the same plans must give equal output, so no tolerance is used.
  EXPECT_EQ(convolve(st, s, q), first);
  // Comparing bytes is stricter than comparing values: it also notices 0.0 turning into -0.0.
  EXPECT_EQ(std::memcmp(spectrum.data(), st.kernel_.data(), spectrum.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(plane.data(), st.kernel_.speq(), plane.size() * sizeof(fftw_complex)), 0);

  ComplexKData ck;
  prepare(ck, s, rezu::EikrOverR<C>(kComplexK));
  std::vector<fftw_complex> const cspec(ck.kernel_.data(), ck.kernel_.data() + ck.kernel_.size());
  std::vector<C> const cfirst = convolve(ck, s, q);
  EXPECT_EQ(convolve(ck, s, q), cfirst);
  EXPECT_EQ(std::memcmp(cspec.data(), ck.kernel_.data(), cspec.size() * sizeof(fftw_complex)), 0);

  // Output into another array leaves the input as it was.
  ComplexKData::GridArray out;
  // The result array takes the physical counts and pads itself like gridData_; operator() asserts
  // that its size is 4 nx ny nz.
  out.resize(s.nx, s.ny, s.nz);
  load(ck, s, q);
  ck.conv_(ck.kernel_, ck.gridData_, out);
  EXPECT_EQ(unload(ck, s), q);
  // Output to a separate array must match the in-place result exactly, not just within rounding.
  for (std::uint64_t i = 0, m = 0; i < s.nx; ++i)
    for (std::uint64_t j = 0; j < s.ny; ++j)
      for (std::uint64_t k = 0; k < s.nz; ++k, ++m)
        EXPECT_EQ(C(out(i, j, k).re, out(i, j, k).im), cfirst[m]);
}

// The sampled kernel is even along each axis, and the middle index of each
// doubled axis holds the kernel at offset 0 along that axis.
TEST(Fast3DConv, KernelSamplesAreEvenWithTheMiddleAtOffsetZero) {
  Size const s{3, 4, 2, 0.5};
  StaticData st;
  st.reset();
  st.resize(s.nx, s.ny, s.nz, s.h);
  st.conv_.setupKernel(st.kernel_);
  ComplexKData ck;
  ck.reset();
  ck.resize(s.nx, s.ny, s.nz, s.h);
  ck.conv_.setKernel(rezu::EikrOverR<C>(kComplexK));
  ck.conv_.setupKernel(ck.kernel_);
  std::uint64_t const n[3] = {s.nx, s.ny, s.nz};
  auto offset = [](std::uint64_t i, std::uint64_t m) -> long {
    // For m = 4 the indices 0 to 7 map to offsets 0, 1, 2, 3, 0, 3, 2, 1: the upper half holds the
    // negative offsets. Points on a grid of m differ by at most m - 1, so the sample at m never
    // enters a physical result.
    return i < m ? long(i) : (i == m ? 0 : long(2 * m - i));
  };
  for (std::uint64_t i = 0; i < 2 * n[0]; ++i)
    for (std::uint64_t j = 0; j < 2 * n[1]; ++j)
      for (std::uint64_t k = 0; k < 2 * n[2]; ++k) {
        double const r = distance(s, offset(i, n[0]), offset(j, n[1]), offset(k, n[2]));
        double const ref = r == 0.0 ? 0.0 : 1.0 / r;
        // The tolerance shrinks with the reference, so where all three offsets are 0 the stored
        // sample must be exactly 0.
        EXPECT_NEAR(st.kernel_(i, j, k), ref, 1e-15 * ref) << i << " " << j << " " << k;
        C const cref = r == 0.0 ? C(0.0) : eikrOverR(kComplexK)(r);
        fftw_complex const v = ck.kernel_(i, j, k);
        // LE and not LT: at zero offset both sides are 0, and a strict comparison would fail.
        EXPECT_LE(std::abs(C(v.re, v.im) - cref), 1e-14 * std::abs(cref));
      }
  // Along x the middle is offset 0: K(nx, j, k) = K(0, j, k), e.g. 1/hy at j = 1.
  EXPECT_EQ(st.kernel_(s.nx, 1, 0), 1.0 / s.h);
  // With all three indices in the middle the distance is 0, so the sample is the excluded self
  // term.
  EXPECT_EQ(st.kernel_(s.nx, s.ny, s.nz), 0.0);
  EXPECT_EQ(st.kernel_(1, s.ny, 0), 1.0 / s.h);
  EXPECT_EQ(st.kernel_(0, 1, s.nz), 1.0 / s.h);
}

namespace {

// The convolution with plans made for each call and one line per x-line,
// given the spectrum S(i, j, k) of the doubled grid.
void perCallConvolution(Size const& s, fftw_complex* g,
                        std::function<fftw_complex(std::uint64_t, std::uint64_t,
                                                   std::uint64_t)> const& S) {
  // FFTW 2 takes int lengths and strides. Only y and z are doubled in g, which has nx * n2y * n2z
  // entries; x is doubled in the work line below.
  int const nx = int(s.nx), ny = int(s.ny), n2x = 2 * nx, n2y = 2 * ny, n2z = 2 * int(s.nz);
  // FFTW_ESTIMATE chooses a plan without timing runs, so equal sizes give equal plans and the
  // results can be compared bit for bit. It also leaves the data in g alone while planning.
  int const flags = FFTW_IN_PLACE | FFTW_ESTIMATE;
  auto zPass = [&](fftw_direction dir) {
    for (int i = 0; i < nx; ++i) {
      fftw_plan p = fftw_create_plan_specific(n2z, dir, flags, g, 1, nullptr, 0);
      // Transforms ny adjacent lines of stride 1, n2z apart. The rows from ny to n2y - 1 are
      // skipped: they are zero on the way in and not wanted on the way out.
      fftw(p, ny, g + i * n2y * n2z, 1, n2z, nullptr, 0, 0);
      fftw_destroy_plan(p);
    }
  };
  auto yPass = [&](fftw_direction dir) {
    for (int i = 0; i < nx; ++i) {
      fftw_plan p = fftw_create_plan_specific(n2y, dir, flags, g, n2z, nullptr, 0);
      // Here stride and distance swap: n2z lines with stride n2z, one element apart. All k are
      // needed, because the z pass has filled the padded half.
      fftw(p, n2z, g + i * n2y * n2z, n2z, 1, nullptr, 0, 0);
      fftw_destroy_plan(p);
    }
  };
  // z goes before y on the way in and after it on the way out, which is what allows the z pass to
  // skip the padded rows. The kernel is even, so swapping both directions would give the same
  // convolution mathematically, but rounding could differ and the comparison is exact.
  zPass(FFTW_BACKWARD);
  yPass(FFTW_BACKWARD);
  std::vector<fftw_complex> work(n2x);
  fftw_plan fwd = fftw_create_plan(n2x, FFTW_BACKWARD, flags);
  fftw_plan inv = fftw_create_plan(n2x, FFTW_FORWARD, flags);
  for (int j = 0; j < n2y; ++j)
    for (int k = 0; k < n2z; ++k) {
      // Zero padding along x happens in this line, so g never needs the second half of the x
      // range.
      for (int i = 0; i < n2x; ++i)
        work[i] = i < nx ? g[(i * n2y + j) * n2z + k] : fftw_complex{0.0, 0.0};
      fftw_one(fwd, work.data(), nullptr);
      for (int i = 0; i < n2x; ++i) {
        fftw_complex const v = S(i, j, k);
        // The new real part waits in re because the imaginary part still needs the old one: (1 +
        // 2i)(3 + 4i) gives re = 3 - 8 = -5 and im = 4 + 6 = 10.
        double const re = work[i].re * v.re - work[i].im * v.im;
        work[i].im = work[i].re * v.im + work[i].im * v.re;
        work[i].re = re;
      }
      fftw_one(inv, work.data(), nullptr);
      // Entries from nx on are the padded half of the cyclic result and are dropped.
      for (int i = 0; i < nx; ++i) g[(i * n2y + j) * n2z + k] = work[i];
    }
  fftw_destroy_plan(fwd);
  fftw_destroy_plan(inv);
  yPass(FFTW_FORWARD);
  zPass(FFTW_FORWARD);
  // FFTW does not normalise, so a transform and its inverse multiply by the length, in total 2nx *
  // 2ny * 2nz = 8N. For 4x4x4 the scale is 1/512.
  double const scale = 1.0 / (8.0 * double(s.nx * s.ny * s.nz));
  for (std::uint64_t n = 0; n < 4 * s.nx * s.ny * s.nz; ++n) {
    g[n].re *= scale;
    g[n].im *= scale;
  }
}

// Expects d prepared, with S giving the spectrum that d itself multiplies by. Both algorithms then
// differ just in how they handle plans and work lines, so their results must agree to the last
// bit.
template <class Data>
void expectSameAsPerCall(Data& d, Size const& s,
                         std::function<fftw_complex(std::uint64_t, std::uint64_t,
                                                    std::uint64_t)> const& S) {
  std::vector<C> const q = randomCharges(s, 11);
  load(d, s, q);
  // Copied after load(), so the reference starts from the same padded data as the class and works
  // on its own array.
  typename Data::GridArray g = d.gridData_;
  perCallConvolution(s, g.data(), S);
  // The later rounds run with plans and work lines that have already been used, where leftovers
  // from a previous call would show.
  for (int round = 0; round < 3; ++round) {
    load(d, s, q);
    d.convolve();
    for (std::uint64_t i = 0; i < s.nx; ++i)
      for (std::uint64_t j = 0; j < s.ny; ++j)
        for (std::uint64_t k = 0; k < s.nz; ++k) {
          fftw_complex const a = d.gridData_(i, j, k), b = g(i, j, k);
          ASSERT_EQ(a.re, b.re);
          ASSERT_EQ(a.im, b.im);
        }
  }
}

}  // namespace

// Cached plans and work lines give exactly the per-call algorithm's result.
TEST(Fast3DConv, CachedPlansGiveThePerCallResult) {
  for (Size const& s : {Size{4, 4, 4, 0.5}, Size{5, 3, 7, 0.3}, Size{16, 8, 20, 0.1}}) {
    SCOPED_TRACE(name(s));
    StaticData st;
    prepare(st, s, rezu::OneOverR());
    // The reference reads the packed spectrum through the same view type as the class, so no
    // difference can come from unpacking.
    StaticData::Conv::Spectrum const packed{st.kernel_.complexData(), st.kernel_.speq(),
                                            2 * s.nx, 2 * s.ny, s.nz};
    expectSameAsPerCall(st, s, packed);
    ComplexKData ck;
    prepare(ck, s, rezu::EikrOverR<C>(kComplexK));
    // The complex path stores the full doubled spectrum, so it is read by index without unpacking.
    expectSameAsPerCall(ck, s, [&](std::uint64_t i, std::uint64_t j, std::uint64_t k) {
      return ck.kernel_(i, j, k);
    });
  }
}

// Copies of a used convolution make their own plans and work lines: the
// source can go, and each plan is destroyed once (checked under ASan).
TEST(Fast3DConv, CopiesOwnTheirPlans) {
  Size const s{4, 3, 5, 0.6};
  std::vector<C> const q = randomCharges(s, 5);
  std::vector<C> ref;
  RealKData copy, assigned;
  {
    RealKData d;
    prepare(d, s, rezu::EikrOverR<double>(kRealK));
    // Convolving before the copies are taken ensures that d has plans and work lines a shallow
    // copy would share. d is destroyed at the end of this block, before the copies are used.
    ref = convolve(d, s, q);
    copy = RealKData(d);
    assigned.conv_ = d.conv_;  // replaces plans that were never made
    assigned.kernel_ = d.kernel_;
    assigned.gridData_ = d.gridData_;
    // Self-assignment must not free the state it is about to copy; the convolution with assigned
    // below would reveal it.
    assigned.conv_ = assigned.conv_;
  }
  EXPECT_EQ(copy.conv_.kernel().waveNumber(), kRealK);
  EXPECT_EQ(convolve(copy, s, q), ref);
  EXPECT_EQ(convolve(assigned, s, q), ref);
  // Assignment over a convolution that holds plans of another size.
  StaticData big, small;
  prepare(big, Size{6, 6, 6, 0.2}, rezu::OneOverR());
  prepare(small, s, rezu::OneOverR());
  // The result is ignored: the call makes big hold plans for doubled lengths of 12, which the
  // assignment from small has to replace with those for 8, 6 and 10.
  convolve(big, Size{6, 6, 6, 0.2}, randomCharges(Size{6, 6, 6, 0.2}, 1));
  std::vector<C> const sref = convolve(small, s, q);
  big = small;
  EXPECT_EQ(convolve(big, s, q), sref);
}

// A new frequency: reset, resize, new kernel; the old state is gone.
TEST(Fast3DConv, ResetForANewKernel) {
  Size const s{3, 4, 5, 0.45};
  std::vector<C> const q = randomCharges(s, 9);
  ComplexKData d;
  prepare(d, s, rezu::EikrOverR<C>(C(0.5, -3.0)));
  // Run for its side effects alone, so that reset() meets an object with a transformed kernel and
  // used plans.
  convolve(d, s, q);
  d.reset();
  EXPECT_FALSE(d.conv_.isKernelSetup());
  EXPECT_FALSE(d.conv_.isKernelTransformed());
  EXPECT_EQ(d.kernel_.size(), 0u);
  EXPECT_EQ(d.gridData_.size(), 0u);
  // The size is the same as before, so size checks could not catch an old spectrum left in place;
  // the comparison with the direct sum does.
  prepare(d, s, rezu::EikrOverR<C>(kComplexK));
  EXPECT_LT(relativeError(convolve(d, s, q), directConvolve(s, eikrOverR(kComplexK), q)), 1e-12);

  StaticData st;
  prepare(st, s, rezu::OneOverR());
  st.reset();
  EXPECT_EQ(st.kernel_.speq(), nullptr);
  EXPECT_EQ(st.kernel_.speqSize(), 0u);
}

// Counts of a grid of 1e9 points need 64 bits.
TEST(Fast3DConv, SizesOfLargeGridsInSixtyFourBits) {
  rezu::Fast3DConv<double, C, rezu::OneOverR> c;
  // No arrays are attached, so the test checks the counts without needing memory for such a grid.
  c.setSize(1024, 1024, 1000, 0.1, 0.1, 0.1);
  EXPECT_EQ(c.length1D(), 1048576000ull);
  // 8N = 8388608000 is beyond the unsigned 32-bit limit of 4294967295, and 4N = 4194304000 is
  // beyond the signed limit of 2147483647, while N itself fits both.
  EXPECT_EQ(c.length1D8(), 8388608000ull);
  EXPECT_EQ(c.length1D4(), 4194304000ull);
  EXPECT_EQ(c.doubledSize()[2], 2000u);
}

TEST(Fast3DConv, AssertionsNameTheirCondition) {
#ifdef NDEBUG
  // With NDEBUG the standard assert expands to nothing, so the statements below would not die.
  GTEST_SKIP() << "assertions are compiled out";
#else
  Size const s{2, 2, 2, 1.0};
  // Each death test runs its block in a child process and matches the message on stderr, including
  // the header name, so the real and complex paths are told apart. Here the array has 8 * 8 = 64
  // samples, while the convolution is set to 2x2x3 and expects 96.
  EXPECT_DEATH(
      {
        StaticData d;
        d.resize(2, 2, 2, 1.0);
        d.conv_.setSize(2, 2, 3, 1.0, 1.0, 1.0);
        d.conv_.setupKernel(d.kernel_);
      },
      "x3dconv_rc.*x.size\\(\\) == length1D8_");
  EXPECT_DEATH(
      {
        ComplexKData d;
        d.resize(2, 2, 2, 1.0);
        d.conv_.setSize(2, 3, 2, 1.0, 1.0, 1.0);
        d.conv_.setupKernel(d.kernel_);
      },
      "x3dconv_cc.*x.size\\(\\) == length1D8_");
  // resize() alone leaves the kernel unsampled, so the transform must refuse to run.
  EXPECT_DEATH(
      {
        StaticData d;
        d.resize(2, 2, 2, 1.0);
        d.conv_.fftOnKernel(d.kernel_);
      },
      "x3dconv_rc.*isKernelSetup_ == true");
  EXPECT_DEATH(
      {
        RealKData d;
        d.resize(2, 2, 2, 1.0);
        d.conv_.fftOnKernel(d.kernel_);
      },
      "x3dconv_cc.*isKernelSetup_ == true");
  // Sampled but not transformed: multiplying by raw samples would give plausible but wrong
  // numbers, so the product asserts the second flag too.
  EXPECT_DEATH(
      {
        StaticData d;
        d.resize(2, 2, 2, 1.0);
        d.conv_.setupKernel(d.kernel_);
        d.convolve();
      },
      "x3dconv_rc.*isKernelTransformed_ == true");
  EXPECT_DEATH(
      {
        ComplexKData d;
        d.resize(2, 2, 2, 1.0);
        d.conv_.setupKernel(d.kernel_);
        d.convolve();
      },
      "x3dconv_cc.*isKernelTransformed_ == true");
  // A 1x2x2 result has 4 * 4 = 16 padded entries where 4 * 8 = 32 are needed. The kernel is fully
  // prepared, so the size check is the one that fires.
  EXPECT_DEATH(
      {
        StaticData d;
        prepare(d, s, rezu::OneOverR());
        StaticData::GridArray small;
        small.resize(1, 2, 2);
        d.conv_(d.kernel_, d.gridData_, small);
      },
      "x3dconv_rc.*result.size\\(\\) == length1D4_");
  // Shortening y instead of x gives the same 16 entries against 32, now on the complex path.
  EXPECT_DEATH(
      {
        ComplexKData d;
        prepare(d, s, rezu::EikrOverR<C>(kComplexK));
        ComplexKData::GridArray small;
        small.resize(2, 1, 2);
        d.conv_(d.kernel_, d.gridData_, small);
      },
      "x3dconv_cc.*result.size\\(\\) == length1D4_");
#endif
}
