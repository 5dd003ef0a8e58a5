// Three-dimensional grid arrays over rezu::MyArray: the padded grid data and
// the kernel on the doubled grid, and the products with the projection and
// interpolation matrices.
#ifndef OMBRIX_INC_TARRAY_H
#define OMBRIX_INC_TARRAY_H

#include <fftw.h>

#include <cassert>
#include <complex>
#include <cstdint>
#include <new>
#include <vector>

#include "inc/myArray.h"
#include "inc/spMat.h"

namespace rezu {

// Grid data padded along y and z: nx * 2ny * 2nz values.
struct GridDataTag {};
// A kernel on the doubled grid: 2nx * 2ny * 2nz values.
struct KernelTag {};

namespace detail {
template <class Tag>
struct TArrayLayout;
template <>
struct TArrayLayout<GridDataTag> {
  static std::uint64_t length(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz) {
    return 4 * nx * ny * nz;
  }
};
template <>
struct TArrayLayout<KernelTag> {
  static std::uint64_t length(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz) {
    return 8 * nx * ny * nz;
  }
};

// Storage and sizes common to every instance.
template <class T, class Tag>
class TArrayBase {
 public:
  TArrayBase() : nx_(0), ny_(0), nz_(0) {}

  void resize(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz) {
    a_.resize(TArrayLayout<Tag>::length(nx, ny, nz));
    nx_ = nx;
    ny_ = ny;
    nz_ = nz;
  }

  // Releases the storage; the sizes become 0.
  void clear() {
    a_.clear();
    nx_ = 0;
    ny_ = 0;
    nz_ = 0;
  }

  // Element (i, j, k) sits at (i * 2ny + j) * 2nz + k.
  std::uint64_t index(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
    return (i * 2 * ny_ + j) * 2 * nz_ + k;
  }
  T& operator()(std::uint64_t i, std::uint64_t j, std::uint64_t k) { return a_[index(i, j, k)]; }
  T const& operator()(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
    return a_[index(i, j, k)];
  }
  T& operator[](std::uint64_t n) { return a_[n]; }
  T const& operator[](std::uint64_t n) const { return a_[n]; }

  std::uint64_t size() const { return a_.size(); }
  T* data() { return a_.data(); }
  T const* data() const { return a_.data(); }
  std::uint64_t nx() const { return nx_; }
  std::uint64_t ny() const { return ny_; }
  std::uint64_t nz() const { return nz_; }

 protected:
  MyArray<T> a_;
  std::uint64_t nx_;
  std::uint64_t ny_;
  std::uint64_t nz_;
};
}  // namespace detail

// Instances: <fftw_complex, GridDataTag>, <fftw_complex, KernelTag> and
// <double, KernelTag> (specialised below).
template <class T, class Tag>
class TArray : public detail::TArrayBase<T, Tag> {};

// A real kernel on the doubled grid. After its transform the same storage is
// read as 2nx * 2ny * nz complex values, and the plane k = nz goes to speq_
// (2nx * 2ny complex values).
template <>
class TArray<double, KernelTag> : public detail::TArrayBase<double, KernelTag> {
 public:
  TArray() : speq_(nullptr), speqSize_(0) {}
  ~TArray() { delete[] speq_; }
  TArray(TArray const& other) : detail::TArrayBase<double, KernelTag>(other), speq_(nullptr),
                                speqSize_(0) {
    if (other.speq_ != nullptr) {
      allocSpeq(other.speqSize_);
      for (std::uint64_t n = 0; n < speqSize_; ++n) speq_[n] = other.speq_[n];
    }
  }
  TArray& operator=(TArray const& other) {
    if (this != &other) {
      TArray tmp(other);
      swap(tmp);
    }
    return *this;
  }
  void swap(TArray& other) noexcept {
    a_.swap(other.a_);
    std::swap(nx_, other.nx_);
    std::swap(ny_, other.ny_);
    std::swap(nz_, other.nz_);
    std::swap(speq_, other.speq_);
    std::swap(speqSize_, other.speqSize_);
  }

  void resize(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz) {
    detail::TArrayBase<double, KernelTag>::resize(nx, ny, nz);
    allocSpeq(4 * nx * ny);
  }

  // Releases the storage and the plane.
  void clear() {
    detail::TArrayBase<double, KernelTag>::clear();
    delete[] speq_;
    speq_ = nullptr;
    speqSize_ = 0;
  }

  // The transformed kernel as complex values: (i, j, k) at (i * 2ny + j) * nz + k.
  fftw_complex* complexData() { return reinterpret_cast<fftw_complex*>(a_.data()); }
  fftw_complex const* complexData() const {
    return reinterpret_cast<fftw_complex const*>(a_.data());
  }
  std::uint64_t complexIndex(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
    return (i * 2 * ny_ + j) * nz_ + k;
  }

  // Plane k = nz of the transform: (i, j) at i * 2ny + j.
  fftw_complex* speq() { return speq_; }
  fftw_complex const* speq() const { return speq_; }
  std::uint64_t speqSize() const { return speqSize_; }

 private:
  void allocSpeq(std::uint64_t n) {
    delete[] speq_;
    speq_ = new (std::nothrow) fftw_complex[n];
    assert(speq_ != 0);
    speqSize_ = n;
  }

  fftw_complex* speq_;
  std::uint64_t speqSize_;
};

// Projection: g[0 .. rows(P) - 1] = 0, then g[index] += w * x[c] for every
// entry (index, w) of every column c of P.
inline void matMultVec(TArray<fftw_complex, GridDataTag>& g, SpColMat<double> const& P,
                       std::complex<double> const* x) {
  fftw_complex* gd = g.data();
  std::uint64_t nRow = P.numRow();
  assert(nRow <= g.size());
  for (std::uint64_t n = 0; n < nRow; ++n) {
    gd[n].re = 0.0;
    gd[n].im = 0.0;
  }
  for (std::size_t c = 0; c < P.numCol(); ++c) {
    double xr = x[c].real(), xi = x[c].imag();
    for (auto const& e : P.col(c)) {
      assert(e.index < g.size());
      gd[e.index].re += e.value * xr;
      gd[e.index].im += e.value * xi;
    }
  }
}

// Interpolation: y[i] = sum over row i of w * g[index]; y keeps its size and
// must have at least rows(I) entries.
inline void matMultVec(std::vector<std::complex<double>>& y, SpRowMat<double> const& I,
                       TArray<fftw_complex, GridDataTag> const& g) {
  assert(y.size() >= I.numRow());
  fftw_complex const* gd = g.data();
  for (std::size_t i = 0; i < I.numRow(); ++i) {
    double sr = 0.0, si = 0.0;
    for (auto const& e : I.row(i)) {
      assert(e.index < g.size());
      sr += e.value * gd[e.index].re;
      si += e.value * gd[e.index].im;
    }
    y[i] = std::complex<double>(sr, si);
  }
}

}  // namespace rezu

#endif
