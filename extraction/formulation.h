// The surface integral formulation: unknowns, equations and their assembly.
//
// Unknowns (start-index entries EX_COL .. CHARGE_COL), for P panels g and Nn
// nodes m: E_g (three blocks E_x, E_y, E_z) and dE/dn_g on every panel (OLD
// puts the E blocks first, NEW the dE/dn blocks), the node potentials phi_m
// (PHI_COL), and for EMQS and FULL_WAVE the panel charges q_g (CHARGE_COL,
// surface charge / eps0). N = 6P + Nn (MQS) or 7P + Nn.
//
// Kernels. Inside conductor i: G_i = e^(i k_i r)/r with
// k_i = csqrt(k0^2 - i 2 pi f mu0 sigma_i), Re k_i <= 0. Outside: G_0 = 1/r
// (MQS, EMQS) or e^(i k0 r)/r with k0 = -2 pi f sqrt(eps0 mu0) (FULL_WAVE).
// For a source panel s and the centroid x_g of the evaluation panel g,
// S_s[G] = int_s G dA' (single layer) and D_s[G] = int_s dG/dn' dA' (double
// layer); I0(s, g) and I1(s, g) are the two integrals of an equation's
// (outer, inner) operator pairs.
//
// Rows, each block at its start-index entry:
//  equa1, rows c P + g (c = x, y, z; s on g's conductor only), EQUA1_ROW:
//    OLD: sum_s S_s[G_i] dE_c/dn_s - sum_(s != g) D_s[G_i] E_c,s - 2 pi E_c,g = 0,
//         Green's identity for each field component at a smooth point;
//    NEW: the same identity differentiated along n_g (pairs (D_DN, 0) and
//         (D_DN, D_DN)), with the -2 pi on dE_c/dn_g; checked to 0.1 %.
//  equa2a, rows 3P + g and 4P + g (non-contact g, s on every conductor),
//    EQUA2_ROW: t . sum_s (S_s[G_0] dE/dn_s - D_s[G_0] E_s) + 4 pi t . grad phi
//    = 0 for t = tangent1, tangent2 of g; t . grad phi from the corner
//    potentials (differences across the edge midpoints on a quadrilateral,
//    the slopes of the linear shape functions on a triangle).
//  equa2b, the same rows on a contact panel: t . E_g = 0.
//  equa3, rows 5P + g (EMQS, FULL_WAVE), EQUA3_ROW:
//    sum_s S_s[G_0] q_s - 4 pi (mean of g's corner potentials) = 0.
//  equa4, next P rows (non-contact g), EQUA45_ROW:
//    n . E_g - i 2 pi f (eps0 / sigma) q_g = 0 (no charge term for MQS).
//  equa5, the same rows on a contact panel: n . dE/dn_g = 0.
//  equa6, last Nn rows (node m on no contact), EQUA67_ROW: over the
//    sub-panels (area A, points a, b, c) of m's dual cell,
//    sum_sub ((n x (a - c)) . E - A n . dE/dn) / s = 0 with s = 1/u: minus
//    the integral of div E over the cell (flux across its boundary plus the
//    normal derivative of the normal component), divided by s.
//  equa7, the same rows on a contact node: phi_m = the excitation (setupRHS).
// Rows from 3P on have a sparse, real part (nonIntegralEquaMat_); the
// integral parts of equa1, equa2a and equa3 are dense rows (equa1Mat_,
// equa2aTangent1Mat_/equa2aTangent2Mat_, equa3Mat_) or accelerated
// operators (equa1Rezu_, equa2a*Rezu_, equa3*Rezu_). A conductor without
// contacts trades one or two equa6 rows for gauge rows (FloatingGauge).
// In local coordinates the E and dE/dn blocks and the equa1 rows are taken
// along (tangent1, tangent2, normal) of each panel.
#ifndef OMBRIX_EXTRACTION_FORMULATION_H
#define OMBRIX_EXTRACTION_FORMULATION_H

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/condInfo.h"
#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "driver/surfTypes.h"
#include "extraction/superLU.h"
#include "inc/constants.h"
#include "inc/element.h"
#include "inc/fullwaveCollocation.h"
#include "inc/kernel.h"
#include "inc/kernelIntegration.h"
#include "inc/rezu.h"
#include "inc/spMat.h"
#include "inc/staticCollocation.h"
#include "inc/stpwatch.h"
#include "inc/vector3D.h"
#include "mesh/mesh.h"

namespace surf {

// The part of one panel that belongs to one node's dual cell.
struct SubPanel {
  double area = 0.0;
  std::size_t panel = 0;  // global panel index
  // a: midpoint towards the next corner, b: panel centroid,
  // c: midpoint towards the previous corner.
  std::array<rezu::vector3D<double>, 3> points;
};

// The dual cell of one node.
using DualPanel = std::vector<SubPanel>;

class Formulation {
 public:
  using Complex = std::complex<double>;
  using Point = rezu::vector3D<double>;

