// Sparse approximation of the formulation's system matrix (self terms of the
// integral equations plus every non-integral row), LU-factored once per
// frequency and applied by GMRES through solve.
#ifndef OMBRIX_EXTRACTION_PRECONDITIONER_H
#define OMBRIX_EXTRACTION_PRECONDITIONER_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "driver/service.h"
#include "driver/surfTypes.h"
#include "extraction/formulation.h"
#include "extraction/superLU.h"
#include "inc/element.h"
#include "inc/fullwaveCollocation.h"
#include "inc/kernelIntegration.h"
#include "inc/spMat.h"
#include "inc/staticCollocation.h"
#include "inc/stpwatch.h"

namespace surf {

class Preconditioner {
 public:
  using Complex = std::complex<double>;
  using Equa1Colloc = rezu::FullwaveCollocation<Complex, rezu::element>;
  using OuterFullwaveColloc = rezu::FullwaveCollocation<double, rezu::element>;
  using OuterStaticColloc = rezu::StaticCollocation<rezu::element>;

  // useGlobalCoord must be the formulation's own choice.
  Preconditioner(Formulation const& F, PreconditionerType type, SurfConst const& c,
                 bool useGlobalCoord);
  Preconditioner(Preconditioner const&) = delete;
  Preconditioner& operator=(Preconditioner const&) = delete;
  ~Preconditioner() = default;

  // Rebuilds and factors the matrix for frequency f (Hz). Type NONE: nothing.
  void setup(double f);

  // x = M^-1 b (type NONE: x = b); b and x may be the same vector.
  template <class VecB, class VecX>
  void solve(VecB const& b, VecX& x);

  // The entries that setup appends for formulation F in the given frame,
  // the same at every frequency.
  static std::uint64_t numEntry(Formulation const& F, bool useGlobalCoord);

  PreconditionerType preCondType() const { return preCondType_; }
  rezu::SpColMat<Complex> const& preCondMat() const { return preCondMat_; }
  double k0() const { return k0_; }
  std::vector<Complex> const& waveNumber() const { return waveNumber_; }
  std::size_t numEqua() const { return numEqua_; }

  // Diagnostics (no path of the run calls them). The four vectors get N
  // entries at their first use.
  void updateRowBookKeeping(std::size_t i);
  void updateColBookKeeping(std::size_t j);
  void updateRowSum(std::size_t i, Complex const& v);
  void updateRowSum(std::size_t i, double v);
  void updateColSum(std::size_t j, Complex const& v);
  void updateColSum(std::size_t j, double v);
  void checkIndex(std::size_t i) const;
  void checkRowBookKeeping();  // "row.tmp"; an empty row is fatal
  void checkColBookKeeping();  // "col.tmp"; an empty column is fatal
  void checkRowSum();          // "rowSum.tmp"
  void checkColSum();          // "colSum.tmp"

 private:
  // Fills, called by setup in this order.
  void fillSelfTermOfIntegralEqua();
  void fillEqua1_old();
  void fillEqua1_new();
  void fillEqua1_old_inGlobalCoord();
  void fillEqua1_old_inLocalCoord();
  void fillEqua1_new_inGlobalCoord();
  void fillEqua1_new_inLocalCoord();
  void fillEqua1SelfTerm(bool local, bool isNew, bool eFirst);
  void fillEqua2a();
  void fillEqua2a_inGlobalCoord();
  void fillEqua2a_inLocalCoord();
  void fillEqua3();
  void copyNonIntegralEquaMat();
  void fillNonIntegralEquaMatInLocalCoord();
  void fillEqua6_inLocalCoord(std::size_t node, std::size_t row);
  void fillEqua4_freq_depend(double f);

  void insertSpEle(std::size_t row, std::size_t col, Complex const& v) {
    preCondMat_.insert(row, col, v);
  }
  void insertSpEle(std::size_t row, std::size_t col, double v) {
    preCondMat_.insert(row, col, Complex(v, 0.0));
  }

  // Self term r0(g) of the outer medium (equations 2a and 3).
  Complex outerSelfTerm(rezu::element const& e);
  std::size_t start(std::size_t entry) const { return formulation_->startIndex_[entry]; }
  void sizeDiagnostics();

  Formulation const* formulation_;
  PreconditionerType preCondType_;
  std::size_t numPanel_;
  std::size_t numEqua_;
  rezu::SpColMat<Complex> preCondMat_;
  SuperLU superLU_;
  SurfConst surfConst_;
  bool useGlobalCoord_;
  double k0_;
  std::vector<Complex> waveNumber_;
  std::vector<rezu::DifferentialOperator> equa1InnerOperator_;
  std::vector<rezu::DifferentialOperator> equa1OuterOperator_;
  std::vector<rezu::DifferentialOperator> equa2aInnerOperator_;
  std::vector<rezu::DifferentialOperator> equa2aOuterOperator_;
  std::vector<Equa1Colloc> equa1Colloc_;
  OuterFullwaveColloc equa2aFullwaveColloc_;
  OuterStaticColloc equa2aStaticColloc_;
  std::vector<int> rowBookKeeping_;
  std::vector<int> colBookKeeping_;
  std::vector<Complex> rowSum_;
  std::vector<Complex> colSum_;
  bool isFirstSolve_;
  TNT::stopwatch solveTimer_;
};

template <class VecB, class VecX>
void Preconditioner::solve(VecB const& b, VecX& x) {
  if (isFirstSolve_) solveTimer_.start();
  if (preCondType_ != NONE) {
    superLU_.solve(b, x);
  } else if (static_cast<void const*>(&b) != static_cast<void const*>(&x)) {
    if (static_cast<std::size_t>(b.dim()) < numEqua_ ||
        static_cast<std::size_t>(x.dim()) < numEqua_)
      throw std::domain_error("Preconditioner::solve(): vector shorter than the system");
    for (std::size_t i = 0; i < numEqua_; ++i) x[i] = b[i];
  }
  if (isFirstSolve_) {
    timeReport("Time used for one pre-conditioner solve := ", solveTimer_.read());
    isFirstSolve_ = false;
  }
}

}  // namespace surf

#endif
