/*
 * Builds and factors a sparse matrix for one frequency at a time. setup drives it: wave numbers
 * come first, then the collocation objects made from them, then an empty matrix that the fills
 * append to, and last the factoring that solve relies on. Each fill finds its place by adding a
 * panel or node index to a block start read from the formulation, in either the global layout or
 * the one in panel frames. numEntry predicts the number of appended entries without filling, so a
 * change to a fill needs the same change there. The diagnostics keep their own vectors and take no
 * part in setup.
 */
#include "extraction/preconditioner.h"

#include <fstream>
#include <iostream>

#include "inc/constants.h"

namespace surf {

namespace {

using rezu::kNumGaussPoint;
using rezu::kTwoPi;

using OperatorList = std::vector<rezu::DifferentialOperator>;

}  // namespace

// Keeps a pointer to F, so the formulation must outlive this object, and reads its panel and
// equation counts once, so it must already have its final size. The collocation members start with
// empty operator lists and become usable only after setup assigns them.
Preconditioner::Preconditioner(Formulation const& F, PreconditionerType type, SurfConst const& c,
                               bool useGlobalCoord)
    : formulation_(&F),
      preCondType_(type),
      numPanel_(F.numPanel()),
      numEqua_(F.totalNumEqua()),
      surfConst_(c),
      useGlobalCoord_(useGlobalCoord),
      k0_(0.0),
      equa2aFullwaveColloc_(OperatorList(), OperatorList(), 0.0, 0),
      equa2aStaticColloc_(OperatorList(), OperatorList(), true),
      isFirstSolve_(true) {
  // The fills address the formulation's own layout; entries 8..15 and 22..27
  // exist only in local coordinates.
  if (useGlobalCoord_ != F.useGlobalCoord_)
    throw std::domain_error(
        "Preconditioner: coordinate choice differs from the formulation's");
  // With NONE the operator and collocation vectors stay empty; setup returns just as early, so
  // nothing indexes them.
  if (preCondType_ == NONE) return;
  equa1InnerOperator_.assign(1, rezu::NO_DERIVATIVE);
  equa1OuterOperator_.assign(1, rezu::NO_DERIVATIVE);
  equa2aInnerOperator_.assign(1, rezu::NO_DERIVATIVE);
  equa2aOuterOperator_.assign(1, rezu::NO_DERIVATIVE);
  // One object per conductor, because each has its own wave number. setup assigns these by index
  // and does not resize the vector.
  equa1Colloc_.assign(F.numCond(),
                      Equa1Colloc(OperatorList(), OperatorList(), Complex(0.0, 0.0), 0));
}

void Preconditioner::setup(double f) {
  if (preCondType_ == NONE) return;
  Formulation const& F = *formulation_;
  F.compWaveNumber(f, k0_, waveNumber_);

  // The operator and the columns used in fillEqua1SelfTerm follow the same formulationType_:
  // without derivatives the integral multiplies dE/dn, with normal derivatives it multiplies E.
  // Changing one choice without the other would put r0 in the wrong column.
  rezu::DifferentialOperator op1 = F.formulationType_ == OLD ? rezu::NO_DERIVATIVE : rezu::D_DN;
  equa1InnerOperator_.assign(1, op1);
  equa1OuterOperator_.assign(1, op1);
  for (std::size_t i = 0; i < F.numCond(); ++i) {
    equa1Colloc_[i] = Equa1Colloc(equa1OuterOperator_, equa1InnerOperator_, waveNumber_[i],
                                  kNumGaussPoint, rezu::NEGATIVE_DIRECTION);
  }

  equa2aInnerOperator_.assign(1, rezu::NO_DERIVATIVE);
  equa2aOuterOperator_.assign(1, rezu::NO_DERIVATIVE);
  // Only the object for the current simulation type is refreshed. outerSelfTerm makes the same
  // test, so it does not read the other one, which still has its empty operator lists.
  if (F.simuType_ == FULL_WAVE) {
    equa2aFullwaveColloc_ = OuterFullwaveColloc(equa2aOuterOperator_, equa2aInnerOperator_, k0_,
                                                kNumGaussPoint, rezu::NEGATIVE_DIRECTION);
  } else {
    equa2aStaticColloc_ = OuterStaticColloc(equa2aOuterOperator_, equa2aInnerOperator_, false);
  }

  // Starting from a new matrix matters because the fills append; reusing the old one would mix in
  // the entries of the previous frequency.
  preCondMat_ = rezu::SpColMat<Complex>(numEqua_, numEqua_);

  TNT::stopwatch fillTimer;
  fillTimer.start();
  fillSelfTermOfIntegralEqua();
  if (useGlobalCoord_) copyNonIntegralEquaMat();
  else fillNonIntegralEquaMatInLocalCoord();
  // This coefficient varies with f, so it is added separately from the stored real-valued rows. It
  // must be in place before the matrix is handed to the solver below.
  if (F.simuType_ != MQS) fillEqua4_freq_depend(f);
  superLU_.setup(preCondMat_);
  timeReport("Time used for forming the pre-conditioner matrix := ", fillTimer.read());

  TNT::stopwatch factorTimer;
  factorTimer.start();
  superLU_.factor();
  timeReport("Time used for LU factorizing the pre-conditioner matrix := ", factorTimer.read());
}

// Follows the fills below: the self terms, then the non-integral rows.
std::uint64_t Preconditioner::numEntry(Formulation const& F, bool useGlobalCoord) {
  // Equation 1 gives two entries for each of three components, hence 6 per panel. Equation 2a has
  // two rows on a non-contact panel: six entries each in global coordinates, two each in local
  // ones. With P = 10, Nnc = 8 and charges, the local start value is 60 + 32 + 18 = 110, the
  // global one 60 + 96 + 18 = 174.
  std::uint64_t const P = F.numPanel();
  std::uint64_t const Nnc = static_cast<std::uint64_t>(F.mesh_.totalNumNonContactPanel_);
  bool const charges = F.simuType_ != MQS;
  // Equations 1 and 2a; equation 3 and the charge term of equation 4.
  std::uint64_t n = 6 * P + (useGlobalCoord ? 12 : 4) * Nnc + (charges ? P + Nnc : 0);
  rezu::SpRowMat<double> const& A = F.nonIntegralEquaMat_;
  if (useGlobalCoord) return n + A.countNnz();
  // Block starts count rows of the whole system, while A begins at the non-integral block;
  // subtracting its start gives a row of A.
  std::size_t const first = F.startIndex(Formulation::NONINTEGRAL_ROW);
  std::size_t const equa3 = F.startIndex(Formulation::EQUA3_ROW) - first;
  for (std::size_t i = 0; i < F.numCond(); ++i) {
    std::size_t const np = static_cast<std::size_t>(F.mesh_.numPanel(i));
    for (std::size_t j = 0; j < np; ++j) {
      std::size_t const g = F.globalPanelIndex(i, j);
      // A contact panel has one unit entry in each of its two tangential rows; another panel takes
      // over two stored rows. The 1 added next is the unit entry of the normal row.
      n += F.mesh_.isContact(i, j) ? 2 : A.row(g).size() + A.row(P + g).size();
      n += 1 + (charges ? A.row(equa3 + g).size() : 0);
    }
  }
  std::size_t const nodeRow = F.startIndex(Formulation::EQUA67_ROW) - first;
  // The cases and their order must match the node loop of fillNonIntegralEquaMatInLocalCoord. The
  // factor 3 stands for the two tangential fields and the normal derivative that each sub-panel
  // adds.
  for (std::size_t m = 0; m < F.numNode(); ++m) {
    if (F.isGaugeNode(m)) n += A.row(nodeRow + m).size();
    else if (F.mesh_.vertexList_[m].onContact()) n += 1;
    else n += 3 * F.dualPanelList_[m].size();
  }
  return n;
}

// ---------------------------------------------------------------------------
// Self terms of the integral equations

void Preconditioner::fillSelfTermOfIntegralEqua() {
  if (formulation_->formulationType_ == OLD) {
    if (useGlobalCoord_) fillEqua1_old_inGlobalCoord();
    else fillEqua1_old_inLocalCoord();
  } else {
    if (useGlobalCoord_) fillEqua1_new_inGlobalCoord();
    else fillEqua1_new_inLocalCoord();
  }
  if (useGlobalCoord_) fillEqua2a_inGlobalCoord();
  else fillEqua2a_inLocalCoord();
  if (formulation_->simuType_ != MQS) fillEqua3();
}

void Preconditioner::fillEqua1_old() {
  if (useGlobalCoord_) fillEqua1_old_inGlobalCoord();
  else fillEqua1_old_inLocalCoord();
}

void Preconditioner::fillEqua1_new() {
  if (useGlobalCoord_) fillEqua1_new_inGlobalCoord();
  else fillEqua1_new_inLocalCoord();
}

void Preconditioner::fillEqua2a() {
  if (useGlobalCoord_) fillEqua2a_inGlobalCoord();
  else fillEqua2a_inLocalCoord();
}

// In the four equation-1 fills, row e16 + c*P + g (local e22 + c*P + g) of
// panel g couples its field component c and the normal derivative of it.
// Equation-1 self terms of every panel: OLD puts -2 pi in the E column and
// r0 in the dE/dn column, NEW -r0 and -2 pi; eFirst appends the E column first.
void Preconditioner::fillEqua1SelfTerm(bool local, bool isNew, bool eFirst) {
  Formulation const& F = *formulation_;
  std::size_t const P = numPanel_;
  // The offset shifts the index into the table of block starts, not the column itself, so the same
  // EX_COL + c arithmetic serves both frames.
  std::size_t const L = local ? Formulation::LOCAL_COL : 0;
  std::size_t const rowStart = start(local ? Formulation::LOCAL_ROW : Formulation::EQUA1_ROW);
  for (std::size_t i = 0; i < F.numCond(); ++i) {
    std::size_t const n = static_cast<std::size_t>(F.mesh_.numPanel(i));
    for (std::size_t j = 0; j < n; ++j) {
      std::size_t const g = F.globalPanelIndex(i, j);
      rezu::element const& e = F.elementList_[g];
      // Passing the panel as both source and observation element gives its self term. The result
      // stays in the collocation object, so it has to be read before the next panel is evaluated.
      equa1Colloc_[i](e, e);
      Complex const r0 = equa1Colloc_[i].result(0);
      Complex const eValue = isNew ? -r0 : Complex(-kTwoPi, 0.0);
      Complex const dValue = isNew ? Complex(-kTwoPi, 0.0) : r0;
      // One scalar serves all three components, so the integral is evaluated once per panel. Being
      // a multiple of the identity, the self term also keeps its value when the field is rotated
      // into the panel's frame. With P = 100, panel 7 and c = 2 use row rowStart + 207.
      for (std::size_t c = 0; c < 3; ++c) {
        std::size_t const row = rowStart + c * P + g;
        std::size_t const eCol = start(L + Formulation::EX_COL + c) + g;
        std::size_t const dCol = start(L + Formulation::DEXDN_COL + c) + g;
        if (eFirst) {
          insertSpEle(row, eCol, eValue);
          insertSpEle(row, dCol, dValue);
        } else {
          insertSpEle(row, dCol, dValue);
          insertSpEle(row, eCol, eValue);
        }
      }
    }
  }
}

// The arguments are local, isNew and eFirst. The last one affects only the order of appending, not
// the position or value of an entry.
void Preconditioner::fillEqua1_old_inGlobalCoord() { fillEqua1SelfTerm(false, false, false); }
void Preconditioner::fillEqua1_old_inLocalCoord() { fillEqua1SelfTerm(true, false, true); }
void Preconditioner::fillEqua1_new_inGlobalCoord() { fillEqua1SelfTerm(false, true, false); }
void Preconditioner::fillEqua1_new_inLocalCoord() { fillEqua1SelfTerm(true, true, false); }

// Needs the collocation object assigned by setup. The static result is real and is widened so that
// callers handle one type.
Preconditioner::Complex Preconditioner::outerSelfTerm(rezu::element const& e) {
  if (formulation_->simuType_ == FULL_WAVE) {
    equa2aFullwaveColloc_(e, e);
    return equa2aFullwaveColloc_.result(0);
  }
  equa2aStaticColloc_(e, e);
  return Complex(equa2aStaticColloc_.result(0), 0.0);
}

// Tangential rows of equation 2a on the non-contact panels.
void Preconditioner::fillEqua2a_inGlobalCoord() {
  Formulation const& F = *formulation_;
  std::size_t const P = numPanel_;
  for (std::size_t i = 0; i < F.numCond(); ++i) {
    std::size_t const n = static_cast<std::size_t>(F.mesh_.numPanel(i));
    for (std::size_t j = 0; j < n; ++j) {
      // Contact panels get no integral equation in these rows; their tangential conditions come
      // from the non-integral fill.
      if (F.mesh_.isContact(i, j)) continue;
      std::size_t const g = F.globalPanelIndex(i, j);
      rezu::element const& e = F.elementList_[g];
      Complex const r0 = outerSelfTerm(e);
      std::size_t const row1 = start(Formulation::EQUA2_ROW) + g;
      std::size_t const row2 = row1 + P;
      rezu::vector3D<double> const& t1 = e.tangent1();
      rezu::vector3D<double> const& t2 = e.tangent2();
      // Projects the vector equation onto the two tangents, so each row touches all three
      // Cartesian components. For t1 = (1, 0, 0) the y and z values of row1 are zero, yet
      // insertSpEle is still called for them, which is why numEntry can count a fixed 12 per
      // panel. The 2 pi is positive here, opposite to the sign in equation 1.
      for (std::size_t c = 0; c < 3; ++c) {
        std::size_t const colD = start(Formulation::DEXDN_COL + c) + g;
        std::size_t const colE = start(Formulation::EX_COL + c) + g;
        insertSpEle(row1, colD, t1[c] * r0);
        insertSpEle(row2, colD, t2[c] * r0);
        insertSpEle(row1, colE, kTwoPi * t1[c]);
        insertSpEle(row2, colE, kTwoPi * t2[c]);
      }
    }
  }
}

// The tangents are the x and y axes of the panel's frame, so the projection needed in global
// coordinates collapses to one r0 and one 2 pi per row.
void Preconditioner::fillEqua2a_inLocalCoord() {
  Formulation const& F = *formulation_;
  std::size_t const P = numPanel_;
  std::size_t const L = Formulation::LOCAL_COL;
  for (std::size_t i = 0; i < F.numCond(); ++i) {
    std::size_t const n = static_cast<std::size_t>(F.mesh_.numPanel(i));
    for (std::size_t j = 0; j < n; ++j) {
      if (F.mesh_.isContact(i, j)) continue;
      std::size_t const g = F.globalPanelIndex(i, j);
      Complex const r0 = outerSelfTerm(F.elementList_[g]);
      // These are the rows that fillNonIntegralEquaMatInLocalCoord completes with the stored
      // entries, so both must compute the same row for a panel.
      std::size_t const row1 = start(Formulation::LOCAL_ROW + 1) + g;
      std::size_t const row2 = row1 + P;
      insertSpEle(row1, start(L + Formulation::DEXDN_COL) + g, r0);
      insertSpEle(row2, start(L + Formulation::DEYDN_COL) + g, r0);
      insertSpEle(row1, start(L + Formulation::EX_COL) + g, kTwoPi);
      insertSpEle(row2, start(L + Formulation::EY_COL) + g, kTwoPi);
    }
  }
}

// Charge self term of equation 3 on every panel.
void Preconditioner::fillEqua3() {
  Formulation const& F = *formulation_;
  std::size_t const col = start(useGlobalCoord_ ? Formulation::CHARGE_COL
                                                : Formulation::LOCAL_COL + Formulation::CHARGE_COL);
  std::size_t const row =
      start(useGlobalCoord_ ? Formulation::EQUA3_ROW : Formulation::LOCAL_ROW + 2);
  // Contact panels are included here, unlike in equation 2a. The self term is evaluated again for
  // the other panels because nothing is kept between the two fills.
  for (std::size_t g = 0; g < numPanel_; ++g) {
    Complex const r0 = outerSelfTerm(F.elementList_[g]);
    insertSpEle(row + g, col + g, r0);
  }
}

// ---------------------------------------------------------------------------
// Non-integral rows

void Preconditioner::copyNonIntegralEquaMat() {
  // Stored column indices already refer to the whole system, so only the rows are shifted. The
  // real values become complex in the double overload of insertSpEle.
  rezu::SpRowMat<double> const& A = formulation_->nonIntegralEquaMat_;
  std::size_t const base = start(Formulation::NONINTEGRAL_ROW);
  for (std::size_t r = 0; r < A.numRow(); ++r) {
    for (auto const& e : A.row(r)) insertSpEle(base + r, static_cast<std::size_t>(e.index), e.value);
  }
}

// Regroups the stored rows into the local row order and writes simple unit rows where a condition
// involves a single local component. Stored columns are used unshifted, which works because the
// constructor insists that both objects use the same frame.
void Preconditioner::fillNonIntegralEquaMatInLocalCoord() {
  Formulation const& F = *formulation_;
  rezu::SpRowMat<double> const& A = F.nonIntegralEquaMat_;
  std::size_t const P = numPanel_;
  std::size_t const L = Formulation::LOCAL_COL;
  std::size_t const R = Formulation::LOCAL_ROW;
  bool const hasEqua3 = F.simuType_ != MQS;
  for (std::size_t i = 0; i < F.numCond(); ++i) {
    std::size_t const n = static_cast<std::size_t>(F.mesh_.numPanel(i));
    for (std::size_t j = 0; j < n; ++j) {
      std::size_t const g = F.globalPanelIndex(i, j);
      bool const contact = F.mesh_.isContact(i, j);
      for (std::size_t t = 0; t < 2; ++t) {
        // Both tangents use the same offset in source and target: with P = 100, panel 7 and t = 1,
        // row 107 of A goes to row 107 of the local tangential block.
        std::size_t const row = start(R + 1) + t * P + g;
        if (!contact) {
          for (auto const& e : A.row(t * P + g))
            insertSpEle(row, static_cast<std::size_t>(e.index), e.value);
        } else {
          // On a contact the row holds just the tangential field component itself, with no
          // coupling to potentials.
          insertSpEle(row, start(L + Formulation::EX_COL + t) + g, 1.0);
        }
      }
      // The normal row holds the normal field away from contacts and its normal derivative on
      // them. Unless the type is MQS, fillEqua4_freq_depend later appends the charge coefficient
      // to the non-contact rows.
      std::size_t const rowN = start(R + 3) + g;
      if (!contact) insertSpEle(rowN, start(L + Formulation::EZ_COL) + g, 1.0);
      else insertSpEle(rowN, start(L + Formulation::DEZDN_COL) + g, 1.0);
      if (hasEqua3) {
        std::size_t const row3 = start(R + 2) + g;
        // If the non-integral block started at row 300 and equation 3 at row 500, panel 7 would
        // read row 207 of A.
        std::size_t const src = start(Formulation::EQUA3_ROW) - start(Formulation::NONINTEGRAL_ROW) + g;
        for (auto const& e : A.row(src)) insertSpEle(row3, static_cast<std::size_t>(e.index), e.value);
      }
    }
  }
  std::size_t const nodeRow = start(Formulation::EQUA67_ROW) - start(Formulation::NONINTEGRAL_ROW);
  for (std::size_t m = 0; m < F.numNode(); ++m) {
    std::size_t const row = start(R + 4) + m;
    // The gauge test comes first so that a gauge node takes its stored row whether or not it also
    // lies on a contact.
    if (F.isGaugeNode(m)) {
      // Gauge rows of a floating conductor hold only potential and charge
      // columns, which are the same in both frames.
      for (auto const& e : A.row(nodeRow + m)) insertSpEle(row, static_cast<std::size_t>(e.index), e.value);
    } else if (F.mesh_.vertexList_[m].onContact()) {
      // Fixes the potential of a contact node directly; potential columns are numbered by node,
      // not by panel.
      insertSpEle(row, start(L + Formulation::PHI_COL) + m, 1.0);
    } else {
      fillEqua6_inLocalCoord(m, row);
    }
  }
}

// Divergence balance over the dual cell of a node, in the frames of its panels.
void Preconditioner::fillEqua6_inLocalCoord(std::size_t node, std::size_t row) {
  Formulation const& F = *formulation_;
  std::size_t const L = Formulation::LOCAL_COL;
  // All three coefficients are divided by the same factor, so the row is scaled as a whole and its
  // terms keep their proportions.
  double const s = surfConst_.invUnit;
  for (SubPanel const& sp : F.dualPanelList_[node]) {
    rezu::element const& e = F.elementList_[sp.panel];
    rezu::vector3D<double> const& n = e.normal();
    rezu::vector3D<double> const& a = sp.points[0];
    rezu::vector3D<double> const& b = sp.points[1];
    rezu::vector3D<double> const& c = sp.points[2];
    // Each cross product turns an edge by a right angle within the panel, giving a normal as long
    // as the edge; their sum dotted with the field is the flux through both edges. For n = (0, 0,
    // 1), a = (1, 0, 0), b = (1, 1, 0) and c = (0, 1, 0) the terms are (1, 0, 0) and (0, 1, 0), so
    // w = (1, 1, 0), pointing away from the corner at the origin.
    rezu::vector3D<double> const w = rezu::cross(n, a - b) + rezu::cross(n, b - c);
    std::size_t const q = sp.panel;
    insertSpEle(row, start(L + Formulation::EX_COL) + q, (w * e.tangent1()) / s);
    insertSpEle(row, start(L + Formulation::EY_COL) + q, (w * e.tangent2()) / s);
    insertSpEle(row, start(L + Formulation::DEZDN_COL) + q, -sp.area / s);
  }
}

// Charge term of equation 4 on the non-contact panels.
void Preconditioner::fillEqua4_freq_depend(double f) {
  Formulation const& F = *formulation_;
  std::size_t const row =
      start(useGlobalCoord_ ? Formulation::EQUA45_ROW : Formulation::LOCAL_ROW + 3);
  std::size_t const col = start(useGlobalCoord_ ? Formulation::CHARGE_COL
                                                : Formulation::LOCAL_COL + Formulation::CHARGE_COL);
  // The formulation chooses the panels and computes the coefficients; numEntry expects one call
  // per non-contact panel.
  F.forEachChargeTerm(f, [&](std::size_t g, Complex c) { insertSpEle(row + g, col + g, c); });
}

// ---------------------------------------------------------------------------
// Diagnostics

void Preconditioner::sizeDiagnostics() {
  // numEqua_ does not change after construction, so each vector is sized once and then accumulates
  // over all later updates.
  if (rowBookKeeping_.size() != numEqua_) rowBookKeeping_.assign(numEqua_, 0);
  if (colBookKeeping_.size() != numEqua_) colBookKeeping_.assign(numEqua_, 0);
  if (rowSum_.size() != numEqua_) rowSum_.assign(numEqua_, Complex(0.0, 0.0));
  if (colSum_.size() != numEqua_) colSum_.assign(numEqua_, Complex(0.0, 0.0));
}

void Preconditioner::checkIndex(std::size_t i) const {
  // The index is unsigned, so a negative value converted on the way in becomes huge and is caught
  // by this one comparison.
  if (i >= numEqua_)
    errorMessage("preconditioner : checkIndex", "Illegal matrix index, there must be a bug");
}

void Preconditioner::updateRowBookKeeping(std::size_t i) {
  checkIndex(i);
  sizeDiagnostics();
  ++rowBookKeeping_[i];
}

void Preconditioner::updateColBookKeeping(std::size_t j) {
  checkIndex(j);
  sizeDiagnostics();
  ++colBookKeeping_[j];
}

void Preconditioner::updateRowSum(std::size_t i, Complex const& v) {
  checkIndex(i);
  sizeDiagnostics();
  // The sign depends on the row's own index, not on the column: adding 2 and then 3 to row 5
  // leaves -5, while row 4 would hold 5.
  if (i % 2 == 0) rowSum_[i] += v;
  else rowSum_[i] -= v;
}

void Preconditioner::updateRowSum(std::size_t i, double v) {
  updateRowSum(i, Complex(v, 0.0));
}

void Preconditioner::updateColSum(std::size_t j, Complex const& v) {
  checkIndex(j);
  sizeDiagnostics();
  if (j % 2 == 0) colSum_[j] += v;
  else colSum_[j] -= v;
}

void Preconditioner::updateColSum(std::size_t j, double v) {
  updateColSum(j, Complex(v, 0.0));
}

void Preconditioner::checkRowBookKeeping() {
  sizeDiagnostics();
  std::ofstream out("row.tmp", std::ios::out | std::ios::trunc);
  for (std::size_t i = 0; i < numEqua_; ++i) {
    if (rowBookKeeping_[i] == 0) {
      std::cout << "\n\t the problematic row is the " << i << "th row."
                << "\n\t total number of rows is" << numEqua_
                << "\n\t globalStartRowIndex.equa_1 = " << start(Formulation::EQUA1_ROW)
                << "\n\t globalStartRowIndex.equa_2 = " << start(Formulation::EQUA2_ROW)
                << "\n\t globalStartRowIndex.equa_3 = " << start(Formulation::EQUA3_ROW)
                << "\n\t globalStartRowIndex.equa_4_5 = " << start(Formulation::EQUA45_ROW)
                << "\n\t globalStartRowIndex.equa_6_7 = " << start(Formulation::EQUA67_ROW)
                << std::endl;
      // Closing first writes out the counts of the rows before the empty one, since the error that
      // follows is fatal.
      out.close();
      errorMessage("precondition : checkRowBookKeeping", "Empty row, there must be a bug");
    }
    out << rowBookKeeping_[i] << "\n";
  }
}

void Preconditioner::checkColBookKeeping() {
  sizeDiagnostics();
  std::ofstream out("col.tmp", std::ios::out | std::ios::trunc);
  for (std::size_t j = 0; j < numEqua_; ++j) {
    if (colBookKeeping_[j] == 0) {
      std::cout << "\n\t the problematic col is the " << j << "th col."
                << "\n\t total number of cols is" << numEqua_ << std::endl;
      out.close();
      errorMessage("precondition : checkColBookKeeping", "Empty column, there must be a bug");
    }
    out << colBookKeeping_[j] << "\n";
  }
}

void Preconditioner::checkRowSum() {
  sizeDiagnostics();
  std::ofstream out("rowSum.tmp", std::ios::out | std::ios::trunc);
  // Values appear as (real,imaginary), one line per row; a row without updates prints (0,0).
  for (Complex const& v : rowSum_) out << v << "\n";
}

void Preconditioner::checkColSum() {
  sizeDiagnostics();
  std::ofstream out("colSum.tmp", std::ios::out | std::ios::trunc);
  for (Complex const& v : colSum_) out << v << "\n";
}

}  // namespace surf
