// A plain owning array of uninitialised elements (grid data, FFT kernels).
#ifndef OMBRIX_INC_MYARRAY_H
#define OMBRIX_INC_MYARRAY_H

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace rezu {

template <class T>
class MyArray {
 public:
  MyArray() : N_(0), p_(nullptr) {}
  ~MyArray() { delete[] p_; }

  // A copy gets its own storage (the contents are copied).
  MyArray(MyArray const& other) : N_(0), p_(nullptr) {
    if (other.N_ > 0) {
      resize(other.N_);
      std::memcpy(static_cast<void*>(p_), other.p_, N_ * sizeof(T));
    }
  }
  MyArray& operator=(MyArray const& other) {
    if (this != &other) {
      MyArray tmp(other);
      swap(tmp);
    }
    return *this;
  }
  MyArray(MyArray&& other) noexcept : N_(other.N_), p_(other.p_) {
    other.N_ = 0;
    other.p_ = nullptr;
  }
  MyArray& operator=(MyArray&& other) noexcept {
    swap(other);
    return *this;
  }
  void swap(MyArray& other) noexcept {
    std::swap(N_, other.N_);
    std::swap(p_, other.p_);
  }

  // Grows the storage when n exceeds the current length (contents are lost),
  // keeps it otherwise; the length becomes n.
  void resize(std::uint64_t n) {
    assert(n > 0);
    if (n > N_) {
      delete[] p_;
      p_ = new (std::nothrow) T[n];
      assert(p_ != 0);
    }
    N_ = n;
  }

  // Releases the storage; the length becomes 0.
  void clear() {
    delete[] p_;
    p_ = nullptr;
    N_ = 0;
  }

  T& operator[](std::uint64_t i) {
    assert(i < N_);
    return p_[i];
  }
  T const& operator[](std::uint64_t i) const {
    assert(i < N_);
    return p_[i];
  }

  std::uint64_t size() const { return N_; }
  T* data() { return p_; }
  T const* data() const { return p_; }

 private:
  std::uint64_t N_;
  T* p_;
};

}  // namespace rezu

#endif
