/*
 * Builds the linear system that ties together the electric field E, its normal derivative dE/dn,
 * the node potentials and, outside MQS, the panel charges on the surfaces of a set of conductors.
 * The constructor does the work that does not depend on frequency: panel lists, block layout,
 * sparse rows and, for the accelerated solver, the operators' geometric parts. setupSystem must
 * then run for a frequency before anything is assembled or factored; it sets the wavenumbers and
 * either updates the accelerated operators or fills dense rows. LUFactor merges those rows with
 * the sparse ones into one matrix, factors it and prepares a small correction for kernel constants
 * kept apart. The methods meet in startIndex_, which holds the first row or column of a block, and
 * in panel and node numbers that run through the conductors in order.
 */
#include "extraction/formulation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "extraction/preconditioner.h"
#include "extraction/problemSize.h"
#include "inc/cmat.h"

namespace surf {

namespace {

using rezu::kFourPi;
using rezu::kNumGaussPoint;
using rezu::kPi;
using rezu::kTwoPi;

// Entries of at most this magnitude are left out of the assembled matrix.
constexpr double kDropThreshold = 1e-16;
// The hyper-singular self term must come out within 0.1 % of 2 pi.
constexpr double kSelfTermTolerance = 0.001;

}  // namespace

// The order of the setup calls matters. The dual panels read elementList_, the column layout reads
// the row layout, the sparse rows need both layouts and the dual panels, and the accelerated
// operators need the operator lists and the per-conductor vectors that setupIntegralOperatorList
// sizes. The memory check comes last because it measures what the other steps have allocated.
Formulation::Formulation(mesh::Mesh const& mesh, std::vector<CondInfo*> const& condInfo,
                         SimulationType simuType, FormulationType formulationType,
                         SolverType solverType, SurfConst const& surfConst, bool useGlobalCoord)
    : mesh_(mesh),
      condInfo_(condInfo),
      simuType_(simuType),
      formulationType_(formulationType),
      solverType_(solverType),
      useGlobalCoord_(useGlobalCoord),
      surfConst_(surfConst) {
  // The memory estimate counts everything from here on.
  boundAtStart_ = memoryBound();
  residentAtStart_ = peakResidentBytes();
  numCond_ = static_cast<std::size_t>(mesh_.numCond_);
  numPanel_ = static_cast<std::size_t>(mesh_.totalNumPanel_);
  numNode_ = static_cast<std::size_t>(mesh_.totalNumNode_);
  panelOffset_.assign(numCond_, 0);
  nodeOffset_.assign(numCond_, 0);
  // Running sums, so that panel j of conductor i has the global number panelOffset_[i] + j. Three
  // conductors of 10, 20 and 5 panels get the offsets 0, 10 and 30. The loop starts at 1, which
  // also leaves empty vectors alone when there is no conductor.
  for (std::size_t i = 1; i < numCond_; ++i) {
    panelOffset_[i] = panelOffset_[i - 1] + static_cast<std::size_t>(mesh_.numPanel(i - 1));
    nodeOffset_[i] = nodeOffset_[i - 1] + static_cast<std::size_t>(mesh_.numNode(i - 1));
  }
  isLUFactored_ = false;
  isOneSystemMatFormed_ = false;
  isFirstMatVec_ = true;

  setupElementList();
  setupDualPanelList();
  setupGlobalStartRowIndex();
  setupGlobalStartColIndex();
  setupNonIntegralEqua();
  setupIntegralOperatorList();
  setupConductorExtents();
  // The other solvers work from dense rows, which setupSystem fills once a frequency is known, so
  // they have nothing to prepare here.
  if (solverType_ == ITERATIVE_WITH_rEZU) setupIntegralEqua_frequencyIndependentPart();
  allocateWorkUnit();
  // The local layout copies the global one and the two matrices read both, so these four calls
  // must follow the global layout and keep this order.
  if (!useGlobalCoord_) {
    setupLocalStartRowIndex();
    setupLocalStartColIndex();
    setupLocalToGlobalMat();
    setupGlobalToLocalMat();
  }
  checkMemoryUsage();
}

// ---------------------------------------------------------------------------
// Panel lists and dual panels

void Formulation::setupElementList() {
  // Panels are stored twice: per conductor, for equation 1, which couples a conductor only to
  // itself, and in one list ordered by conductor, whose index is the global panel number.
  condElementList_.assign(numCond_, std::vector<rezu::element>());
  elementList_.clear();
  elementList_.reserve(numPanel_);
  minPanelSize_.assign(numCond_, std::numeric_limits<double>::max());
  std::vector<Point> corners;
  for (std::size_t i = 0; i < numCond_; ++i) {
    std::size_t n = static_cast<std::size_t>(mesh_.numPanel(i));
    condElementList_[i].reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
      corners.clear();
      int nv = mesh_.numVertex(i, j);
      for (int l = 0; l < nv; ++l) {
        corners.push_back(mesh_.node(i, static_cast<unsigned long>(
                                            mesh_.globalNodeIndexOnOneCond(i, j, l))));
      }
      // The panel carries its number on the conductor and the conductor's number.
      // assembleOneSystemMat reads them back through name() and boundaryIndex() to find the
      // panel's global row, so the two must not be swapped.
      condElementList_[i].emplace_back(corners, static_cast<int>(j), static_cast<int>(i), 1);
      rezu::element const& e = condElementList_[i].back();
      elementList_.push_back(e);
      // A panel's size is the diameter of its bounding sphere. A conductor without panels keeps
      // the largest double.
      minPanelSize_[i] = std::min(minPanelSize_[i], 2.0 * e.boundingSphereRadius());
    }
  }
  maxPanelSize_ = 0.0;
  for (auto const& e : elementList_)
    maxPanelSize_ = std::max(maxPanelSize_, 2.0 * e.boundingSphereRadius());
  // The order here, by conductor and then by panel, fixes the numbering of equation 2a's rows.
  // fillIntegralEqua counts its non-contact rows in the same order, and assembleOneSystemMat pairs
  // entry j of this list with row j of the tangent matrices.
  nonContactElementList_.clear();
  for (std::size_t i = 0; i < numCond_; ++i) {
    std::size_t n = static_cast<std::size_t>(mesh_.numPanel(i));
    for (std::size_t j = 0; j < n; ++j) {
      if (!mesh_.isNonContact(i, j)) continue;
      nonContactElementList_.push_back(condElementList_[i][j]);
    }
  }
}