  // Entries of the start-index table.
  enum StartEntry {
    EX_COL = 0, EY_COL = 1, EZ_COL = 2,
    DEXDN_COL = 3, DEYDN_COL = 4, DEZDN_COL = 5,
    PHI_COL = 6, CHARGE_COL = 7,
    LOCAL_COL = 8,  // entries 8..15 mirror 0..7
    EQUA1_ROW = 16, EQUA2_ROW = 17, EQUA3_ROW = 18,
    EQUA45_ROW = 19, EQUA67_ROW = 20, NONINTEGRAL_ROW = 21,
    LOCAL_ROW = 22,  // entries 22..27 mirror 16..21
    NUM_START_ENTRY = 28
  };

  Formulation(mesh::Mesh const& mesh, std::vector<CondInfo*> const& condInfo,
              SimulationType simuType, FormulationType formulationType,
              SolverType solverType, SurfConst const& surfConst, bool useGlobalCoord);
  Formulation(Formulation const&) = delete;
  Formulation& operator=(Formulation const&) = delete;

  using Equa1Collocation = rezu::FullwaveCollocation<Complex, rezu::element>;
  using OuterStaticCollocation = rezu::StaticCollocation<rezu::element>;
  using OuterFullwaveCollocation = rezu::FullwaveCollocation<double, rezu::element>;
  using OperatorList = std::vector<rezu::DifferentialOperator>;
  // The accelerated operators: conductor kernel e^(ikr)/r, outer kernels
  // 1/r (MQS, EMQS) and e^(ik0 r)/r (full wave).
  using Equa1Kernel = rezu::EikrOverR<Complex>;
  using OuterFullwaveKernel = rezu::EikrOverR<double>;
  using Equa1Rezu = rezu::Rezu<Complex, Complex, Equa1Kernel, Equa1Collocation>;
  using OuterStaticRezu = rezu::Rezu<double, Complex, rezu::OneOverR, OuterStaticCollocation>;
  using OuterFullwaveRezu =
      rezu::Rezu<Complex, Complex, OuterFullwaveKernel, OuterFullwaveCollocation>;

  // Per-frequency set-up: wavenumbers, then the frequency-dependent parts of
  // the accelerated operators or the dense integral rows.
  void setupSystem(double f);

  // The accelerated operators' kernel-independent parts (constructor) and
  // kernel-dependent parts (every setupSystem).
  void setupIntegralEqua_frequencyIndependentPart();
  // Each conductor's thinnest and largest extent along its panel normals
  // and the centre of its panels.
  void setupConductorExtents();
  void setupEqua1_frequencyIndependentPart();
  // Conductor cond's equation-1 operator, kernel-independent part, with the
  // stencils of low or of higher frequencies.
  void buildEqua1Rezu(std::size_t cond, bool lowFrequency);
  // At the current frequency: conductor cond's skin depth is large against
  // its thinnest extent.
  bool isLowFrequency(std::size_t cond) const;
  // At the current frequency: conductor cond's skin depth exceeds length.
  bool skinDepthExceeds(std::size_t cond, double length) const;
  // The constant term ik of the kernel, e^(ikr)/r = 1/r + ik - k^2 r / 2 -
  // ..., acts in equation 1 on the net flux of dE_c/dn over the conductor's
  // surface, which is k^2 int E_c dV for the true field (div grad E = -k^2 E):
  // a term of order k^3. On a mesh the discrete flux misses that value by
  // its discretisation error, and the precorrected-FFT operator adds its
  // error in the 1/r part; the constant term turns either into an inductive
  // part of order k, which outgrows the true one, of order k^2, as the
  // frequency falls. Where the skin depth exceeds kConstantTermSkinDepthRatio
  // of the conductor's largest extent and kLowFrequencySkinDepthRatio times
  // its thinnest one, its operator takes the kernel without the constant term
  // and the term is applied as its true value, ik k^2 int E_c dV, with
  //   int E_c dV = -sum_s A_s (r_s - centre)_c n_s . E_s
  // (div E = 0 inside; n into the conductor): rank one per component.
  bool isConstantTermApart(std::size_t cond) const;
  // At the current frequency: conductor cond's constant term is apart.
  bool constantTermApart(std::size_t cond) const { return equa1ConstantApart_[cond]; }
  void setupEqua2a_frequencyIndependentPart();
  void setupEqua3_frequencyIndependentPart();
  void setupIntegralEqua_frequencyDependentPart();
  void setupEqua1_frequencyDependentPart();
  void setupEqua2a_frequencyDependentPart();
  void setupEqua3_frequencyDependentPart();

  // Dense fill of equations 1, 2a and 3 at the current frequency.
  void fillIntegralEqua();

