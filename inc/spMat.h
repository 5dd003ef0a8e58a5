// Sparse vectors of (index, value) entries and sparse matrices stored as
// one such vector per column or per row.
#ifndef OMBRIX_INC_SPMAT_H
#define OMBRIX_INC_SPMAT_H

#include <tnt/tnt_vec.h>

#include <cassert>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "inc/tntMatrix.h"

namespace rezu {

template <class T>
struct SpVecElement {
  std::uint64_t index;
  T value;
};

// Entries in append order; indices are neither sorted nor merged.
template <class T>
class SpVec {
 public:
  using Entry = SpVecElement<T>;
  using const_iterator = typename std::vector<Entry>::const_iterator;
  using iterator = typename std::vector<Entry>::iterator;

  void append(std::uint64_t index, T const& value) { entries_.push_back(Entry{index, value}); }
  void push_back(Entry const& e) { entries_.push_back(e); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() { entries_.clear(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Entry const& operator[](std::size_t k) const { return entries_[k]; }
  Entry& operator[](std::size_t k) { return entries_[k]; }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

// A matrix stored by columns; an entry's index is its row.
template <class T>
class SpColMat {
 public:
  // n columns and m rows; m == 0 means m = n.
  explicit SpColMat(std::size_t n = 0, std::size_t m = 0)
      : cols_(n), numRow_(m == 0 ? n : m), nnz_(0) {}

  std::size_t numCol() const { return cols_.size(); }
  std::size_t numRow() const { return numRow_; }

  SpVec<T>& col(std::size_t j) { return cols_[j]; }
  SpVec<T> const& col(std::size_t j) const { return cols_[j]; }
  SpVec<T>& operator[](std::size_t j) { return cols_[j]; }
  SpVec<T> const& operator[](std::size_t j) const { return cols_[j]; }

  // Appends (row, value) to column col.
  void insert(std::size_t row, std::size_t col, T const& value) {
    cols_[col].append(row, value);
  }

  // The stored non-zero count: 0 until a user counts and stores it.
  std::uint64_t nnz() const { return nnz_; }
  void setNnz(std::uint64_t n) { nnz_ = n; }
  std::uint64_t countNnz() const {
    std::uint64_t n = 0;
    for (auto const& c : cols_) n += c.size();
    return n;
  }

 private:
  std::vector<SpVec<T>> cols_;
  std::uint64_t numRow_;
  std::uint64_t nnz_;
};

// A matrix stored by rows; an entry's index is its column.
template <class T>
class SpRowMat {
 public:
  // n rows and m columns; m == 0 means m = n.
  explicit SpRowMat(std::size_t n = 0, std::size_t m = 0)
      : rows_(n), numCol_(m == 0 ? n : m), nnz_(0) {}

  std::size_t numRow() const { return rows_.size(); }
  std::size_t numCol() const { return numCol_; }

  SpVec<T>& row(std::size_t i) { return rows_[i]; }
  SpVec<T> const& row(std::size_t i) const { return rows_[i]; }
  SpVec<T>& operator[](std::size_t i) { return rows_[i]; }
  SpVec<T> const& operator[](std::size_t i) const { return rows_[i]; }

  // Appends (col, value) to row row.
  void insert(std::size_t row, std::size_t col, T const& value) {
    rows_[row].append(col, value);
  }

  std::uint64_t nnz() const { return nnz_; }
  void setNnz(std::uint64_t n) { nnz_ = n; }
  std::uint64_t countNnz() const {
    std::uint64_t n = 0;
    for (auto const& r : rows_) n += r.size();
    return n;
  }

 private:
  std::vector<SpVec<T>> rows_;
  std::uint64_t numCol_;
  std::uint64_t nnz_;
};

// y[i] = sum over row i of value * x[index] for every row of A; y must have
// at least A.numRow() entries. Allocates nothing.
template <class T, class VecY, class VecX>
void rowMatMultVec(VecY& y, SpRowMat<T> const& A, VecX const& x) {
  for (std::size_t i = 0; i < A.numRow(); ++i) {
    typename std::decay<decltype(y[0])>::type s{};
    for (auto const& e : A.row(i)) s += e.value * x[e.index];
    y[i] = s;
  }
}

// y[i] = sum over k of M[i][k] * (value of the k-th stored entry of v), for
// every i below y.dim(); only the order of v's entries counts.
inline void matMultVec(TNT::Vector<std::complex<double>>& y,
                       TNT::Matrix<std::complex<double>> const& M, SpVec<double> const& v) {
  std::size_t n = static_cast<std::size_t>(y.dim());
  assert(n <= static_cast<std::size_t>(M.num_rows()));
  assert(v.size() <= static_cast<std::size_t>(M.num_cols()));
  for (std::size_t i = 0; i < n; ++i) {
    std::complex<double> const* row = M[static_cast<TNT::Subscript>(i)];
    double sr = 0.0, si = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k) {
      double w = v[k].value;
      sr += row[k].real() * w;
      si += row[k].imag() * w;
    }
    y[static_cast<TNT::Subscript>(i)] = std::complex<double>(sr, si);
  }
}

// y = A * x, one entry per row of A.
inline TNT::Vector<std::complex<double>> operator*(SpRowMat<double> const& A,
                                                   TNT::Vector<std::complex<double>> const& x) {
  TNT::Vector<std::complex<double>> y(static_cast<TNT::Subscript>(A.numRow()));
  for (std::size_t i = 0; i < A.numRow(); ++i) {
    double sr = 0.0, si = 0.0;
    for (auto const& e : A.row(i)) {
      assert(e.index < static_cast<std::uint64_t>(x.dim()));
      std::complex<double> const& xv = x[static_cast<TNT::Subscript>(e.index)];
      sr += e.value * xv.real();
      si += e.value * xv.imag();
    }
    y[static_cast<TNT::Subscript>(i)] = std::complex<double>(sr, si);
  }
  return y;
}

}  // namespace rezu

#endif
