#include "extraction/superLU.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

// The library headers define macros such as NO, YES, TRUE, FALSE and EMPTY:
// they are included in this file only.
#include <slu_zdefs.h>

#include "driver/service.h"
#include "driver/sizeLimit.h"

namespace surf {

namespace {

// Fixed factorisation settings.
constexpr int kRelax = 5;
constexpr int kPanelSize = 10;
constexpr double kDiagPivotThresh = 1.0;

template <class T>
T* allocArray(std::size_t n) {
  // At least one element, so that a null pointer always means failure.
  void* p = std::malloc((n > 0 ? n : 1) * sizeof(T));
  if (!p)
    errorMessage("SuperLU::setup()", "Run out of memory! Cannot allocate the sparse matrix arrays");
  return static_cast<T*>(p);
}

// The wrapper call that the library is running, named by its abort.
const char* libraryCall = "SuperLU";

struct InLibrary {
  explicit InLibrary(const char* where) : outer(libraryCall) { libraryCall = where; }
  ~InLibrary() { libraryCall = outer; }
  InLibrary(InLibrary const&) = delete;
  InLibrary& operator=(InLibrary const&) = delete;
  const char* outer;
};

}  // namespace

}  // namespace surf

// The library ends the process through this function, with exit code 255,
// where it cannot go on: nearly always an allocation that failed. This
// definition takes the place of the shared library's own, so that such an
// end is the usual fatal error. It never returns to the library.
extern "C" void superlu_abort_and_exit(char* msg) {
  // One line: the library's text holds line breaks of its own.
  std::string text;
  for (const char* c = msg ? msg : ""; *c; ++c) {
    bool const space = std::isspace(static_cast<unsigned char>(*c));
    if (!space) text += *c;
    else if (!text.empty() && text.back() != ' ') text += ' ';
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  bool const allocation =
      text.find("alloc") != std::string::npos || text.find("ALLOC") != std::string::npos;
  surf::errorMessage(surf::libraryCall, std::string(allocation ? "Run out of memory! " : "") +
                                            "The sparse LU library stopped: " + text);
}

namespace surf {

struct SuperLU::Impl {
  SuperMatrix A;
  SuperMatrix L;
  SuperMatrix U;
  SuperLUStat_t stat;
  GlobalLU_t glu;
  bool hasA = false;
  bool hasFactors = false;
  bool hasStat = false;

  // Arrays handed to the library, sized by the capacities below.
  doublecomplex* values = nullptr;     // nnz
  int* rowIndex = nullptr;             // nnz
  int* colStart = nullptr;             // cols + 1
  int* permC = nullptr;                // cols
  int* etree = nullptr;                // cols
  int* permR = nullptr;                // rows
  std::complex<double>* work = nullptr;  // rows
  int* marker = nullptr;               // rows: position of a row in the current column
  // Work space of the structural-rank check.
  std::vector<int> rowOwner;                                // rows
  std::vector<int> colRow, colLayer, colNext, queue, stack;  // cols
  std::size_t capRow = 0;
  std::size_t capCol = 0;
  std::size_t capNnz = 0;
  bool arrays = false;

  void releaseA() {
    if (hasA) Destroy_SuperMatrix_Store(&A);  // the arrays stay ours
    hasA = false;
  }

  void releaseFactors() {
    if (hasFactors) {
      Destroy_SuperNode_Matrix(&L);
      Destroy_CompCol_Matrix(&U);
    }
    hasFactors = false;
    if (hasStat) StatFree(&stat);
    hasStat = false;
  }

  // Grows each group of arrays that is too small; contents are not kept.
  void grow(std::size_t rows, std::size_t cols, std::size_t nnz) {
    if (!arrays || rows > capRow) {
      std::free(permR);
      std::free(work);
      std::free(marker);
      permR = allocArray<int>(rows);
      work = allocArray<std::complex<double>>(rows);
      marker = allocArray<int>(rows);
      rowOwner.resize(rows);
      capRow = rows;
    }
    if (!arrays || cols > capCol) {
      std::free(colStart);
      std::free(permC);
      std::free(etree);
      colStart = allocArray<int>(cols + 1);
      permC = allocArray<int>(cols);
      etree = allocArray<int>(cols);
      for (std::vector<int>* v : {&colRow, &colLayer, &colNext, &queue, &stack}) v->resize(cols);
      capCol = cols;
    }
    if (!arrays || nnz > capNnz) {
      std::free(values);
      std::free(rowIndex);
      values = allocArray<doublecomplex>(nnz);
      rowIndex = allocArray<int>(nnz);
      capNnz = nnz;
    }
    arrays = true;
  }

  int structuralRank(int n);

  ~Impl() {
    releaseA();
    releaseFactors();
    std::free(values);
    std::free(rowIndex);
    std::free(colStart);
    std::free(permC);
    std::free(etree);
    std::free(permR);
    std::free(work);
    std::free(marker);
  }
};

// Size of a maximum matching between the columns and the rows of the pattern
// of A (n x n), by Hopcroft and Karp: a greedy matching, then phases of a
// breadth-first layering from the unmatched columns and depth-first
// augmenting paths along the layers, O(nnz sqrt(n)) in all. A matrix whose
// rank is below n is singular for any values; the library must not see it,
// since it cannot handle a column without pivot candidates.
int SuperLU::Impl::structuralRank(int n) {
  constexpr int kUnreached = std::numeric_limits<int>::max();
  std::vector<int>& owner = rowOwner;  // column matched to each row, or -1
  for (int i = 0; i < n; ++i) owner[i] = colRow[i] = -1;
  int rank = 0;
  for (int c = 0; c < n; ++c)
    for (int p = colStart[c]; p < colStart[c + 1]; ++p)
      if (owner[rowIndex[p]] < 0) {
        owner[rowIndex[p]] = c;
        colRow[c] = rowIndex[p];
        ++rank;
        break;
      }
  for (;;) {
    // Layers: unmatched columns first, then the owners of their rows, ...
    int head = 0, tail = 0;
    for (int c = 0; c < n; ++c) {
      colLayer[c] = colRow[c] < 0 ? 0 : kUnreached;
      if (colRow[c] < 0) queue[tail++] = c;
    }
    bool freeRowReached = false;
    while (head < tail) {
      int const c = queue[head++];
      for (int p = colStart[c]; p < colStart[c + 1]; ++p) {
        int const next = owner[rowIndex[p]];
        if (next < 0) {
          freeRowReached = true;
        } else if (colLayer[next] == kUnreached) {
          colLayer[next] = colLayer[c] + 1;
          queue[tail++] = next;
        }
      }
    }
    if (!freeRowReached) return rank;
    for (int c = 0; c < n; ++c) colNext[c] = colStart[c];
    for (int root = 0; root < n; ++root) {
      if (colRow[root] >= 0) continue;
      // Depth-first along the layers; colNext[c] is the row c tries.
      int top = 0;
      stack[0] = root;
      while (top >= 0) {
        int const c = stack[top];
        if (colNext[c] == colStart[c + 1]) {
          colLayer[c] = kUnreached;  // a dead end for the rest of the phase
          --top;
          if (top >= 0) ++colNext[stack[top]];
          continue;
        }
        int const next = owner[rowIndex[colNext[c]]];
        if (next < 0) {
          for (int k = 0; k <= top; ++k) {
            int const cc = stack[k], r = rowIndex[colNext[cc]];
            owner[r] = cc;
            colRow[cc] = r;
          }
          ++rank;
          break;
        }
        if (colLayer[next] == colLayer[c] + 1) stack[++top] = next;
        else ++colNext[c];
      }
    }
  }
}

SuperLU::SuperLU() : allocated_(false), numRow_(0), numCol_(0), nnz_(0), impl_(new Impl) {}

SuperLU::~SuperLU() = default;

void SuperLU::allocate() {
  impl_->grow(static_cast<std::size_t>(numRow_), static_cast<std::size_t>(numCol_),
              static_cast<std::size_t>(nnz_));
  allocated_ = true;
}

void SuperLU::setup(rezu::SpColMat<std::complex<double>>& M) {
  constexpr std::uint64_t kMaxInt = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  std::uint64_t const rows = M.numRow();
  std::uint64_t const cols = M.numCol();
  std::uint64_t const entries = M.countNnz();
  if (M.nnz() == 0) M.setNnz(entries);
  std::uint64_t const cached = M.nnz();
  if (rows > kMaxInt || cols > kMaxInt || entries > kMaxInt || cached > kMaxInt)
    errorMessage("SuperLU::setup()", "The sparse matrix is too large for 32-bit indices");
  if (rows != cols)
    errorMessage("SuperLU::setup()", "The sparse matrix is not square");

  numRow_ = static_cast<int>(rows);
  numCol_ = static_cast<int>(cols);
  nnz_ = static_cast<int>(cached);

  Impl& d = *impl_;
  d.releaseFactors();
  d.releaseA();
  // A stale cache must not make the arrays too short.
  d.grow(rows, cols, entries > cached ? entries : cached);
  allocated_ = true;

  // Compressed columns in stored row order; repeated rows of a column are
  // summed (the library would keep only one of them).
  for (int i = 0; i < numRow_; ++i) d.marker[i] = -1;
  int p = 0;
  for (int j = 0; j < numCol_; ++j) {
    int const start = p;
    d.colStart[j] = start;
    for (auto const& e : M.col(static_cast<std::size_t>(j))) {
      if (e.index >= rows)
        errorMessage("SuperLU::setup()", "Row index out of range in the sparse matrix");
      int const r = static_cast<int>(e.index);
      if (d.marker[r] >= start) {
        d.values[d.marker[r]].r += e.value.real();
        d.values[d.marker[r]].i += e.value.imag();
        continue;
      }
      d.marker[r] = p;
      d.values[p].r = e.value.real();
      d.values[p].i = e.value.imag();
      d.rowIndex[p] = r;
      ++p;
    }
  }
  d.colStart[numCol_] = p;

  InLibrary const call("SuperLU::setup()");
  zCreate_CompCol_Matrix(&d.A, numRow_, numCol_, p, d.values, d.rowIndex, d.colStart, SLU_NC,
                         SLU_Z, SLU_GE);
  d.hasA = true;
}

void SuperLU::multiply(std::complex<double> const* x, std::complex<double>* y) const {
  Impl const& d = *impl_;
  if (!d.hasA) throw std::domain_error("SuperLU::multiply(): no matrix (setup first)");
  for (int i = 0; i < numRow_; ++i) y[i] = 0.0;
  for (int j = 0; j < numCol_; ++j)
    for (int p = d.colStart[j]; p < d.colStart[j + 1]; ++p)
      y[d.rowIndex[p]] += std::complex<double>(d.values[p].r, d.values[p].i) * x[j];
}

void SuperLU::factor() {
  Impl& d = *impl_;
  if (!d.hasA) throw std::domain_error("SuperLU::factor(): no matrix (setup first)");
  d.releaseFactors();

  int const rank = d.structuralRank(numCol_);
  if (rank < numCol_) {
    std::fprintf(stderr, "error #%i, AC.ncol %i\n", rank + 1, numCol_);
    errorMessage("SuperLU::factor()", "SuperLU fails to factor the sparse matrix");
  }

  InLibrary const call("SuperLU::factor()");
  superlu_options_t options;
  set_default_options(&options);
  options.Fact = DOFACT;
  options.ColPerm = MMD_AT_PLUS_A;
  options.DiagPivotThresh = kDiagPivotThresh;
  options.SymmetricMode = NO;
  options.Trans = NOTRANS;
  options.PrintStat = NO;

  StatInit(&d.stat);
  d.hasStat = true;

  get_perm_c(MMD_AT_PLUS_A, &d.A, d.permC);
  SuperMatrix AC;
  sp_preorder(&options, &d.A, d.permC, d.etree, &AC);

  int info = 0;
  // Note the order: column permutation, then row permutation.
  zgstrf(&options, &AC, kRelax, kPanelSize, d.etree, nullptr, 0, d.permC, d.permR, &d.L, &d.U,
         &d.glu, &d.stat, &info);
  int const acCols = AC.ncol;
  Destroy_CompCol_Permuted(&AC);
  // A zero pivot (status 1 to the order) still completes both factors. The
  // arguments are always legal, so any other status is a failed allocation
  // (the library's byte count plus the order, which may wrap), with none.
  bool const zeroPivot = info >= 1 && info <= acCols;
  d.hasFactors = info == 0 || zeroPivot;
  if (info != 0) {
    std::fprintf(stderr, "error #%i, AC.ncol %i\n", info, acCols);
    errorMessage("SuperLU::factor()",
                 zeroPivot ? "SuperLU fails to factor the sparse matrix"
                           : "Run out of memory! LU of the sparse matrix terminated prematurely");
  }

  progressReport("\tThe sparse matrix has been LU factored");
  messageWithOneNumber<int>("The number of nonzero's before LU :=", nnz_);

  if (d.L.nrow == d.L.ncol && d.L.Mtype == SLU_TRLU && d.U.nrow == d.U.ncol &&
      d.U.Mtype == SLU_TRU) {
    int const after = static_cast<SCformat*>(d.L.Store)->nnz + static_cast<NCformat*>(d.U.Store)->nnz;
    messageWithOneNumber<int>("The number of nonzero's after LU :=", after);
    messageWithOneNumber<int>("The number of fill-in's := ", after - nnz_);
  } else {
    errorMessage("SuperLU::factor()",
                 "Run out of memory! LU of the sparse matrix terminated prematurely");
  }
}

void SuperLU::releaseFactors() { impl_->releaseFactors(); }

std::uint64_t SuperLU::arrayBytes(std::uint64_t n, std::uint64_t nnz) {
  std::uint64_t const perEntry = sizeof(doublecomplex) + sizeof(int);
  // colStart, permC, etree, permR, marker, rowOwner and five rank lists.
  std::uint64_t const perColumn = 11 * sizeof(int) + sizeof(std::complex<double>);
  return addCount(mulCount(perEntry, nnz), mulCount(perColumn, n));
}

std::uint64_t SuperLU::factorWorkBytes(std::uint64_t n, std::uint64_t nnz) {
  // Per column: 2 kPanelSize + 5 integers and kPanelSize + 1 complex values
  // of panel work, and two 64-bit pruning indices.
  std::uint64_t const perColumn = (2 * kPanelSize + 5) * sizeof(int) +
                                  (kPanelSize + 1) * sizeof(doublecomplex) +
                                  2 * sizeof(std::int64_t);
  return addCount(mulCount(perColumn, n), mulCount(4 * sizeof(int), nnz));
}

std::uint64_t SuperLU::factorReserveBytes(std::uint64_t n, std::uint64_t nnz) {
  // The guesses of the library's memory set-up for a new factorisation,
  // which only halves them when an allocation fails.
  std::uint64_t const fill = static_cast<std::uint64_t>(sp_ienv(6) > 1 ? sp_ienv(6) : 1);
  std::uint64_t const structure = fill >= 4 ? fill * sizeof(int) / 4 : sizeof(int);
  std::uint64_t const perEntry = fill * (2 * sizeof(doublecomplex) + sizeof(int)) + structure;
  // xsup, supno, xlsub, xlusup and xusub.
  return addCount(mulCount(perEntry, nnz), mulCount(5 * sizeof(int), n + 1));
}

bool SuperLU::hasFactors() const { return impl_->hasFactors; }

std::complex<double>* SuperLU::workVector() { return impl_->work; }

void SuperLU::solveWorkVector() {
  Impl& d = *impl_;
  InLibrary const call("SuperLU::solve()");
  SuperMatrix B;
  zCreate_Dense_Matrix(&B, numRow_, 1, reinterpret_cast<doublecomplex*>(d.work), numRow_, SLU_DN,
                       SLU_Z, SLU_GE);
  int info = 0;
  zgstrs(NOTRANS, &d.L, &d.U, d.permC, d.permR, &B, &d.stat, &info);
  Destroy_SuperMatrix_Store(&B);
  if (info != 0)
    errorMessage("SuperLU::solve()", "SuperLU fails to solve the sparse matrix equation");
}

double SuperLU::estimateCondNum_OneNorm() {
  Impl& d = *impl_;
  if (!d.hasFactors)
    throw std::domain_error("SuperLU::estimateCondNum_OneNorm(): no LU factors");
  InLibrary const call("SuperLU::estimateCondNum_OneNorm()");
  char norm[] = "1";
  double rcond = 0.0;
  int info = 0;
  zgscon(norm, &d.L, &d.U, 1.0, &rcond, &d.stat, &info);
  if (info != 0)
    errorMessage("SuperLU::estimateCondNum_OneNorm()",
                 "SuperLU fails to extimate the condition number of the sparse matrix");
  return 1.0 / rcond;
}

double SuperLU::estimateCondNum_InfNorm() {
  Impl& d = *impl_;
  if (!d.hasFactors)
    throw std::domain_error("SuperLU::estimateCondNum_InfNorm(): no LU factors");
  InLibrary const call("SuperLU::estimateCondNum_InfNorm()");
  char norm[] = "I";
  double rcond = 0.0;
  int info = 0;
  zgscon(norm, &d.L, &d.U, 2.0, &rcond, &d.stat, &info);
  return 1.0 / rcond;
}

}  // namespace surf