  // Joins the integral and non-integral rows into oneSystemMat_; refills
  // the dense rows first when LUFactor has released them.
  void formOneSystemMat();
  // Appends row r of rows as row rowStart + r, keeping |value| > threshold.
  template <class T>
  void copyToOneSystemMat(std::size_t rowStart, rezu::SpRowMat<T> const& rows, double threshold);
  // Appends the entries of one sparse row as matrix row `row`.
  template <class T>
  void copyRowToOneSystemMat(std::size_t row, rezu::SpVec<T> const& entries, double threshold);
  // Forms the matrix if needed and factors it. The direct solver frees each
  // copy of the system once the next one holds it: a dense row once it is
  // in oneSystemMat_, oneSystemMat_ once superLU_ has its columns; nothing
  // on that path reads them again at this frequency.
  void LUFactor();
  // Factors if needed and prints the two condition-number estimates.
  void checkCondNum();
  // The direct solver's solve and product: the factors and the assembled
  // matrix hold A0, the system without the exact constant terms
  // (isConstantTermApart), which are a low-rank U W^T:
  //   A^-1 = A0^-1 - Z (I + W^T Z)^-1 W^T A0^-1,  Z = A0^-1 U,
  // with Z and the small inverse formed by LUFactor. x and b may not be
  // the same vector; solveDirect factors first if needed.
  template <class V>
  void solveDirect(V const& b, V& x);
  template <class V>
  void multiplyDirect(V const& x, V& y) const;

  // Wavenumbers of frequency f: k0 of the outer medium and one per conductor.
  void compWaveNumber(double f, double& k0, std::vector<Complex>& k) const;

  // Right-hand side of one excitation: left contact of cond at vl, right at vr.
  template <class V>
  void setupRHS(std::size_t cond, double vl, double vr, V& rhs) const;

  // Field of one panel in a solution, in Cartesian components.
  template <class V>
  rezu::vector3D<Complex> getE(std::size_t cond, std::size_t panel, V const& x) const;
  template <class V>
  Complex getEn(std::size_t cond, std::size_t panel, V const& x) const;
  template <class V>
  rezu::vector3D<Complex> getdEdn(std::size_t cond, std::size_t panel, V const& x) const;

  // The three components of one panel block (E from EX_COL, dE/dn from
  // DEXDN_COL) of panel g in Cartesian components.
  template <class V>
  rezu::vector3D<Complex> panelVector(std::size_t firstEntry, std::size_t g, V const& x) const;

  // Rows 3P .. N-1 of y from the non-integral rows (x in global coordinates).
  template <class V>
  void nonIntegralEqua(V& y, V const& x) const;

  // y = A x in the formulation's coordinates, A applied without being
  // assembled; valid after the first setupSystem (rows that LUFactor has
  // released are filled again first). In local coordinates A is
  // globalToLocalMat_ * A_global * localToGlobalMat_, and x is left holding
  // its global form localToGlobalMat_ * x (pass a copy to keep x).
  template <class V>
  void matMultVec(V& y, V& x);
  // The product on global-coordinate vectors.
  template <class V>
  void applyInGlobalCoord(V& y, V const& x);
  // Its integral parts. equa1 assigns rows 0 .. 3P-1 (accelerated); equa2a
  // (accelerated), equa2a_direct (dense rows) and equa3 (either) add to rows
  // that the non-integral part has assigned.
  template <class VY, class VX>
  void equa1(VY& y, VX const& x);
  // The exact constant term of conductor i's kernel on its rows
  // (isConstantTermApart), from E of its panels.
  template <class VY>
  void addConstantTerm(std::size_t i, Complex const* const E[3], VY& y) const;
  // The volume integrals int E_c dV of conductor i (its W^T x).
  void volumeIntegral(std::size_t i, Complex const* const E[3], Complex volume[3]) const;
  // Every term of conductor i: the E pointers into x in global coordinates.
  template <class VY, class VX>
  void addConstantTerms(VY& y, VX const& x) const;
  // Z = A0^-1 U and (I + W^T Z)^-1 for the direct solver.
  void factorConstantTerms();
  template <class VY, class VX>
  void equa2a(VY& y, VX const& x);
  template <class VY, class VX>
  void equa2a_direct(VY& y, VX const& x);
  template <class VY, class VX>
  void equa3(VY& y, VX const& x);

  // Coefficient of the charge in equation 4 of a non-contact panel of
  // conductor cond at frequency f.
  Complex chargeCoefficient(std::size_t cond, double f) const;

  // Calls fn(g, c_g) for every non-contact panel g with its charge
  // coefficient c_g at frequency f (EMQS and full wave only).
  template <class Fn>
  void forEachChargeTerm(double f, Fn fn) const;

  // Area of the triangle (a, b, c): |(b - c) x (b - a)| / 2.
  double compTriangleArea(Point const& a, Point const& b, Point const& c) const {
    return rezu::element::compTriangleArea(b, c, a);
  }

  // GMRES restart length for the number of unknowns.
  int getRestart() const;

  // Global index of panel j of conductor i, and of node k of conductor i.
  std::size_t globalPanelIndex(std::size_t i, std::size_t j) const {
    return panelOffset_[i] + j;
  }
  std::size_t globalNodeIndex(std::size_t i, std::size_t k) const {
    return nodeOffset_[i] + k;
  }