// Gives each node its dual cell: from each panel around the node, the part bounded by the node,
// the midpoints of the two edges that meet there and the panel's centroid. fillEqua_6 writes its
// balance over these cells, so an error in a cell shows up as a false source at the node.
void Formulation::setupDualPanelList() {
  dualPanelList_.assign(numNode_, DualPanel());
  for (std::size_t i = 0; i < numCond_; ++i) {
    std::size_t numNodeOnCond = static_cast<std::size_t>(mesh_.numNode(i));
    for (std::size_t k = 0; k < numNodeOnCond; ++k) {
      // vertexList_ runs through all conductors in order, so the node's index in it is also its
      // offset within the potential block.
      std::size_t m = nodeOffset_[i] + k;
      mesh::Vertex const& vertex = mesh_.vertexList_[m];
      Point const& p = vertex.position;
      // A vertex lists its panels by their number on the conductor; the panel offset makes that
      // global.
      for (unsigned long j : vertex.panelIndex) {
        std::size_t g = panelOffset_[i] + j;
        rezu::element const& e = elementList_[g];
        std::size_t nv = e.shape();
        // The corner count serves as the "not found" mark, since valid corners run from 0 to nv -
        // 1. A panel that does not have this node as a corner adds nothing to the cell.
        std::size_t v = nv;
        for (std::size_t l = 0; l < nv; ++l) {
          if (nodeOffset_[i] + static_cast<std::size_t>(mesh_.globalNodeIndexOnOneCond(i, j, l)) ==
              m) {
            v = l;
            break;
          }
        }
        if (v == nv) continue;
        SubPanel sp;
        Point const& b = e.centroid();
        // a lies on the edge to the next corner and c on the edge to the previous one. For v = 3
        // of 4 these are corners 0 and 2. Adding nv before subtracting 1 keeps the unsigned index
        // from wrapping below zero at v = 0.
        Point a = 0.5 * (p + e.vertex((v + 1) % nv));
        Point c = 0.5 * (p + e.vertex((v + nv - 1) % nv));
        // The piece p, a, b, c is split along the line from p to b. On a unit square with p =
        // (0,0), a = (0.5,0), b = (0.5,0.5) and c = (0,0.5), both triangles have area 0.125, and
        // the piece is a quarter of the panel.
        sp.area = rezu::element::compTriangleArea(p, a, b) + rezu::element::compTriangleArea(p, b, c);
        sp.panel = g;
        // fillEqua_6 takes differences of these points, so their order sets the sign of its flux
        // terms.
        sp.points = {a, b, c};
        dualPanelList_[m].push_back(sp);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Layout

void Formulation::setupGlobalStartRowIndex() {
  // Equation 1 takes three rows per panel, equation 2 two, equation 3 one (none in MQS), equations
  // 4 and 5 share one, and equations 6 and 7 share one per node. With P = 100 the blocks start at
  // 0, 300, 500, 600 and 700; in MQS equations 4 and 5 start at 500, and 6 and 7 at 600.
  std::size_t P = numPanel_;
  startIndex_[EQUA1_ROW] = 0;
  startIndex_[EQUA2_ROW] = 3 * P;
  if (simuType_ == MQS) {
    startIndex_[EQUA3_ROW] = 0;  // no equation 3
    startIndex_[EQUA45_ROW] = 5 * P;
  } else {
    startIndex_[EQUA3_ROW] = 5 * P;
    startIndex_[EQUA45_ROW] = 6 * P;
  }
  startIndex_[EQUA67_ROW] = startIndex_[EQUA45_ROW] + P;
  // nonIntegralEquaMat_ covers the system from equation 2 down, so a row in it is the system row
  // minus 3 * P. The integral parts of equations 2a and 3 join the same rows at assembly.
  startIndex_[NONINTEGRAL_ROW] = 3 * P;
}

void Formulation::setupGlobalStartColIndex() {
  std::size_t P = numPanel_;
  // E comes first in the OLD formulation and dE/dn first otherwise. Either way the self term of -2
  // pi that the equation 1 fill writes lands on the diagonal: row c * P + g meets column c * P +
  // g.
  std::size_t eStart = formulationType_ == OLD ? 0 : 3 * P;
  std::size_t dStart = formulationType_ == OLD ? 3 * P : 0;
  for (std::size_t c = 0; c < 3; ++c) {
    startIndex_[EX_COL + c] = eStart + c * P;
    startIndex_[DEXDN_COL + c] = dStart + c * P;
  }
  startIndex_[PHI_COL] = 6 * P;
  startIndex_[CHARGE_COL] = 6 * P + numNode_;
  numChargeUnknown_ = P;
  // The system must be square, as assembleOneSystemMat sizes it by the number of equations alone.
  // With P = 100 panels and 102 nodes there are 600 + 102 + 100 = 802 unknowns and 700 + 102 = 802
  // equations; in MQS both counts are 702.
  totalNumUnknown_ = startIndex_[CHARGE_COL] + (simuType_ == MQS ? 0 : numChargeUnknown_);
  totalNumEqua_ = startIndex_[EQUA67_ROW] + numNode_;
  // Equation 1 is purely integral, so its 3 * P rows have no counterpart among the sparse ones.
  numNonIntegralEqua_ = totalNumEqua_ - 3 * P;
}

void Formulation::setupLocalStartRowIndex() {
  for (std::size_t k = 0; k < 6; ++k) startIndex_[LOCAL_ROW + k] = startIndex_[EQUA1_ROW + k];
}

void Formulation::setupLocalStartColIndex() {
  // Copies the eight column starts, which the code later reads as LOCAL_COL + EX_COL up to
  // LOCAL_COL + CHARGE_COL. This relies on the column blocks being numbered from 0 to 7.
  for (std::size_t k = 0; k < 8; ++k) startIndex_[LOCAL_COL + k] = startIndex_[k];
}

// Turns unknowns given along a panel's tangents and normal into x, y and z components. Component c
// of E is t1[c] times the first local value plus t2[c] times the second plus n[c] times the third.
// For t1 = (0,1,0), t2 = (0,0,1) and n = (1,0,0), the global Ex is just the local normal
// component. dE/dn is turned in the same way.
void Formulation::setupLocalToGlobalMat() {
  std::size_t N = totalNumUnknown_;
  localToGlobalMat_ = rezu::SpRowMat<double>(N, N);
  std::size_t const* s = startIndex_.data();
  for (std::size_t g = 0; g < numPanel_; ++g) {
    rezu::element const& e = elementList_[g];
    for (std::size_t c = 0; c < 3; ++c) {
      auto& rowE = localToGlobalMat_.row(s[EX_COL + c] + g);
      rowE.append(s[LOCAL_COL + EX_COL] + g, e.tangent1()[c]);
      rowE.append(s[LOCAL_COL + EY_COL] + g, e.tangent2()[c]);
      rowE.append(s[LOCAL_COL + EZ_COL] + g, e.normal()[c]);
      auto& rowD = localToGlobalMat_.row(s[DEXDN_COL + c] + g);
      rowD.append(s[LOCAL_COL + DEXDN_COL] + g, e.tangent1()[c]);
      rowD.append(s[LOCAL_COL + DEYDN_COL] + g, e.tangent2()[c]);
      rowD.append(s[LOCAL_COL + DEZDN_COL] + g, e.normal()[c]);
    }
    // Charges and potentials are scalars and do not change with the frame, so they pass through
    // with a factor of 1. MQS has no charge columns, and an entry for them would fall outside the
    // matrix.
    if (simuType_ != MQS)
      localToGlobalMat_.insert(s[CHARGE_COL] + g, s[LOCAL_COL + CHARGE_COL] + g, 1.0);
  }
  for (std::size_t m = 0; m < numNode_; ++m)
    localToGlobalMat_.insert(s[PHI_COL] + m, s[LOCAL_COL + PHI_COL] + m, 1.0);
}

// Works on equation rows, where localToGlobalMat_ works on unknowns. The x, y and z rows of
// equation 1 for a panel are combined into rows along its first tangent, second tangent and
// normal.
void Formulation::setupGlobalToLocalMat() {
  std::size_t N = totalNumUnknown_;
  std::size_t P = numPanel_;
  globalToLocalMat_ = rezu::SpRowMat<double>(N, N);
  std::size_t const* s = startIndex_.data();
  for (std::size_t g = 0; g < numPanel_; ++g) {
    rezu::element const& e = elementList_[g];
    Point const* frame[3] = {&e.tangent1(), &e.tangent2(), &e.normal()};
    for (std::size_t r = 0; r < 3; ++r) {
      auto& row = globalToLocalMat_.row(s[LOCAL_ROW] + r * P + g);
      for (std::size_t c = 0; c < 3; ++c) row.append(s[EQUA1_ROW] + c * P + g, (*frame[r])[c]);
    }
    // The remaining rows are copied: equation 2 is already written along the panel's tangents, and
    // equations 3 to 7 are scalar.
    globalToLocalMat_.insert(s[LOCAL_ROW + 1] + g, s[EQUA2_ROW] + g, 1.0);
    globalToLocalMat_.insert(s[LOCAL_ROW + 1] + P + g, s[EQUA2_ROW] + P + g, 1.0);
    if (simuType_ != MQS) globalToLocalMat_.insert(s[LOCAL_ROW + 2] + g, s[EQUA3_ROW] + g, 1.0);
    globalToLocalMat_.insert(s[LOCAL_ROW + 3] + g, s[EQUA45_ROW] + g, 1.0);
  }
  for (std::size_t m = 0; m < numNode_; ++m)
    globalToLocalMat_.insert(s[LOCAL_ROW + 4] + m, s[EQUA67_ROW] + m, 1.0);
}

// The vectors are sized here, before checkMemoryUsage runs, because formulationBytes counts them
// by their capacity. Those a solver or coordinate choice does not use stay empty and count as
// nothing.
void Formulation::allocateWorkUnit() {
  work1_.assign(numPanel_, Complex(0.0, 0.0));
  work2_.assign(numPanel_, Complex(0.0, 0.0));
  if (solverType_ == ITERATIVE_WITH_rEZU)
    for (std::vector<Complex>& w : componentWork_) w.assign(numPanel_, Complex(0.0, 0.0));
  if (!useGlobalCoord_) {
    globalX_.assign(totalNumUnknown_, Complex(0.0, 0.0));
    globalY_.assign(totalNumUnknown_, Complex(0.0, 0.0));
  }
}

// ---------------------------------------------------------------------------
// Wavenumbers

void Formulation::compWaveNumber(double f, double& k0, std::vector<Complex>& k) const {
  double eps = surfConst_.scaledEps0;
  double mu = surfConst_.scaledMu0;
  // The conductor wavenumbers below, with Re k <= 0, make e^(ikr)/r an
  // outgoing wave under the time convention that k^2 = -j w mu sigma
  // implies; the outer kernel e^(ik0 r)/r follows the same convention only
  // with k0 <= 0. With k0 > 0 the radiated power enters with the wrong sign
  // (a short bar shows a negative radiation resistance).
  k0 = simuType_ == FULL_WAVE ? -kTwoPi * f * std::sqrt(eps * mu) : 0.0;
  // The list is rebuilt for the given frequency, so entry i keeps belonging to conductor i however
  // often this is called.
  k.clear();
  for (std::size_t i = 0; i < numCond_; ++i) {
    double us = condInfo_[i]->unit * condInfo_[i]->conductivity;
    // k^2 = k0^2 - j w mu sigma, with the conductivity scaled by the conductor's unit. The
    // principal square root has Re k >= 0, and flipping it makes e^(ikr) decay with distance. If
    // k0 = 0 and w mu sigma = 2, then k^2 = -2i, the root is 1 - i, and the value kept is -1 + i,
    // for which |e^(ikr)| = e^(-r). At f = 0 the result is 0.
    Complex ki = std::sqrt(Complex(k0 * k0, 0.0) + Complex(0.0, 1.0) * (mu * (-kTwoPi * f)) * us);
    if (ki.real() > 0.0) ki = -ki;
    k.push_back(ki);
  }
}

Formulation::Complex Formulation::chargeCoefficient(std::size_t cond, double f) const {
  // The coefficient is -j w eps / sigma. It is purely imaginary, grows linearly with frequency and
  // vanishes at f = 0. The conductivity is a divisor, so it must not be zero.
  double us = condInfo_[cond]->unit * condInfo_[cond]->conductivity;
  return Complex(0.0, -kTwoPi * f * surfConst_.scaledEps0 / us);
}

// ---------------------------------------------------------------------------
// Non-integral rows

std::size_t Formulation::cornerPotentialColumn(std::size_t cond, std::size_t panel,
                                               std::size_t k) const {
  // The mesh numbers a panel's corners by node on the conductor. With the potential block at 600,
  // a node offset of 50 and corner node 7, the column is 657.
  return startIndex_[PHI_COL] + nodeOffset_[cond] +
         static_cast<std::size_t>(mesh_.globalNodeIndexOnOneCond(cond, panel, k));
}

void Formulation::setupNonIntegralEqua() {
  nonIntegralEquaMat_ = rezu::SpRowMat<double>(numNonIntegralEqua_, totalNumUnknown_);
  std::size_t P = numPanel_;
  // This is 2 * P in MQS, where equation 3 is missing, and 3 * P otherwise.
  std::size_t row45 = startIndex_[EQUA45_ROW] - 3 * P;
  for (std::size_t i = 0; i < numCond_; ++i) {
    std::size_t n = static_cast<std::size_t>(mesh_.numPanel(i));
    for (std::size_t j = 0; j < n; ++j) {
      std::size_t g = panelOffset_[i] + j;
      bool contact = mesh_.isContact(i, j);
      // A panel fills two tangent rows, at g and P + g. Off the contacts they get the potential
      // gradient, and the integral part is added at assembly; on a contact they hold the
      // tangential components of E by themselves.
      if (!contact) fillEqua_2a_sparsePart(g, i, j, g);
      else fillEqua_2b(g, g);
      if (simuType_ != MQS) fillEqua_3_sparsePart(i, j, 2 * P + g);
      // Off the contacts the row holds the normal component of E, and on them the normal component
      // of dE/dn. This gives a panel one row here whichever kind it is.
      if (!contact) fillEqua_4(g, row45 + g);
      else fillEqua_5(g, row45 + g);
    }
  }
  std::size_t row67 = startIndex_[EQUA67_ROW] - 3 * P;
  for (std::size_t m = 0; m < numNode_; ++m) {
    // A node on a contact has its potential fixed by its row; for the others the row is a flux
    // balance over the dual cell.
    if (mesh_.vertexList_[m].onContact()) fillEqua_7(m, row67 + m);
    else fillEqua_6(m, row67 + m);
  }
  // The gauges come after the node rows are written, because they replace some of them. Filled
  // earlier, they would be mixed with the balances.
  floatingGauge_ = findFloatingGauges();
  for (FloatingGauge const& gauge : floatingGauge_) fillFloatingGauge(gauge, row67);
}

// A conductor without contact nodes floats: its potential enters its rows
// only through panel gradients (and, with charges, through panel means).
// That leaves a constant potential undetermined (in EMQS and full wave only
// through the tiny charge term of equation 4) and, on a mesh whose nodes can
// be two-coloured so that colours alternate around every panel, also the
// alternating "checkerboard" potential that the quadrilateral gradient and
// the corner mean cannot see. The divergence balances of such a conductor
// are correspondingly dependent: two of them are replaced by gauge rows.
std::vector<Formulation::FloatingGauge> Formulation::findFloatingGauges() const {
  std::vector<FloatingGauge> gauges;
  for (std::size_t i = 0; i < numCond_; ++i) {
    std::size_t n = static_cast<std::size_t>(mesh_.numNode(i));
    std::size_t np = static_cast<std::size_t>(mesh_.numPanel(i));
    // The gauge needs two corners of a first panel, so a conductor without panels or with fewer
    // than two nodes is passed over.
    if (n < 2 || np == 0) continue;
    bool hasContact = false;
    for (std::size_t k = 0; k < n && !hasContact; ++k)
      hasContact = mesh_.vertexList_[nodeOffset_[i] + k].onContact();
    if (hasContact) continue;
    // Two-colour the nodes along the panel edges.
    std::vector<std::vector<std::size_t>> adjacent(n);
    // An edge shared by two panels is entered twice. The repeats cost a little memory but do not
    // change the colouring.
    for (std::size_t j = 0; j < np; ++j) {
      int nv = mesh_.numVertex(i, j);
      for (int l = 0; l < nv; ++l) {
        std::size_t u = static_cast<std::size_t>(mesh_.globalNodeIndexOnOneCond(i, j, l));
        std::size_t v = static_cast<std::size_t>(mesh_.globalNodeIndexOnOneCond(i, j, (l + 1) % nv));
        adjacent[u].push_back(v);
        adjacent[v].push_back(u);
      }
    }
    std::vector<int> colour(n, -1);
    bool bipartite = true;
    std::vector<std::size_t> stack;
    // The outer loop starts again in each part of the surface not reached yet, so a conductor made
    // of unconnected pieces is examined whole. Nodes without an edge are skipped and keep colour
    // -1.
    for (std::size_t start = 0; start < n && bipartite; ++start) {
      if (colour[start] >= 0 || adjacent[start].empty()) continue;
      colour[start] = 0;
      stack.assign(1, start);
      while (!stack.empty() && bipartite) {
        std::size_t u = stack.back();
        stack.pop_back();
        for (std::size_t v : adjacent[u]) {
          // A neighbour gets the opposite colour, and two equal colours on one edge end the
          // search. A lone quadrilateral takes 0, 1, 0, 1 and passes. In a triangle, corner 0
          // gives both others colour 1, and the edge between them then fails.
          if (colour[v] < 0) {
            colour[v] = 1 - colour[u];
            stack.push_back(v);
          } else if (colour[v] == colour[u]) {
            bipartite = false;
            break;
          }
        }
      }
    }
    FloatingGauge gauge;
    gauge.cond = i;
    // Nodes A and B are the first two corners of the first panel. They share an edge, so when the
    // colouring succeeds they have opposite colours, and the checkerboard potential differs
    // between them.
    gauge.nodeA = nodeOffset_[i] + static_cast<std::size_t>(mesh_.globalNodeIndexOnOneCond(i, 0, 0));
    gauge.nodeB = nodeOffset_[i] + static_cast<std::size_t>(mesh_.globalNodeIndexOnOneCond(i, 0, 1));
    gauge.checkerboard = bipartite;
    gauges.push_back(gauge);
  }
  return gauges;
}

// Replaces one balance row, or two when the checkerboard exists, by conditions that fix the
// potentials the other rows leave open. The rows replaced belong to the gauge's own nodes.
void Formulation::fillFloatingGauge(FloatingGauge const& gauge, std::size_t row67) {
  std::size_t phi = startIndex_[PHI_COL];
  std::size_t constantRow = gauge.nodeA;
  // Demanding equal potentials at A and B rules out the alternating pattern, which would give them
  // opposite signs. It does not touch a constant potential, so the second row is still needed, and
  // it moves to node B because A's is taken.
  if (gauge.checkerboard) {
    auto& row = nonIntegralEquaMat_.row(row67 + gauge.nodeA);
    row.clear();
    row.append(phi + gauge.nodeA, 1.0);
    row.append(phi + gauge.nodeB, -1.0);
    constantRow = gauge.nodeB;
  }
  auto& row = nonIntegralEquaMat_.row(row67 + constantRow);
  // fillEqua_6 has already written this row; without the clear, the gauge would be added to the
  // old balance.
  row.clear();
  // MQS has no charge unknowns to sum, so the constant is fixed by a row that holds the potential
  // of one node.
  if (simuType_ == MQS) {
    row.append(phi + constantRow, 1.0);
    return;
  }
  // Zero net charge on the floating conductor.
  double total = 0.0;
  std::size_t np = static_cast<std::size_t>(mesh_.numPanel(gauge.cond));
  for (std::size_t j = 0; j < np; ++j) total += elementList_[panelOffset_[gauge.cond] + j].area();
  for (std::size_t j = 0; j < np; ++j) {
    std::size_t g = panelOffset_[gauge.cond] + j;
    // The weights are shares of the conductor's area and add up to 1, which keeps the row's
    // entries independent of the length unit. Two panels of areas 1 and 3 get 0.25 and 0.75.
    row.append(startIndex_[CHARGE_COL] + g, elementList_[g].area() / total);
  }
}

void Formulation::fillEqua_2a_sparsePart(std::size_t g, std::size_t cond, std::size_t panel,
                                         std::size_t row) {
  // shape() is the number of corners. The gradient along the first tangent goes into the given row
  // and that along the second into the row P further down.
  std::size_t nv = elementList_[g].shape();
  if (nv == 4) compGradPhiForQuad(g, cond, panel, row);
  else if (nv == 3) compGradPhiForTriangle(g, cond, panel, row);
  else errorMessage("formulation::fillEqua_2a_sparsePart", "Illegal panel shape!");
}

void Formulation::compGradPhiForQuad(std::size_t g, std::size_t cond, std::size_t panel,
                                     std::size_t row) {
  // The signs take the difference between the means of two opposite pairs of corners: 2 and 3
  // against 0 and 1 for the first tangent, 1 and 2 against 0 and 3 for the second. An alternating
  // potential 1, -1, 1, -1 gives 0 in both, which is why floating conductors need the checkerboard
  // gauge.
  static const double s1[4] = {-1.0, -1.0, 1.0, 1.0};
  static const double s2[4] = {-1.0, 1.0, 1.0, -1.0};
  rezu::element const& e = elementList_[g];
  // The 2 in the divisor turns sums of two corners into means. Corner potentials 0, 0, 1, 1 and a
  // midpoint distance of 2 give 4 pi / 4 * 2 = 2 pi, that is 4 pi times the slope 0.5.
  double alpha = kFourPi / (2.0 * e.edgeMidPointDist(0));
  double beta = kFourPi / (2.0 * e.edgeMidPointDist(1));
  for (std::size_t l = 0; l < 4; ++l) {
    std::size_t col = cornerPotentialColumn(cond, panel, l);
    nonIntegralEquaMat_.insert(row, col, alpha * s1[l]);
    nonIntegralEquaMat_.insert(numPanel_ + row, col, beta * s2[l]);
  }
}

void Formulation::compGradPhiForTriangle(std::size_t g, std::size_t cond, std::size_t panel,
                                         std::size_t row) {
  rezu::element const& e = elementList_[g];
  // On a triangle the potential is linear, so its gradient is the sum of corner potentials times
  // the constant slopes cx and cy of the shape functions. No alternating pattern can hide here.
  for (std::size_t l = 0; l < 3; ++l) {
    std::size_t col = cornerPotentialColumn(cond, panel, l);
    nonIntegralEquaMat_.insert(row, col, kFourPi * e.shapeFunc(l).cx);
    nonIntegralEquaMat_.insert(numPanel_ + row, col, kFourPi * e.shapeFunc(l).cy);
  }
}

void Formulation::fillEqua_2b(std::size_t g, std::size_t row) {
  rezu::element const& e = elementList_[g];
  // The two rows are the dot products of E with the panel's tangents, and no potential enters
  // them.
  for (std::size_t c = 0; c < 3; ++c) {
    std::size_t col = startIndex_[EX_COL + c] + g;
    nonIntegralEquaMat_.insert(row, col, e.tangent1()[c]);
    nonIntegralEquaMat_.insert(numPanel_ + row, col, e.tangent2()[c]);
  }
}

void Formulation::fillEqua_3_sparsePart(std::size_t cond, std::size_t panel, std::size_t row) {
  // Takes -4 pi times the mean of the corner potentials: -pi for each corner of a quadrilateral,
  // -4 pi / 3 for each corner of a triangle. The charge integrals that this potential balances are
  // added to the same row at assembly.
  int nv = mesh_.numVertex(cond, panel);
  for (int l = 0; l < nv; ++l) {
    nonIntegralEquaMat_.insert(row, cornerPotentialColumn(cond, panel, static_cast<std::size_t>(l)),
                               -kFourPi / nv);
  }
}

void Formulation::fillEqua_4(std::size_t g, std::size_t row) {
  // The row is n . E on the panel. Outside MQS, assembleOneSystemMat adds the charge terms to this
  // block of rows, since they change with frequency and these entries do not.
  rezu::element const& e = elementList_[g];
  for (std::size_t c = 0; c < 3; ++c)
    nonIntegralEquaMat_.insert(row, startIndex_[EX_COL + c] + g, e.normal()[c]);
}

void Formulation::fillEqua_5(std::size_t g, std::size_t row) {
  // The row is n . dE/dn on the contact panel; it uses the derivative columns where fillEqua_4
  // uses those of E.
  rezu::element const& e = elementList_[g];
  for (std::size_t c = 0; c < 3; ++c)
    nonIntegralEquaMat_.insert(row, startIndex_[DEXDN_COL + c] + g, e.normal()[c]);
}

// Balances the flux of tangential E through the cell's inner borders against the normal derivative
// of the normal field over the cell's area. Summed over the panels around the node, it is a
// discrete form of div E = 0.
void Formulation::fillEqua_6(std::size_t node, std::size_t row) {
  // Both kinds of term are divided by the same s, so it scales the row without changing the
  // balance.
  double s = surfConst_.invUnit;
  for (SubPanel const& sp : dualPanelList_[node]) {
    std::size_t q = sp.panel;
    Point const& n = elementList_[q].normal();
    // The two border segments add up to a - c, the centroid b cancelling out. For a = (0.5,0,0), c
    // = (0,0.5,0) and n = (0,0,1), w is (0.5,-0.5,0) and n x w is (0.5,0.5,0): half of Ex plus
    // half of Ey, the flux through two sides of length 0.5.
    Point w = (sp.points[0] - sp.points[1]) + (sp.points[1] - sp.points[2]);
    Point nw = rezu::cross(n, w);
    for (std::size_t c = 0; c < 3; ++c)
      nonIntegralEquaMat_.insert(row, startIndex_[EX_COL + c] + q, nw[c] / s);
    for (std::size_t c = 0; c < 3; ++c)
      nonIntegralEquaMat_.insert(row, startIndex_[DEXDN_COL + c] + q, -(sp.area / s) * n[c]);
  }
}

void Formulation::fillEqua_7(std::size_t node, std::size_t row) {
  // With a single entry of 1 the right-hand side of this row is the node's potential itself.
  nonIntegralEquaMat_.insert(row, startIndex_[PHI_COL] + node, 1.0);
}

// ---------------------------------------------------------------------------
// Integral equations

void Formulation::setupIntegralOperatorList() {
  using rezu::D_DN;
  using rezu::NO_DERIVATIVE;
  // Entry 0 of an outer and an inner list together defines result(0), the factor of dE/dn, and
  // entry 1 defines result(1), the factor of E. The fill methods rely on this order. Outside OLD,
  // equation 1 is differentiated along the normal at the evaluation panel.
  if (formulationType_ == OLD) equa1OuterOperator_ = {NO_DERIVATIVE, NO_DERIVATIVE};
  else equa1OuterOperator_ = {D_DN, D_DN};
  equa1InnerOperator_ = {NO_DERIVATIVE, D_DN};
  equa2aOuterOperator_ = {NO_DERIVATIVE, NO_DERIVATIVE};
  equa2aInnerOperator_ = {NO_DERIVATIVE, D_DN};
  // In MQS the lists for equation 3 stay empty, and the other methods skip that equation by the
  // same test.
  equa3OuterOperator_.clear();
  equa3InnerOperator_.clear();
  if (simuType_ != MQS) {
    equa3OuterOperator_ = {NO_DERIVATIVE};
    equa3InnerOperator_ = {NO_DERIVATIVE};
  }
  // One entry per conductor, set at every frequency.
  equa1Collocation_.assign(numCond_, makeEqua1Collocation(Complex(0.0, 0.0)));
  if (solverType_ == ITERATIVE_WITH_rEZU) {
    equa1Kernel_.assign(numCond_, Equa1Kernel());
    equa1Rezu_.assign(numCond_, Equa1Rezu());
    equa1LowFrequency_.assign(numCond_, false);
  }
  equa1ConstantApart_.assign(numCond_, false);
}

void Formulation::setupSystem(double f) {
  TNT::stopwatch watch;
  watch.start();
  // Kept for assembleOneSystemMat, which needs the frequency for the charge terms and may run much
  // later.
  frequency_ = f;
  compWaveNumber(f, k0_, waveNumber_);
  // The test reads the wavenumbers just computed. Its result must be settled before collocations
  // and kernels are built, since they leave out the constant term on the strength of it.
  for (std::size_t i = 0; i < numCond_; ++i) equa1ConstantApart_[i] = isConstantTermApart(i);
  std::cout << "\n\t The whole system has " << totalNumEqua_ << " unknowns" << std::endl;
  // The accelerated solver keeps its operators and updates only the part that depends on the
  // kernel; no dense rows are filled for it.
  if (solverType_ == ITERATIVE_WITH_rEZU) {
    setupIntegralEqua_frequencyDependentPart();
    timeReport("Total time for setting up frequency-dependent part of rezu := ", watch.read());
    return;
  }
  // The last frequency's matrix and factors are stale: freed before the fill.
  oneSystemMat_ = rezu::SpColMat<Complex>();
  superLU_.releaseFactors();
  fillIntegralEqua();
  timeReport("Total time for forming system matrix := ", watch.read());
  // Clearing both flags makes the next LUFactor assemble and factor anew, where it would otherwise
  // keep the matrix of the earlier frequency.
  isLUFactored_ = false;
  isOneSystemMatFormed_ = false;
}

// ---------------------------------------------------------------------------
// Accelerated operators

namespace {
// Stencil sizes of an accelerated operator.
struct StencilSizes {
  int direct, projection, interpolation;
};
// The outer operators use these sizes at all frequencies; equation 1 uses them above the
// low-frequency limit.
const StencilSizes kStencilSizes = {3, 1, 1};
// A conductor whose skin depth exceeds this many times its thinnest extent
// carries nearly uniform current, and its ωL/R falls as the inverse square
// of the skin depth: L is a small part of Z, and the error of the order-1
// stencils in the distant interactions of equation 1, which grows as the
// grid gets finer, shows in L amplified by R/ωL. Order-2 stencils keep it
// small there at a higher cost per frequency; the outer operators matter
// little.
const double kLowFrequencySkinDepthRatio = 4.0;
// A conductor whose skin depth exceeds this fraction of its largest extent
// has its kernel's constant term applied exactly (isConstantTermApart).
const double kConstantTermSkinDepthRatio = 0.25;
const StencilSizes kLowFrequencyStencilSizes = {4, 2, 2};
// Two panel normals closer than this (1 - |cos|) measure the same extent;
// a normal this close to unit length is taken for one.
const double kSameDirection = 1e-9;

// The smallest and the largest extent of a conductor's nodes along the
// normals of its panels: the thinnest side of a bar, the thickness of a
// flat spiral or ring, and its length or span, however the conductor is
// turned (the box around the nodes would measure a turned spiral by its
// turns). Where every normal lies along an axis these are the smallest and
// largest sides of that box; without any panel normal the thinnest is the
// largest double, so no frequency counts as low, and the largest 0.
struct Extents {
  // For a straight 1 x 2 x 10 bar these are 1 and 10.
  double thinnest, largest;
};
Extents extentsAlongNormals(std::vector<rezu::element> const& panels,
                            std::vector<rezu::vector3D<double>> const& nodes) {
  std::vector<rezu::vector3D<double>> directions;
  for (rezu::element const& e : panels) {
    auto const same = [&e](rezu::vector3D<double> const& d) {
      return 1.0 - std::fabs(rezu::dot(d, e.normal())) < kSameDirection;
    };
    // A degenerate panel has no normal to measure along.
    bool const unit = std::fabs(rezu::dot(e.normal(), e.normal()) - 1.0) < kSameDirection;
    // Opposite faces count as one direction because the comparison ignores the sign of the cosine.
    // A straight bar thus yields three directions however many panels it has, and the loop over
    // its nodes below runs three times.
    if (unit && std::none_of(directions.begin(), directions.end(), same))
      directions.push_back(e.normal());
  }
  Extents extents{std::numeric_limits<double>::max(), 0.0};
  // The extent along a direction is the spread of the nodes' projections onto it. The range starts
  // inverted, from the largest to the lowest double, so the first node sets both ends.
  for (rezu::vector3D<double> const& d : directions) {
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    for (rezu::vector3D<double> const& v : nodes) {
      double const t = rezu::dot(d, v);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    extents.thinnest = std::min(extents.thinnest, hi - lo);
    extents.largest = std::max(extents.largest, hi - lo);
  }
  return extents;
}

// The mean of the panels' centroids.
rezu::vector3D<double> centreOf(std::vector<rezu::element> const& panels) {
  rezu::vector3D<double> c(0.0, 0.0, 0.0);
  for (rezu::element const& e : panels) c += e.centroid();
  // Without panels the zero vector is returned, which avoids dividing by zero.
  return panels.empty() ? c : c / static_cast<double>(panels.size());
}
}  // namespace

// Gathers the geometric data for the low-frequency treatment: the two extents that are compared
// with the skin depth, and a moment per panel from which volumeIntegral gets its result. It needs
// no frequency, so the constructor calls it once.
void Formulation::setupConductorExtents() {
  thinnestExtent_.assign(numCond_, 0.0);
  largestExtent_.assign(numCond_, 0.0);
  equa1Moment_.assign(numPanel_, Point(0.0, 0.0, 0.0));
  std::vector<Point> nodes;
  for (std::size_t i = 0; i < numCond_; ++i) {
    nodes.clear();
    for (std::size_t k = 0; k < static_cast<std::size_t>(mesh_.numNode(i)); ++k)
      nodes.push_back(mesh_.node(i, k));
    Extents const extents = extentsAlongNormals(condElementList_[i], nodes);
    thinnestExtent_[i] = extents.thinnest;
    largestExtent_[i] = extents.largest;
    std::vector<rezu::element> const& panels = condElementList_[i];
    Point const centre = centreOf(panels);
    // The moment is the panel's area times its centroid's offset from the conductor's centre: an
    // area of 2 at an offset of (3,0,0) gives (6,0,0). Moving the centre would change a volume
    // integral by the shift times the net flux of E, so measuring from the middle keeps the effect
    // of a small flux error low.
    for (std::size_t p = 0; p < panels.size(); ++p) {
      rezu::vector3D<double> const r = panels[p].centroid() - centre;
      for (std::size_t c = 0; c < 3; ++c) equa1Moment_[panelOffset_[i] + p][c] = panels[p].area() * r[c];
    }
  }
}

void Formulation::setupIntegralEqua_frequencyIndependentPart() {
  TNT::stopwatch watch;
  watch.start();
  setupEqua1_frequencyIndependentPart();
  setupEqua2a_frequencyIndependentPart();
  if (simuType_ != MQS) setupEqua3_frequencyIndependentPart();
  timeReport("Total time for setting up frequency-independent part of rezu := ", watch.read());
}

// Each conductor's operator is built with both stencils, either of which a
// frequency may ask for, so that the memory estimate holds the larger.
void Formulation::setupEqua1_frequencyIndependentPart() {
  progressReport("setup kernel Independent part of rezu for each conductor surface");
  equa1MemoryEstimate_.assign(numCond_, 0);
  for (std::size_t i = 0; i < numCond_; ++i) {
    // The low-frequency operator is built first and the default one second, so the default stays
    // in place when the loop ends and equa1LowFrequency_ is false.
    buildEqua1Rezu(i, true);
    std::uint64_t const low = equa1Rezu_[i].memoryEstimate();
    buildEqua1Rezu(i, false);
    equa1MemoryEstimate_[i] = std::max(low, equa1Rezu_[i].memoryEstimate());
  }
}

void Formulation::buildEqua1Rezu(std::size_t cond, bool lowFrequency) {
  StencilSizes const& s = lowFrequency ? kLowFrequencyStencilSizes : kStencilSizes;
  // The operator it replaces goes first: the two are never held together.
  equa1Rezu_[cond] = Equa1Rezu();
  // This stage covers the geometric part, so a zero wavenumber will do. The collocation for the
  // real wavenumber is set in setupEqua1_frequencyDependentPart.
  equa1Collocation_[cond] = makeEqua1Collocation(Complex(0.0, 0.0));
  equa1Rezu_[cond] = Equa1Rezu(condElementList_[cond], condElementList_[cond],
                               equa1Collocation_[cond], s.direct, s.projection,
                               s.interpolation);
  // Remembering which stencils were used lets the frequency loop rebuild an operator only when its
  // conductor crosses the limit.
  equa1LowFrequency_[cond] = lowFrequency;
}

// Obtains the integral of E over the conductor's volume from surface values. By the divergence
// theorem, a field without divergence has as volume integral the surface integral of position
// times its normal component. E[c] must point at the conductor's first panel, as p counts from
// there.
void Formulation::volumeIntegral(std::size_t i, Complex const* const E[3],
                                 Complex volume[3]) const {
  std::vector<rezu::element> const& panels = condElementList_[i];
  Point const* moment = &equa1Moment_[panelOffset_[i]];
  for (std::size_t c = 0; c < 3; ++c) volume[c] = Complex(0.0, 0.0);
  for (std::size_t p = 0; p < panels.size(); ++p) {
    rezu::vector3D<double> const& n = panels[p].normal();
    // Only the normal component contributes. A moment of (6,0,0) with En = 0.5 changes volume[0]
    // by -3 and leaves the other two alone.
    Complex const En = E[0][p] * n.x + E[1][p] * n.y + E[2][p] * n.z;
    for (std::size_t c = 0; c < 3; ++c) volume[c] -= moment[p][c] * En;
  }
}

// The constant terms left out of the matrix A form a low-rank product U W^T, with three columns
// per conductor concerned. This stores Z = A^-1 U and the inverse of I + W^T Z, which is what the
// Woodbury formula needs to solve with A + U W^T. It solves with the LU factors, so they must
// exist.
void Formulation::factorConstantTerms() {
  // The lists of the previous frequency are dropped first; if no conductor qualifies now, they
  // stay empty and there is no correction.
  constantTermCond_.clear();
  constantTermZ_.clear();
  for (std::size_t i = 0; i < numCond_; ++i)
    if (equa1ConstantApart_[i])
      for (std::size_t c = 0; c < 3; ++c) constantTermCond_.push_back(i);
  std::size_t const m = constantTermCond_.size();
  if (m == 0) return;
  int const N = static_cast<int>(totalNumUnknown_);
  std::size_t const P = numPanel_;
  TNT::Vector<Complex> u(N, Complex(0.0, 0.0));
  constantTermZ_.assign(m, TNT::Vector<Complex>(N, Complex(0.0, 0.0)));
  // A conductor takes three neighbouring entries, one per component, so a % 3 is the component. If
  // conductors 0 and 2 qualify, the list is 0, 0, 0, 2, 2, 2, and a = 4 means the y component on
  // conductor 2.
  for (std::size_t a = 0; a < m; ++a) {
    std::size_t const i = constantTermCond_[a], c = a % 3;
    Complex const k = waveNumber_[i];
    std::size_t const row = startIndex_[EQUA1_ROW] + c * P + panelOffset_[i];
    // The series of e^(ikr)/r is 1/r + ik - ..., so the constant term is ik times the surface
    // integral of dE/dn. Since the Laplacian of E is -k^2 E, that integral is k^2 times the volume
    // integral of E up to the normal's sign, which gives i k^3. The factor is the same on all the
    // conductor's panels.
    for (std::size_t p = 0; p < condElementList_[i].size(); ++p)
      u[static_cast<int>(row + p)] = Complex(0.0, 1.0) * k * k * k;
    superLU_.solve(u, constantTermZ_[a]);
    // u is shared by all the solves, so the entries just set go back to zero; otherwise the next
    // column would contain this one too.
    for (std::size_t p = 0; p < condElementList_[i].size(); ++p)
      u[static_cast<int>(row + p)] = Complex(0.0, 0.0);
  }
  // I + W^T Z, column b of W^T Z the volume integrals of Z's column b.
  constantTermInverse_ = TNT::Matrix<Complex>(static_cast<int>(m), static_cast<int>(m),
                                              Complex(0.0, 0.0));
  for (std::size_t b = 0; b < m; ++b) {
    // One call to volumeIntegral gives three components, so the step is a whole conductor. Column
    // b of Z reaches over the entire system, and its effect on the other conductors in the list is
    // recorded as well.
    for (std::size_t a = 0; a < m; a += 3) {
      std::size_t const i = constantTermCond_[a];
      Complex const* E[3];
      for (std::size_t c = 0; c < 3; ++c)
        E[c] = &constantTermZ_[b][static_cast<int>(startIndex_[EX_COL + c] + panelOffset_[i])];
      Complex volume[3];
      volumeIntegral(i, E, volume);
      for (std::size_t c = 0; c < 3; ++c) constantTermInverse_[static_cast<int>(a + c)][static_cast<int>(b)] = volume[c];
    }
    constantTermInverse_[static_cast<int>(b)][static_cast<int>(b)] += Complex(1.0, 0.0);
  }
  // The matrix has just three rows per conductor in the list, so inverting it outright costs
  // little next to the factorisation.
  TNT::invert(constantTermInverse_);
}

bool Formulation::isConstantTermApart(std::size_t cond) const {
  // The constant term of the differentiated single layer (NEW) is 0. The
  // conductor must be thin against the skin depth too: the dissipated power
  // and the dipole moment, which from half a skin depth across the contacts
  // on give the in-phase currents, are read from the net flux of dE/dn.
  double const extent = std::max(kConstantTermSkinDepthRatio * largestExtent_[cond],
                                 kLowFrequencySkinDepthRatio * thinnestExtent_[cond]);
  // For extents of 1 and 10 the limit is max(2.5, 4) = 4, set by the thickness; for 1 and 40 it is
  // max(10, 4) = 10, set by the length.
  return formulationType_ == OLD && skinDepthExceeds(cond, extent);
}

bool Formulation::isLowFrequency(std::size_t cond) const {
  // For a conductor without panel normals, four times the largest double overflows to infinity.
  // The product with |k| is then infinite, or NaN at DC, and the comparison is false in both
  // cases.
  return skinDepthExceeds(cond, kLowFrequencySkinDepthRatio * thinnestExtent_[cond]);
}

// With |k|^2 = w mu sigma the skin depth sqrt(2 / (w mu sigma)) equals sqrt(2) / |k|. For |k| =
// 0.5 it is about 2.83: a length of 2 gives 1.0 < 1.41 and passes, a length of 3 gives 1.5 and
// fails. At DC any finite length passes.
bool Formulation::skinDepthExceeds(std::size_t cond, double length) const {
  // Skin depth sqrt(2) / |k|, compared without dividing by k (0 at DC).
  return std::abs(waveNumber_[cond]) * length < std::sqrt(2.0);
}

void Formulation::setupEqua2a_frequencyIndependentPart() {
  progressReport(
      "setup kernel independent part of rezu for the union of all non-contact conductor "
      "surface");
  // The equation is evaluated on non-contact panels, but all panels act as sources, which is why
  // setupOuterRezu takes an evaluation list and uses elementList_ for the sources.
  setupOuterRezu(nonContactElementList_, equa2aOuterOperator_, equa2aInnerOperator_,
                 equa2aFullwaveCollocation_, equa2aFullwaveRezu_, equa2aStaticCollocation_,
                 equa2aStaticRezu_);
}

void Formulation::setupEqua3_frequencyIndependentPart() {
  progressReport("setup kernel independent part of rezu for the union of all conductor surface");
  setupOuterRezu(elementList_, equa3OuterOperator_, equa3InnerOperator_, equa3FullwaveCollocation_,
                 equa3FullwaveRezu_, equa3StaticCollocation_, equa3StaticRezu_);
}

void Formulation::setupOuterRezu(std::vector<rezu::element>& evalList, OperatorList const& outer,
                                 OperatorList const& inner,
                                 std::unique_ptr<OuterFullwaveCollocation>& fullwave,
                                 OuterFullwaveRezu& fullwaveRezu,
                                 std::unique_ptr<OuterStaticCollocation>& quasiStatic,
                                 OuterStaticRezu& staticRezu) {
  // Zero stands in for k0, as this stage does not depend on frequency. One of the two pointers is
  // set, depending on the simulation type, and a non-null fullwave then selects the operator to
  // build.
  makeOuterCollocation(outer, inner, 0.0, fullwave, quasiStatic);
  if (fullwave) {
    fullwaveRezu = OuterFullwaveRezu(elementList_, evalList, *fullwave, kStencilSizes.direct,
                                     kStencilSizes.projection, kStencilSizes.interpolation);
  } else {
    staticRezu = OuterStaticRezu(elementList_, evalList, *quasiStatic, kStencilSizes.direct,
                                 kStencilSizes.projection, kStencilSizes.interpolation);
  }
}

void Formulation::setupIntegralEqua_frequencyDependentPart() {
  setupEqua1_frequencyDependentPart();
  setupEqua2a_frequencyDependentPart();
  if (simuType_ != MQS) setupEqua3_frequencyDependentPart();
}

void Formulation::setupEqua1_frequencyDependentPart() {
  progressReport("setup kernel dependent part of rezu for each conductor surface");
  for (std::size_t i = 0; i < numCond_; ++i) {
    TNT::stopwatch watch;
    watch.start();
    bool const low = isLowFrequency(i);
    // Rebuilding repeats the geometric part, so it is done only when the conductor has moved to
    // the other side of the low-frequency limit since its operator was built.
    if (low != equa1LowFrequency_[i]) buildEqua1Rezu(i, low);
    // Kernel and collocation must agree on whether the constant term is left out: the distant
    // interactions come from the first and the near ones from the second.
    equa1Kernel_[i] = Equa1Kernel(waveNumber_[i], equa1ConstantApart_[i]);
    equa1Collocation_[i] = conductorEqua1Collocation(i);
    equa1Rezu_[i].constructKernelDependent(equa1Kernel_[i], equa1Collocation_[i]);
    timeReport("time for the rezu setup for one conductor:= ", watch.read());
  }
}

void Formulation::setupEqua2a_frequencyDependentPart() {
  progressReport(
      "setup kernel dependent part of rezu for the union of all non-contact conductor surface");
  setupOuterKernel(equa2aOuterOperator_, equa2aInnerOperator_, equa2aKernel_,
                   equa2aFullwaveCollocation_, equa2aFullwaveRezu_, equa2aStaticCollocation_,
                   equa2aStaticRezu_);
}

void Formulation::setupEqua3_frequencyDependentPart() {
  progressReport("setup kernel dependent part of rezu for the union of all conductor surface");
  setupOuterKernel(equa3OuterOperator_, equa3InnerOperator_, equa3Kernel_,
                   equa3FullwaveCollocation_, equa3FullwaveRezu_, equa3StaticCollocation_,
                   equa3StaticRezu_);
}

void Formulation::setupOuterKernel(OperatorList const& outer, OperatorList const& inner,
                                   OuterFullwaveKernel& kernel,
                                   std::unique_ptr<OuterFullwaveCollocation>& fullwave,
                                   OuterFullwaveRezu& fullwaveRezu,
                                   std::unique_ptr<OuterStaticCollocation>& quasiStatic,
                                   OuterStaticRezu& staticRezu) {
  TNT::stopwatch watch;
  watch.start();
  // The collocation is replaced by one that holds the current k0. The kernel follows the same
  // choice, and the quasi-static 1/r does not contain the frequency.
  makeOuterCollocation(outer, inner, k0_, fullwave, quasiStatic);
  if (fullwave) {
    kernel = OuterFullwaveKernel(k0_);
    fullwaveRezu.constructKernelDependent(kernel, *fullwave);
  } else {
    staticRezu.constructKernelDependent(rezu::OneOverR(), *quasiStatic);
  }
  timeReport("time for the rezu setup := ", watch.read());
}

void Formulation::makeOuterCollocation(OperatorList const& outer, OperatorList const& inner,
                                       double k0,
                                       std::unique_ptr<OuterFullwaveCollocation>& fullwave,
                                       std::unique_ptr<OuterStaticCollocation>& quasiStatic) const {
  // Sets one pointer and leaves the other as it was. Callers therefore decide by whether fullwave
  // is null.
  if (simuType_ == FULL_WAVE) {
    fullwave = std::make_unique<OuterFullwaveCollocation>(outer, inner, k0, kNumGaussPoint,
                                                          rezu::NEGATIVE_DIRECTION);
  } else {
    quasiStatic = std::make_unique<OuterStaticCollocation>(outer, inner, false);
  }
}

Formulation::Equa1Collocation Formulation::makeEqua1Collocation(Complex k) const {
  return Equa1Collocation(equa1OuterOperator_, equa1InnerOperator_, k, kNumGaussPoint,
                          rezu::NEGATIVE_DIRECTION);
}

Formulation::Equa1Collocation Formulation::conductorEqua1Collocation(std::size_t i) const {
  Equa1Collocation c = makeEqua1Collocation(waveNumber_[i]);
  // What is left out here is brought back by the correction from factorConstantTerms, so both must
  // go by the same flag.
  if (equa1ConstantApart_[i]) c.leaveOutConstantTerm();
  return c;
}

void Formulation::fillIntegralEqua() {
  for (std::size_t i = 0; i < numCond_; ++i) equa1Collocation_[i] = conductorEqua1Collocation(i);
  // All four pointers are cleared because makeOuterCollocation sets one of a pair without
  // resetting the other, and the fill methods choose by the full-wave pointer.
  equa2aStaticCollocation_.reset();
  equa2aFullwaveCollocation_.reset();
  equa3StaticCollocation_.reset();
  equa3FullwaveCollocation_.reset();
  makeOuterCollocation(equa2aOuterOperator_, equa2aInnerOperator_, k0_,
                       equa2aFullwaveCollocation_, equa2aStaticCollocation_);
  if (simuType_ != MQS) {
    makeOuterCollocation(equa3OuterOperator_, equa3InnerOperator_, k0_, equa3FullwaveCollocation_,
                         equa3StaticCollocation_);
  }

  std::size_t P = numPanel_;
  std::size_t Nnc = static_cast<std::size_t>(mesh_.totalNumNonContactPanel_);
  // Equations 1 and 2a involve just E and dE/dn, the first 6 * P columns. Equation 3 writes to the
  // charge columns and so needs the full width.
  equa1Mat_ = rezu::SpRowMat<Complex>(3 * P, 6 * P);
  equa2aTangent1Mat_ = rezu::SpRowMat<Complex>(Nnc, 6 * P);
  equa2aTangent2Mat_ = rezu::SpRowMat<Complex>(Nnc, 6 * P);
  if (simuType_ != MQS) equa3Mat_ = rezu::SpRowMat<Complex>(P, totalNumUnknown_);
  else equa3Mat_ = rezu::SpRowMat<Complex>();
  // The rows are valid again, so an assembly that follows will not fill them a second time.
  denseRowsReleased_ = false;

  // Counts the non-contact panels met so far and serves as the row in the tangent matrices, in
  // step with nonContactElementList_.
  std::size_t j = 0;
  for (std::size_t i = 0; i < numCond_; ++i) {
    std::size_t nEval = static_cast<std::size_t>(mesh_.numPanel(i));
    std::size_t nSrcOwn = nEval;
    for (std::size_t k = 0; k < nEval; ++k) {
      std::size_t g = panelOffset_[i] + k;
      bool nonContact = mesh_.isNonContact(i, k);
      // The reserved sizes are the exact entry counts, which avoids regrowing these long rows.
      // With two conductors of 100 and 50 panels, a row of equation 1 on the first holds 200
      // entries, a tangent row 6 * 150 = 900 and a row of equation 3 150.
      for (std::size_t c = 0; c < 3; ++c) equa1Mat_.row(c * P + g).reserve(2 * nSrcOwn);
      if (nonContact) {
        equa2aTangent1Mat_.row(j).reserve(6 * P);
        equa2aTangent2Mat_.row(j).reserve(6 * P);
      }
      if (simuType_ != MQS) equa3Mat_.row(g).reserve(P);
      for (std::size_t l = 0; l < numCond_; ++l) {
        std::size_t nSrc = static_cast<std::size_t>(mesh_.numPanel(l));
        for (std::size_t m = 0; m < nSrc; ++m) {
          // Inside a conductor the field obeys that conductor's own wavenumber, so equation 1
          // takes sources from the same conductor only.
          if (l == i) {
            if (formulationType_ == OLD) fillEqua_1_old(i, m, k);
            else fillEqua_1_new(i, m, k);
          }
          // Equation 3 needs the same single-layer integral that equation 2a computes first for
          // this pair of panels. Handing it on saves an integration for non-contact panels.
          Complex v(0.0, 0.0);
          if (nonContact) v = fillEqua_2a(l, m, i, k, j);
          if (simuType_ != MQS) fillEqua_3(l, m, i, k, v);
        }
      }
      if (nonContact) ++j;
    }
  }
}

void Formulation::fillEqua_1_old(std::size_t cond, std::size_t srcPanel, std::size_t evalPanel) {
  std::size_t s = panelOffset_[cond] + srcPanel;
  std::size_t g = panelOffset_[cond] + evalPanel;
  Equa1Collocation& colloc = equa1Collocation_[cond];
  Complex i0, i1;
  try {
    colloc(elementList_[s], elementList_[g]);
    i0 = colloc.result(0);
    i1 = colloc.result(1);
  } catch (std::domain_error const& e) {
    std::cout << e.what() << std::endl;
    errorMessage("formulation::fillEqua_1_old()", "Bug in calcp");
  }
  // On the panel itself the double layer is replaced by its limit at the surface, 2 pi being half
  // the full solid angle of 4 pi. Elsewhere the computed integral enters with a minus sign.
  Complex second = s == g ? Complex(-kTwoPi, 0.0) : -i1;
  std::size_t P = numPanel_;
  // The kernel is scalar, so x, y and z get the same two coefficients, each in its own row and
  // columns.
  for (std::size_t c = 0; c < 3; ++c) {
    auto& row = equa1Mat_.row(c * P + g);
    row.append(startIndex_[DEXDN_COL + c] + s, i0);
    row.append(startIndex_[EX_COL + c] + s, second);
  }
}

void Formulation::fillEqua_1_new(std::size_t cond, std::size_t srcPanel, std::size_t evalPanel) {
  std::size_t s = panelOffset_[cond] + srcPanel;
  std::size_t g = panelOffset_[cond] + evalPanel;
  Equa1Collocation& colloc = equa1Collocation_[cond];
  colloc(elementList_[s], elementList_[g]);
  Complex i0 = colloc.result(0);
  Complex i1 = colloc.result(1);
  // The self term is known in advance, so the computed one serves as a check on the integration. A
  // value of 6.28 is 0.05 % from 2 pi and passes; 6.29 is 0.11 % away and does not.
  if (s == g) {
    // Written so that a NaN fails too.
    if (!(std::fabs(i0.real() * 0.5 / kPi - 1.0) <= kSelfTermTolerance))
      errorMessage("formulation:fillEqua_1_new", "bug in calcp for hyper-singular case");
    // After the check the exact value goes into the matrix, with the sign of the diagonal that
    // fillEqua_1_old uses as well.
    i0 = Complex(-kTwoPi, 0.0);
  }
  std::size_t P = numPanel_;
  for (std::size_t c = 0; c < 3; ++c) {
    auto& row = equa1Mat_.row(c * P + g);
    row.append(startIndex_[DEXDN_COL + c] + s, i0);
    row.append(startIndex_[EX_COL + c] + s, -i1);
  }
}

Formulation::Complex Formulation::fillEqua_2a(std::size_t srcCond, std::size_t srcPanel,
                                              std::size_t evalCond, std::size_t evalPanel,
                                              std::size_t row) {
  std::size_t s = panelOffset_[srcCond] + srcPanel;
  std::size_t g = panelOffset_[evalCond] + evalPanel;
  rezu::element const& src = elementList_[s];
  rezu::element const& eval = elementList_[g];
  Complex i0, i1;
  if (equa2aFullwaveCollocation_) {
    try {
      (*equa2aFullwaveCollocation_)(src, eval);
    } catch (std::domain_error const& e) {
      std::cout << e.what() << std::endl;
    }
    i0 = equa2aFullwaveCollocation_->result(0);
    i1 = equa2aFullwaveCollocation_->result(1);
  } else {
    try {
      (*equa2aStaticCollocation_)(src, eval);
    } catch (std::domain_error const& e) {
      std::cout << e.what() << std::endl;
    }
    i0 = Complex(equa2aStaticCollocation_->result(0), 0.0);
    i1 = Complex(equa2aStaticCollocation_->result(1), 0.0);
  }
  auto& row1 = equa2aTangent1Mat_.row(row);
  auto& row2 = equa2aTangent2Mat_.row(row);
  Point const& t1 = eval.tangent1();
  Point const& t2 = eval.tangent2();
  // The three components are projected on the tangents of the evaluation panel, not the source
  // panel, because the equation states the tangential field at the evaluation point.
  for (std::size_t c = 0; c < 3; ++c) {
    row1.append(startIndex_[DEXDN_COL + c] + s, t1[c] * i0);
    row1.append(startIndex_[EX_COL + c] + s, -t1[c] * i1);
    row2.append(startIndex_[DEXDN_COL + c] + s, t2[c] * i0);
    row2.append(startIndex_[EX_COL + c] + s, -t2[c] * i1);
  }
  // The single-layer value is returned without the tangent factors, in the form in which
  // fillEqua_3 uses it.
  return i0;
}

void Formulation::fillEqua_3(std::size_t srcCond, std::size_t srcPanel, std::size_t evalCond,
                             std::size_t evalPanel, Complex& value) {
  std::size_t s = panelOffset_[srcCond] + srcPanel;
  std::size_t g = panelOffset_[evalCond] + evalPanel;
  // A contact panel has no equation 2a, so the integral is computed here. For the others, value
  // already holds the result of fillEqua_2a for the same pair.
  if (mesh_.isContact(evalCond, evalPanel)) {
    if (equa3FullwaveCollocation_) {
      (*equa3FullwaveCollocation_)(elementList_[s], elementList_[g]);
      value = equa3FullwaveCollocation_->result(0);
    } else {
      (*equa3StaticCollocation_)(elementList_[s], elementList_[g]);
      value = Complex(equa3StaticCollocation_->result(0), 0.0);
    }
  }
  equa3Mat_.row(g).append(startIndex_[CHARGE_COL] + s, value);
}

// ---------------------------------------------------------------------------
// Assembled system matrix and direct factorisation

void Formulation::formOneSystemMat() { assembleOneSystemMat(false); }

void Formulation::assembleOneSystemMat(bool releaseRows) {
  // A direct factorisation gives up its dense rows, so a second assembly at the same frequency has
  // to compute them again.
  if (denseRowsReleased_) fillIntegralEqua();
  std::size_t N = totalNumEqua_;
  oneSystemMat_ = rezu::SpColMat<Complex>(N, N);
  // With releaseRows set the entries are moved, which keeps the dense rows and the system matrix
  // from both being held in full. Otherwise the rows stay usable afterwards.
  if (releaseRows) moveToOneSystemMat(startIndex_[EQUA1_ROW], equa1Mat_, kDropThreshold);
  else copyToOneSystemMat(startIndex_[EQUA1_ROW], equa1Mat_, kDropThreshold);
  // These rows are copied in either case, because they are filled once in the constructor and
  // serve the later frequencies too.
  copyToOneSystemMat(startIndex_[NONINTEGRAL_ROW], nonIntegralEquaMat_, kDropThreshold);
  if (simuType_ != MQS) {
    if (releaseRows) moveToOneSystemMat(startIndex_[EQUA3_ROW], equa3Mat_, kDropThreshold);
    else copyToOneSystemMat(startIndex_[EQUA3_ROW], equa3Mat_, kDropThreshold);
    // The charge terms are kept whatever their size.
    forEachChargeTerm(frequency_, [this](std::size_t g, Complex c) {
      oneSystemMat_.insert(startIndex_[EQUA45_ROW] + g, startIndex_[CHARGE_COL] + g, c);
    });
  }
  // Equation 2a's rows are numbered by non-contact index; each panel's two
  // tangent rows go in together, as the pivot order of the LU may depend on it.
  std::size_t P = numPanel_;
  for (std::size_t j = 0; j < nonContactElementList_.size(); ++j) {
    rezu::element const& e = nonContactElementList_[j];
    // The list entry knows its conductor and panel number, which give the system row. With P =
    // 150, equation 2 starts at 450; panel 7 of a conductor with offset 100 goes to rows 557 and
    // 707. Contact panels are not visited, as their rows are complete.
    std::size_t row = startIndex_[EQUA2_ROW] + panelOffset_[e.boundaryIndex()] + e.name();
    copyRowToOneSystemMat(row, equa2aTangent1Mat_.row(j), kDropThreshold);
    copyRowToOneSystemMat(row + P, equa2aTangent2Mat_.row(j), kDropThreshold);
    if (releaseRows) {
      equa2aTangent1Mat_.row(j) = rezu::SpVec<Complex>();
      equa2aTangent2Mat_.row(j) = rezu::SpVec<Complex>();
    }
  }
  isOneSystemMatFormed_ = true;
}

// The flag tells a later assembly that the rows are gone and must be refilled. Without it, empty
// matrices would be merged into the system.
void Formulation::releaseDenseRows() {
  equa1Mat_ = rezu::SpRowMat<Complex>();
  equa2aTangent1Mat_ = rezu::SpRowMat<Complex>();
  equa2aTangent2Mat_ = rezu::SpRowMat<Complex>();
  equa3Mat_ = rezu::SpRowMat<Complex>();
  denseRowsReleased_ = true;
}

// The direct solver needs memory most of all, so on that path each form of the matrix is dropped
// as soon as the next one exists: dense rows, then the assembled matrix, then the factors. The
// other solvers keep the rows and the matrix for further use.
void Formulation::LUFactor() {
  bool const direct = solverType_ == DIRECT;
  if (!isOneSystemMatFormed_) assembleOneSystemMat(direct);
  // Also frees rows that were only copied, which happens when formOneSystemMat was called
  // beforehand.
  if (direct) releaseDenseRows();
  superLU_.setup(oneSystemMat_);
  if (direct) {
    oneSystemMat_ = rezu::SpColMat<Complex>();
    // The matrix is gone, so it must count as not formed; another call would otherwise factor an
    // empty one.
    isOneSystemMatFormed_ = false;
    // Done before factor(), when the memory is about to be needed for the factors.
    returnFreedMemory();
  }
  TNT::stopwatch watch;
  watch.start();
  superLU_.factor();
  // Has to follow factor(), since it solves with the new factors.
  factorConstantTerms();
  timeReport("Time used for LU factorizing the system matrix := ", watch.read());
  isLUFactored_ = true;
}

void Formulation::checkCondNum() {
  // The estimates are read from the factors, which are made here if they do not exist yet. They
  // describe the factored matrix, without constant terms that were kept apart.
  if (!isLUFactored_) LUFactor();
  std::cout << "\t"
            << "Condition number -- one norm := "
            << "  " << superLU_.estimateCondNum_OneNorm() << std::endl;
  std::cout << "\t"
            << "Condition number -- Infinite norm := "
            << "  " << superLU_.estimateCondNum_InfNorm() << std::endl;
}

// ---------------------------------------------------------------------------
// Memory estimate and GMRES restart

void Formulation::memoryReport(std::string const& label, unsigned long megabytes) const {
  std::cout << std::endl
            << "\tEstimated memory usage by " << label << " := " << megabytes << " (MB)"
            << std::endl;
}

unsigned long long Formulation::estimateMemoryUsage_systemMat() const {
  return systemMatBytes(numPanel_, static_cast<std::uint64_t>(mesh_.totalNumNonContactPanel_),
                        simuType_);
}

unsigned long long Formulation::estimateMemoryUsage_rezu() const {
  // The sums stop at the largest value instead of wrapping round, so a huge problem cannot appear
  // small. The operators of equation 1 count with the larger of their two stencil choices.
  std::uint64_t m = 0;
  for (std::uint64_t op : equa1MemoryEstimate_) m = rezu::saturatingAdd(m, op);
  if (simuType_ == FULL_WAVE) {
    m = rezu::saturatingAdd(m, equa2aFullwaveRezu_.memoryEstimate());
    m = rezu::saturatingAdd(m, equa3FullwaveRezu_.memoryEstimate());
  } else {
    m = rezu::saturatingAdd(m, equa2aStaticRezu_.memoryEstimate());
    if (simuType_ == EMQS) m = rezu::saturatingAdd(m, equa3StaticRezu_.memoryEstimate());
  }
  return m;
}

namespace {
// The allocator's header of a heap block.
constexpr std::uint64_t kBlockHeader = 16;

template <class T>
std::uint64_t blockBytes(std::size_t n) {
  // An empty vector owns no block and so has no header. Ten elements of 16 bytes count as 176.
  return n == 0 ? 0 : n * sizeof(T) + kBlockHeader;
}

template <class T>
std::uint64_t heapBytes(std::vector<T> const& v) {
  // The capacity is what the vector occupies, and it may exceed its size.
  return blockBytes<T>(v.capacity());
}

// Rows filled by appending, whose storage doubles as it grows: each holds
// less than twice its entries.
template <class T>
std::uint64_t heapBytes(rezu::SpRowMat<T> const& m) {
  std::uint64_t bytes = blockBytes<rezu::SpVec<T>>(m.numRow());
  for (std::size_t r = 0; r < m.numRow(); ++r)
    bytes += blockBytes<rezu::SpVecElement<T>>(2 * m.row(r).size());
  return bytes;
}
}  // namespace

std::uint64_t Formulation::formulationBytes() const {
  std::uint64_t bytes = heapBytes(elementList_) + heapBytes(nonContactElementList_) +
                        heapBytes(condElementList_) + heapBytes(dualPanelList_);
  // The first sum covers just the outer vectors of the nested lists; their inner blocks are added
  // here.
  for (auto const& list : condElementList_) bytes += heapBytes(list);
  for (DualPanel const& cell : dualPanelList_) bytes += heapBytes(cell);
  bytes += heapBytes(nonIntegralEquaMat_) + heapBytes(localToGlobalMat_) +
           heapBytes(globalToLocalMat_);
  for (std::vector<Complex> const* v : {&work1_, &work2_, &globalX_, &globalY_})
    bytes += heapBytes(*v);
  for (std::vector<Complex> const& v : componentWork_) bytes += heapBytes(v);
  // The drivers' right-hand side and solution, the five vectors of a
  // refined solve, and the power samples of every port's solutions (a
  // common and a differential one, and their combination, in EMQS and full
  // wave): two tangential E and two dE/dn on every non-contact panel.
  std::uint64_t ports = 0;
  // Conductors that are not grounded count as ports.
  for (CondInfo const* c : condInfo_) ports += c->isGrounded() ? 0 : 1;
  std::uint64_t const samples = (simuType_ == MQS ? 1 : 3) * ports;
  std::uint64_t const sampleBytes =
      blockBytes<Complex>(4 * static_cast<std::size_t>(mesh_.totalNumNonContactPanel_));
  // The 7 stands for right-hand side, solution and the five solver vectors. With two ports outside
  // MQS, 1000 non-contact panels and a 16-byte Complex, the samples take 6 blocks of 64016 bytes,
  // or 384096 in all.
  return bytes + 7 * blockBytes<Complex>(totalNumUnknown_) + samples * sampleBytes;
}

void Formulation::checkMemoryUsage() const {
  bool const rezu = solverType_ == ITERATIVE_WITH_rEZU;
  bool const direct = solverType_ == DIRECT;
  MemoryParts parts;
  parts.base = rezu ? estimateMemoryUsage_rezu() : estimateMemoryUsage_systemMat();
  // For the direct solver the estimate rests on the system matrix alone. The others also count
  // what is already held, the formulation's own data and the preconditioner, whose entries are
  // counted from this object; its lists and layout must be complete by now.
  if (!direct) {
    parts.held = residentAtStart_;
    parts.peakSoFar = peakResidentBytes();
    parts.formulation = formulationBytes();
    parts.preconditionerEntries = Preconditioner::numEntry(*this, useGlobalCoord_);
  }
  MemoryEstimate const m = estimateMemory(solverType_, simuType_, totalNumUnknown_, parts);
  if (!direct) memoryReport("the program and its mesh", static_cast<unsigned long>(m.heldMB));
  memoryReport(rezu ? "rezu" : "the System Matrix", static_cast<unsigned long>(m.baseMB));
  if (!direct) {
    memoryReport("the panel lists, sparse rows and vectors",
                 static_cast<unsigned long>(m.formulationMB));
    memoryReport("the pre-conditioner Matrix", static_cast<unsigned long>(m.preconditionerMB));
    messageWithOneNumber<int>("Assumed number of non-zero per row after LU factorization:= ",
                              m.luNonZerosPerRow);
    memoryReport("the Hessenberg Matrix in Gmres", static_cast<unsigned long>(m.hessenbergMB));
    messageWithOneNumber<int>("Assumed restart in Gmres := ", m.restart);
  } else {
    memoryReport("the LU factored system Matrix", static_cast<unsigned long>(m.totalMB));
    std::cout << "\t"
              << "Assume #nonzeros after LU factorization increases by a factor of "
              << "  " << kLuFillFactor << std::endl;
  }
  memoryReport("the whole program", static_cast<unsigned long>(m.totalMB));
  if (!direct) {
    memoryReport("the formulation and the solves in address space",
                 static_cast<unsigned long>(m.addressSpaceMB));
  }
  // Passing 2048 MB brings a warning; the bound further down is a separate test.
  if (static_cast<double>(m.totalMB) > 2048.0) {
    warningMessage("formulation: checkMemoryUsage()",
                   "Estimated total memory usage has exceeded 2Gb!");
  }
  // The operators' kernel-independent parts and the lists exist by now,
  // but the bound and the estimate both date from the constructor's start:
  // a run that cannot hold the rest ends here rather than at an allocation
  // minutes later.
  LimitedNeed const need = limitedNeed(m, boundAtStart_);
  // The shift turns bytes into whole megabytes, rounding down: 3000000000 bytes give 2861. A need
  // equal to that number still passes.
  if (need.mb > boundAtStart_.bytes >> 20)
    errorMessage("formulation: checkMemoryUsage()", std::string(need.what) + " would need " +
                                                        moreThanTheBound(need.mb, boundAtStart_));
}

// Depends only on the number of unknowns, which the constructor fixes, so the restart is the same
// at all frequencies.
int Formulation::getRestart() const { return gmresRestart(totalNumUnknown_); }

}  // namespace surf