  // Layout and sizes.
  std::size_t numCond() const { return numCond_; }
  std::size_t numPanel() const { return numPanel_; }
  std::size_t numNode() const { return numNode_; }
  std::size_t totalNumUnknown() const { return totalNumUnknown_; }
  std::size_t totalNumEqua() const { return totalNumEqua_; }
  std::size_t numNonIntegralEqua() const { return numNonIntegralEqua_; }
  std::size_t startIndex(std::size_t entry) const { return startIndex_[entry]; }

  // Read directly by the run control, the drivers, the terminal currents and
  // the preconditioner.
  mesh::Mesh const& mesh_;
  std::vector<CondInfo*> condInfo_;
  SimulationType simuType_;
  FormulationType formulationType_;
  SolverType solverType_;
  bool useGlobalCoord_;
  SurfConst surfConst_;

  std::vector<std::vector<rezu::element>> condElementList_;
  std::vector<rezu::element> elementList_;
  std::vector<rezu::element> nonContactElementList_;
  double maxPanelSize_ = 0.0;
  std::vector<double> minPanelSize_;
  std::vector<DualPanel> dualPanelList_;

  std::array<std::size_t, NUM_START_ENTRY> startIndex_{};
  std::size_t numChargeUnknown_ = 0;
  std::size_t totalNumUnknown_ = 0;
  std::size_t totalNumEqua_ = 0;
  std::size_t numNonIntegralEqua_ = 0;

  double frequency_ = 0.0;
  double k0_ = 0.0;
  std::vector<Complex> waveNumber_;

  // Operator pairs of the integral equations.
  OperatorList equa1OuterOperator_, equa1InnerOperator_;
  OperatorList equa2aOuterOperator_, equa2aInnerOperator_;
  OperatorList equa3OuterOperator_, equa3InnerOperator_;
  // Collocation objects of the current frequency.
  std::vector<Equa1Collocation> equa1Collocation_;
  std::unique_ptr<OuterStaticCollocation> equa2aStaticCollocation_;
  std::unique_ptr<OuterFullwaveCollocation> equa2aFullwaveCollocation_;
  std::unique_ptr<OuterStaticCollocation> equa3StaticCollocation_;
  std::unique_ptr<OuterFullwaveCollocation> equa3FullwaveCollocation_;
  // Accelerated operators (solver ITERATIVE_WITH_rEZU) and their kernels.
  std::vector<Equa1Rezu> equa1Rezu_;
  // Which stencils each equation-1 operator was built with.
  std::vector<bool> equa1LowFrequency_;
  // Each conductor's thinnest extent, which the stencils and the constant
  // term's treatment are chosen by.
  std::vector<double> thinnestExtent_;
  // Per conductor: its largest extent along its panel normals, and whether
  // its operator leaves the kernel's constant term to equa1 (see
  // isConstantTermApart). Per panel: A_s (r_s - centre) for the volume
  // integrals, the centre that of its conductor's panels.
  std::vector<double> largestExtent_;
  std::vector<bool> equa1ConstantApart_;
  std::vector<Point> equa1Moment_;
  // The memory estimate of each equation-1 operator: the larger of its
  // two stencil choices.
  std::vector<std::uint64_t> equa1MemoryEstimate_;
  OuterStaticRezu equa2aStaticRezu_;
  OuterFullwaveRezu equa2aFullwaveRezu_;
  OuterStaticRezu equa3StaticRezu_;
  OuterFullwaveRezu equa3FullwaveRezu_;
  std::vector<Equa1Kernel> equa1Kernel_;
  OuterFullwaveKernel equa2aKernel_;
  OuterFullwaveKernel equa3Kernel_;
  // Dense integral rows.
  rezu::SpRowMat<Complex> equa1Mat_;
  rezu::SpRowMat<Complex> equa2aTangent1Mat_;
  rezu::SpRowMat<Complex> equa2aTangent2Mat_;
  rezu::SpRowMat<Complex> equa3Mat_;
  // The dense rows of the current frequency were released by LUFactor.
  bool denseRowsReleased_ = false;
  // The assembled matrix and its factors (direct solver).
  rezu::SpColMat<Complex> oneSystemMat_;
  SuperLU superLU_;
  // The direct solver's constant terms: conductor of each column of U, the
  // columns of Z and (I + W^T Z)^-1.
  std::vector<std::size_t> constantTermCond_;
  std::vector<TNT::Vector<Complex>> constantTermZ_;
  TNT::Matrix<Complex> constantTermInverse_;

  rezu::SpRowMat<double> nonIntegralEquaMat_;

  // Gauge rows of a conductor without contacts (see findFloatingGauges):
  // with checkerboard, the divergence row of nodeA becomes
  // phi_A - phi_B = 0; the next free row (nodeB with checkerboard, else
  // nodeA) becomes phi = 0 (MQS) or zero net charge (EMQS, full wave).
  struct FloatingGauge {
    std::size_t cond = 0;
    std::size_t nodeA = 0;  // global node indices, adjacent
    std::size_t nodeB = 0;
    bool checkerboard = false;
  };
  std::vector<FloatingGauge> floatingGauge_;
  // True when node m's row is a gauge row instead of a divergence balance.
  bool isGaugeNode(std::size_t m) const {
    for (FloatingGauge const& g : floatingGauge_)
      if (m == g.nodeA || (g.checkerboard && m == g.nodeB)) return true;
    return false;
  }
  rezu::SpRowMat<double> localToGlobalMat_;
  rezu::SpRowMat<double> globalToLocalMat_;

  std::vector<Complex> work1_;
  std::vector<Complex> work2_;
  // The accelerated equations 1 and 2a: single and double layer of the
  // three components (P values each).
  std::array<std::vector<Complex>, 6> componentWork_;
  // Global forms of the operand and of the product in local coordinates.
  std::vector<Complex> globalX_;
  std::vector<Complex> globalY_;

  bool isLUFactored_ = false;
  // oneSystemMat_ holds the current matrix; on the direct path only until
  // LUFactor has handed it to superLU_.
  bool isOneSystemMatFormed_ = false;
  bool isFirstMatVec_ = true;
  TNT::stopwatch matVecTimer_;

 private:
  void setupElementList();
  void setupDualPanelList();
  void setupGlobalStartRowIndex();
  void setupGlobalStartColIndex();
  void setupLocalStartRowIndex();
  void setupLocalStartColIndex();
  void setupLocalToGlobalMat();
  void setupGlobalToLocalMat();
  void allocateWorkUnit();

  // Collocation objects: equation 1 for wavenumber k; the outer kernel's
  // (equations 2a and 3) at k0, full-wave or static by the simulation type.
  Equa1Collocation makeEqua1Collocation(Complex k) const;
  // Equation 1 of conductor i at the current frequency, its constant term
  // left out where it is applied apart.
  Equa1Collocation conductorEqua1Collocation(std::size_t i) const;
  void makeOuterCollocation(OperatorList const& outer, OperatorList const& inner, double k0,
                            std::unique_ptr<OuterFullwaveCollocation>& fullwave,
                            std::unique_ptr<OuterStaticCollocation>& quasiStatic) const;
  // The two set-up stages of one outer-kernel operator (equation 2a or 3):
  // sources on every panel, evaluation on evalList.
  void setupOuterRezu(std::vector<rezu::element>& evalList, OperatorList const& outer,
                      OperatorList const& inner,
                      std::unique_ptr<OuterFullwaveCollocation>& fullwave,
                      OuterFullwaveRezu& fullwaveRezu,
                      std::unique_ptr<OuterStaticCollocation>& quasiStatic,
                      OuterStaticRezu& staticRezu);
  void setupOuterKernel(OperatorList const& outer, OperatorList const& inner,
                        OuterFullwaveKernel& kernel,
                        std::unique_ptr<OuterFullwaveCollocation>& fullwave,
                        OuterFullwaveRezu& fullwaveRezu,
                        std::unique_ptr<OuterStaticCollocation>& quasiStatic,
                        OuterStaticRezu& staticRezu);

  // Integral rows.
  void setupIntegralOperatorList();
  void fillEqua_1_old(std::size_t cond, std::size_t srcPanel, std::size_t evalPanel);
  void fillEqua_1_new(std::size_t cond, std::size_t srcPanel, std::size_t evalPanel);
  Complex fillEqua_2a(std::size_t srcCond, std::size_t srcPanel, std::size_t evalCond,
                      std::size_t evalPanel, std::size_t row);
  void fillEqua_3(std::size_t srcCond, std::size_t srcPanel, std::size_t evalCond,
                  std::size_t evalPanel, Complex& value);

  // Assembly; with releaseRows each dense row is freed once copied.
  void assembleOneSystemMat(bool releaseRows);
  template <class T>
  void moveToOneSystemMat(std::size_t rowStart, rezu::SpRowMat<T>& rows, double threshold);
  void releaseDenseRows();

  // Non-integral rows.
  void setupNonIntegralEqua();
  std::vector<FloatingGauge> findFloatingGauges() const;
  void fillFloatingGauge(FloatingGauge const& gauge, std::size_t row67);
  void fillEqua_2a_sparsePart(std::size_t g, std::size_t cond, std::size_t panel,
                              std::size_t row);
  void compGradPhiForQuad(std::size_t g, std::size_t cond, std::size_t panel, std::size_t row);
  void compGradPhiForTriangle(std::size_t g, std::size_t cond, std::size_t panel,
                              std::size_t row);
  void fillEqua_2b(std::size_t g, std::size_t row);
  void fillEqua_3_sparsePart(std::size_t cond, std::size_t panel, std::size_t row);
  void fillEqua_4(std::size_t g, std::size_t row);
  void fillEqua_5(std::size_t g, std::size_t row);
  void fillEqua_6(std::size_t node, std::size_t row);
  void fillEqua_7(std::size_t node, std::size_t row);
  std::size_t cornerPotentialColumn(std::size_t cond, std::size_t panel, std::size_t k) const;

  // Memory estimate.
  void checkMemoryUsage() const;
  void memoryReport(std::string const& label, unsigned long megabytes) const;
  unsigned long long estimateMemoryUsage_systemMat() const;
  // Bytes of the panel lists, dual cells, sparse rows and vectors, and of
  // the drivers' right-hand side and solution.
  std::uint64_t formulationBytes() const;

 public:
  // The accelerated operators' estimates added up; 2^64 - 1 (saturated)
  // when one of them accepted no grid.
  unsigned long long estimateMemoryUsage_rezu() const;

 private:

  // The memory the run may take, and the peak resident memory of the
  // process, as they were when the constructor began.
  MemoryBound boundAtStart_{0, ""};
  std::uint64_t residentAtStart_ = 0;
  std::size_t numCond_ = 0;
  std::size_t numPanel_ = 0;
  std::size_t numNode_ = 0;
  std::vector<std::size_t> panelOffset_;
  std::vector<std::size_t> nodeOffset_;
};

// ---------------------------------------------------------------------------

template <class T>
void Formulation::copyRowToOneSystemMat(std::size_t row, rezu::SpVec<T> const& entries,
                                        double threshold) {
  for (auto const& e : entries) {
    if (std::abs(e.value) > threshold) oneSystemMat_.insert(row, e.index, Complex(e.value));
  }
}

template <class T>
void Formulation::copyToOneSystemMat(std::size_t rowStart, rezu::SpRowMat<T> const& rows,
                                     double threshold) {
  for (std::size_t r = 0; r < rows.numRow(); ++r)
    copyRowToOneSystemMat(rowStart + r, rows.row(r), threshold);
}

template <class T>
void Formulation::moveToOneSystemMat(std::size_t rowStart, rezu::SpRowMat<T>& rows,
                                     double threshold) {
  for (std::size_t r = 0; r < rows.numRow(); ++r) {
    copyRowToOneSystemMat(rowStart + r, rows.row(r), threshold);
    rows.row(r) = rezu::SpVec<T>();
  }
}

template <class Fn>
void Formulation::forEachChargeTerm(double f, Fn fn) const {
  if (simuType_ == MQS) return;
  for (std::size_t i = 0; i < numCond_; ++i) {
    Complex c = chargeCoefficient(i, f);
    std::size_t n = static_cast<std::size_t>(mesh_.numPanel(i));
    for (std::size_t j = 0; j < n; ++j)
      if (mesh_.isNonContact(i, j)) fn(panelOffset_[i] + j, c);
  }
}

template <class V>
void Formulation::setupRHS(std::size_t cond, double vl, double vr, V& rhs) const {
  for (std::size_t i = 0; i < totalNumUnknown_; ++i) rhs[i] = Complex(0.0, 0.0);
  std::size_t start = startIndex_[useGlobalCoord_ ? EQUA67_ROW : LOCAL_ROW + 4];
  std::size_t n = static_cast<std::size_t>(mesh_.numNode(cond));
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t m = nodeOffset_[cond] + k;
    int type = mesh_.vertexList_[m].type;
    if (type == mesh::LEFT_CONTACT) rhs[start + m] = Complex(vl, 0.0);
    else if (type == mesh::RIGHT_CONTACT) rhs[start + m] = Complex(vr, 0.0);
  }
}

template <class V>
rezu::vector3D<Formulation::Complex> Formulation::panelVector(std::size_t firstEntry, std::size_t g,
                                                              V const& x) const {
  if (useGlobalCoord_) {
    return rezu::vector3D<Complex>(x[startIndex_[firstEntry] + g], x[startIndex_[firstEntry + 1] + g],
                                   x[startIndex_[firstEntry + 2] + g]);
  }
  rezu::element const& e = elementList_[g];
  Complex u = x[startIndex_[LOCAL_COL + firstEntry] + g];
  Complex v = x[startIndex_[LOCAL_COL + firstEntry + 1] + g];
  Complex w = x[startIndex_[LOCAL_COL + firstEntry + 2] + g];
  return u * e.tangent1() + v * e.tangent2() + w * e.normal();
}

template <class V>
rezu::vector3D<Formulation::Complex> Formulation::getE(std::size_t cond, std::size_t panel,
                                                       V const& x) const {
  return panelVector(EX_COL, panelOffset_[cond] + panel, x);
}

template <class V>
Formulation::Complex Formulation::getEn(std::size_t cond, std::size_t panel,
                                        V const& x) const {
  std::size_t g = panelOffset_[cond] + panel;
  if (useGlobalCoord_) {
    Complex r;
    rezu::dotProd(r, getE(cond, panel, x), elementList_[g].normal());
    return r;
  }
  return x[startIndex_[LOCAL_COL + EZ_COL] + g];
}

template <class V>
rezu::vector3D<Formulation::Complex> Formulation::getdEdn(std::size_t cond, std::size_t panel,
                                                          V const& x) const {
  return panelVector(DEXDN_COL, panelOffset_[cond] + panel, x);
}

template <class V>
void Formulation::nonIntegralEqua(V& y, V const& x) const {
  std::size_t base = 3 * numPanel_;
  for (std::size_t r = 0; r < numNonIntegralEqua_; ++r) {
    Complex s(0.0, 0.0);
    for (auto const& e : nonIntegralEquaMat_.row(r)) s += e.value * x[e.index];
    y[base + r] = s;
  }
  std::size_t row = startIndex_[EQUA45_ROW];
  std::size_t col = startIndex_[CHARGE_COL];
  forEachChargeTerm(frequency_, [&](std::size_t g, Complex c) { y[row + g] += c * x[col + g]; });
}

template <class V>
void Formulation::matMultVec(V& y, V& x) {
  if (isFirstMatVec_) matVecTimer_.start();
  if (useGlobalCoord_) {
    applyInGlobalCoord(y, x);
  } else {
    rezu::rowMatMultVec(globalX_, localToGlobalMat_, x);
    for (std::size_t i = 0; i < totalNumUnknown_; ++i) x[i] = globalX_[i];
    applyInGlobalCoord(globalY_, globalX_);
    rezu::rowMatMultVec(y, globalToLocalMat_, globalY_);
  }
  if (isFirstMatVec_) {
    timeReport("Time used for one matrix vector product := ", matVecTimer_.read());
    isFirstMatVec_ = false;
  }
}

template <class V>
void Formulation::applyInGlobalCoord(V& y, V const& x) {
  if (solverType_ == ITERATIVE_WITH_rEZU) {
    nonIntegralEqua(y, x);  // assigns rows 3P .. N-1
    equa1(y, x);            // assigns rows 0 .. 3P-1
    equa2a(y, x);
  } else {
    if (denseRowsReleased_) fillIntegralEqua();
    rezu::rowMatMultVec(y, equa1Mat_, x);  // assigns rows 0 .. 3P-1
    addConstantTerms(y, x);
    nonIntegralEqua(y, x);                 // assigns rows 3P .. N-1
    equa2a_direct(y, x);
  }
  if (simuType_ != MQS) equa3(y, x);
}

// Per conductor and component c: the single layer on its dE_c/dn minus the
// double layer on its E_c (self terms included), minus 4 pi times the
// panel's own unknown. The three components go through each operator
// together, which reads its direct matrices once.
template <class VY, class VX>
void Formulation::equa1(VY& y, VX const& x) {
  std::size_t const P = numPanel_;
  std::size_t const row = startIndex_[EQUA1_ROW];
  std::vector<Complex>* single[3] = {&componentWork_[0], &componentWork_[1], &componentWork_[2]};
  std::vector<Complex>* dbl[3] = {&componentWork_[3], &componentWork_[4], &componentWork_[5]};
  for (std::size_t i = 0; i < numCond_; ++i) {
    std::size_t const g0 = panelOffset_[i];
    std::size_t const n = condElementList_[i].size();
    Complex const* dEdn[3];
    Complex const* E[3];
    for (std::size_t c = 0; c < 3; ++c) {
      dEdn[c] = &x[startIndex_[DEXDN_COL + c] + g0];
      E[c] = &x[startIndex_[EX_COL + c] + g0];
    }
    Equa1Rezu& op = equa1Rezu_[i];
    op.IEoperator(single, equa1OuterOperator_[0], equa1InnerOperator_[0], dEdn, 3);
    op.IEoperator(dbl, equa1OuterOperator_[1], equa1InnerOperator_[1], E, 3);
    for (std::size_t c = 0; c < 3; ++c) {
      std::size_t const own = startIndex_[(formulationType_ == OLD ? EX_COL : DEXDN_COL) + c];
      std::vector<Complex> const& w1 = *single[c];
      std::vector<Complex> const& w2 = *dbl[c];
      for (std::size_t p = 0; p < n; ++p)
        y[row + c * P + g0 + p] = w1[p] - w2[p] - rezu::kFourPi * x[own + g0 + p];
    }
    if (equa1ConstantApart_[i]) addConstantTerm(i, E, y);
  }
}

template <class VY>
void Formulation::addConstantTerm(std::size_t i, Complex const* const E[3], VY& y) const {
  Complex volume[3];
  volumeIntegral(i, E, volume);
  Complex const k = waveNumber_[i];
  Complex const factor = Complex(0.0, 1.0) * k * k * k;
  std::size_t const P = numPanel_;
  std::size_t const row = startIndex_[EQUA1_ROW] + panelOffset_[i];
  std::size_t const n = condElementList_[i].size();
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t p = 0; p < n; ++p) y[row + c * P + p] += factor * volume[c];
}

template <class VY, class VX>
void Formulation::addConstantTerms(VY& y, VX const& x) const {
  for (std::size_t i = 0; i < numCond_; ++i) {
    if (!equa1ConstantApart_[i]) continue;
    Complex const* E[3];
    for (std::size_t c = 0; c < 3; ++c) E[c] = &x[startIndex_[EX_COL + c] + panelOffset_[i]];
    addConstantTerm(i, E, y);
  }
}

template <class V>
void Formulation::solveDirect(V const& b, V& x) {
  if (!isLUFactored_) LUFactor();
  superLU_.solve(b, x);
  std::size_t const m = constantTermZ_.size();
  if (m == 0) return;
  // t = W^T A0^-1 b, one entry per column (conductor, component).
  std::vector<Complex> t(m), s(m, Complex(0.0, 0.0));
  for (std::size_t a = 0; a < m; a += 3) {
    std::size_t const i = constantTermCond_[a];
    Complex const* E[3];
    for (std::size_t c = 0; c < 3; ++c) E[c] = &x[startIndex_[EX_COL + c] + panelOffset_[i]];
    volumeIntegral(i, E, &t[a]);
  }
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t c = 0; c < m; ++c) s[a] += constantTermInverse_[a][c] * t[c];
  for (std::size_t a = 0; a < m; ++a)
    for (int r = 0; r < x.dim(); ++r) x[r] -= constantTermZ_[a][r] * s[a];
}

template <class V>
void Formulation::multiplyDirect(V const& x, V& y) const {
  superLU_.multiply(&x[0], &y[0]);
  addConstantTerms(y, x);
}

// All panels as sources, projected on the tangents of the non-contact
// evaluation panels; the three components together, as in equa1.
template <class VY, class VX>
void Formulation::equa2a(VY& y, VX const& x) {
  std::size_t const row = startIndex_[EQUA2_ROW];
  std::vector<Complex>* single[3] = {&componentWork_[0], &componentWork_[1], &componentWork_[2]};
  std::vector<Complex>* dbl[3] = {&componentWork_[3], &componentWork_[4], &componentWork_[5]};
  Complex const* dEdn[3];
  Complex const* E[3];
  for (std::size_t c = 0; c < 3; ++c) {
    dEdn[c] = &x[startIndex_[DEXDN_COL + c]];
    E[c] = &x[startIndex_[EX_COL + c]];
  }
  if (simuType_ == FULL_WAVE) {
    equa2aFullwaveRezu_.IEoperator(single, equa2aOuterOperator_[0], equa2aInnerOperator_[0],
                                   dEdn, 3);
    equa2aFullwaveRezu_.IEoperator(dbl, equa2aOuterOperator_[1], equa2aInnerOperator_[1], E, 3);
  } else {
    equa2aStaticRezu_.IEoperator(single, equa2aOuterOperator_[0], equa2aInnerOperator_[0], dEdn,
                                 3);
    equa2aStaticRezu_.IEoperator(dbl, equa2aOuterOperator_[1], equa2aInnerOperator_[1], E, 3);
  }
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<Complex> const& w1 = *single[c];
    std::vector<Complex> const& w2 = *dbl[c];
    for (std::size_t j = 0; j < nonContactElementList_.size(); ++j) {
      rezu::element const& e = nonContactElementList_[j];
      std::size_t const g = panelOffset_[e.boundaryIndex()] + e.name();
      Complex const v = w1[j] - w2[j];
      y[row + g] += e.tangent1()[c] * v;
      y[row + numPanel_ + g] += e.tangent2()[c] * v;
    }
  }
}

template <class VY, class VX>
void Formulation::equa2a_direct(VY& y, VX const& x) {
  rezu::rowMatMultVec(work1_, equa2aTangent1Mat_, x);
  rezu::rowMatMultVec(work2_, equa2aTangent2Mat_, x);
  std::size_t row = startIndex_[EQUA2_ROW];
  for (std::size_t j = 0; j < nonContactElementList_.size(); ++j) {
    rezu::element const& e = nonContactElementList_[j];
    std::size_t g = panelOffset_[e.boundaryIndex()] + e.name();
    y[row + g] += work1_[j];
    y[row + numPanel_ + g] += work2_[j];
  }
}

template <class VY, class VX>
void Formulation::equa3(VY& y, VX const& x) {
  if (solverType_ == ITERATIVE_WITH_rEZU) {
    Complex const* charge = &x[startIndex_[CHARGE_COL]];
    if (simuType_ == FULL_WAVE)
      equa3FullwaveRezu_.IEoperator(work1_, equa3OuterOperator_[0], equa3InnerOperator_[0],
                                    charge);
    else
      equa3StaticRezu_.IEoperator(work1_, equa3OuterOperator_[0], equa3InnerOperator_[0], charge);
  } else {
    rezu::rowMatMultVec(work1_, equa3Mat_, x);
  }
  std::size_t row = startIndex_[EQUA3_ROW];
  for (std::size_t g = 0; g < numPanel_; ++g) y[row + g] += work1_[g];
}

}  // namespace surf

#endif
