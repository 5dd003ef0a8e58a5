// Terminal currents of one conductor from a solution of the formulation.
#ifndef OMBRIX_EXTRACTION_PORTCURRENT_H
#define OMBRIX_EXTRACTION_PORTCURRENT_H

#include <tnt/tnt_vec.h>

#include <complex>
#include <cstddef>
#include <vector>

#include "driver/condInfo.h"
#include "driver/surfTypes.h"
#include "inc/vector3D.h"
#include "mesh/mesh.h"

namespace surf {

class Formulation;

class PortCurrent {
 public:
  using Complex = std::complex<double>;
  using Solution = TNT::Vector<Complex>;

  PortCurrent(CurrentCompMode mode, mesh::Mesh const& mesh,
              std::vector<CondInfo*> const& condInfo, Formulation& formulation, double freq,
              double voltageDrop, SurfConst const& surfConst);

  // Current entering conductor cond through its left contact (IL) and through
  // its right contact (IR) for the solution x.
  void operator()(Solution const& x, unsigned long excitation, unsigned long cond, Complex& IL,
                  Complex& IR);

  void lowFrequencyModeCurrent(Solution const& x, unsigned long excitation, unsigned long cond,
                               Complex& IL, Complex& IR) const;
  void highFrequencyModeCurrent(Solution const& x, unsigned long excitation, unsigned long cond,
                                Complex& IL, Complex& IR);
  Complex energyModeCurrent(Solution const& x, unsigned long excitation, unsigned long cond) const;

  // 0: contact much larger than the skin depth, 1: much smaller, 2: between.
  int checkFrequencyRange(int cond) const;
  // The range AUTO takes: checkFrequencyRange's, but 1 for a conductor whose
  // kernel's constant term is applied apart. Its surface cannot give the
  // power, and it is thin against the skin depth along some direction,
  // which the high-frequency estimate does not resolve.
  int estimateRange(unsigned long cond) const;
  double compSkinDepth(int cond) const;
  // The smaller side of conductor cond's contacts in skin depths.
  double contactSkinDepths(int cond) const;

  void findContactCorner(int cond, std::vector<rezu::vector3D<double>>& leftCorners,
                         std::vector<rezu::vector3D<double>>& rightCorners) const;
  void getCornerVertex(int cond, int panel, std::vector<rezu::vector3D<double>>& corners) const;
  bool IsCornerPanel(int cond, int panel) const;
  bool IsCornerVertex(int cond, int panel, int k) const;
  double getMinContactSize(const std::vector<rezu::vector3D<double>>& corners) const;

  // Pairs every terminal panel (a buffer panel with a corner on a contact)
  // with the panel behind it, across its one edge that touches no contact; a
  // panel reaching from contact to contact is its own partner in MQS. False,
  // with the lists empty, when the estimate cannot be formed: a terminal panel
  // without a partner or a terminal with fewer than kMinTerminalPanels.
  bool setupTerminalPanel(unsigned long cond);
  void checkPanelShape(unsigned long cond, unsigned long panel) const;

  // Fewest panels of a ring around a quadrilateral cross-section.
  static constexpr std::size_t kMinTerminalPanels = 4;

  Complex compContactPanelCurrent(unsigned long cond, unsigned long panel,
                                  Solution const& x) const;
  // The current through the terminal of the given contact type.
  Complex compTerminalCurrent(unsigned long cond, mesh::PanelType contact,
                              const std::vector<int>& terminal,
                              const std::vector<int>& nextToTerminal,
                              const std::vector<double>& edgeLength, Solution const& x) const;

  // What the power of a solution is formed from: the tangential E (times the
  // panel area) and dE/dn of every non-contact panel, and the electric
  // dipole moment p = int J dV = oint n x H dA of the current in all
  // conductors, from the tangential dE/dn of every panel (the conduction
  // part of curl H, as in the high-frequency estimate).
  // Samples are linear in the solution, so a sample of a combination of
  // solutions is the same combination of their samples (axpy).
  struct PowerSample {
    std::vector<Complex> surface;  // (A E . t, dE/dn . t) for t = tangent1, tangent2
    rezu::vector3D<Complex> moment;
    // *this += a x, both samples of the same mesh.
    void axpy(Complex a, PowerSample const& x);
  };
  void powerSample(Solution const& x, PowerSample& s) const;
  // The cross power of two solutions: the real symmetric form
  //   W(a, b) = Re (B(a, b) + B(b, a)) / 2 + (eta0 k0^2 / 4 pi) Re (p_a . p_b*),
  //   B(a, b) = -kappa sum_g A_g conj(E_a) . dE_b/dn,  kappa = i / (omega mu0),
  // where Re B(a, a) = sigma int |E_a|^2 dV is the Poynting flux into the
  // conductors, and the dipole term, in full wave only, the power radiated
  // by a structure much smaller than the wavelength. The formulation's
  // exterior field radiates the whole vector potential of the current that
  // the contacts inject, eta0 k0^2 |p|^2 / 8 pi (3/2 of a dipole whose
  // charges would balance it): a bar of length l gets eta0 (k0 l)^2 / 4 pi,
  // as its own current estimates give. For port excitations v the power
  // the ports supply is 1/2 W(x(v), x(v)), so with unit port voltages
  // W(a, b) is Re Y_ab. Unsymmetrised, Re B(a, b) carries the magnetic term
  // omega mu0 Im int H_a* . H_b as well.
  double crossPower(PowerSample const& a, PowerSample const& b) const;
  // Power the solution x dissipates in all conductors.
  double dissipatedPower(Solution const& x) const;
  // The automatic mode takes the in-phase part of the admittances between
  // conductors whose currents come from the high-frequency estimate from
  // their cross power (the drivers apply it): where the reactance
  // dominates, the real part of a local estimate at the contact is a small
  // part of the current and carries its discretisation error times |Z| / R.
  // Not where the formulation applies the conductor's constant term apart
  // (Formulation::isConstantTermApart): the power is read from the net flux
  // of dE/dn, which that term no longer ties to its true value.
  bool inPhaseFromPower(unsigned long cond) const;

  // Between 0.5 and 1.5 skin depths across the contact the automatic mode
  // takes the high-frequency estimate, as above the band; below it the
  // low-frequency one, which inside the band falls away as the skin depth
  // nears the contact's size. Estimates that differ by more than this
  // relative spread mark a mesh too coarse for the frequency.
  static constexpr double kEstimateSpreadLimit = 0.05;
  // Warns, naming the conductor, the frequency and the spread, when the
  // estimates of either terminal differ by more than kEstimateSpreadLimit.
  void warnIfEstimatesDiffer(unsigned long cond, Complex lowL, Complex highL, Complex lowR,
                             Complex highR) const;
  // Warns, naming the conductor, the frequency and the error to expect,
  // that the low-frequency estimate stands in for a high-frequency one that
  // cannot be formed.
  void warnNoHighFrequencyEstimate(unsigned long cond) const;

  // Field dumps for looking inside a solve (files in the working directory).
  // Along the length, five panels from each left-terminal panel: dE/dn along
  // the walk ("dEdn_len.tmp"), En ("En_len.tmp"), the node potential
  // ("phi_len.tmp") and, for EMQS and full wave, the charge ("rho_len.tmp").
  void outputEAlongLength(int cond, const TNT::Vector<std::complex<double>>& x);
  // At the left contact: per terminal pair the tangential E, dE/dn and En of
  // the partner panel ("Ef_buf.tmp", "dEdn_buf.tmp", "En_buf.tmp"), and per
  // left-contact panel its En and area ("En_contact.tmp").
  void outputContactE(int cond, const TNT::Vector<std::complex<double>>& x);

  std::vector<int> const& leftTerminalPanel() const { return leftTerminalPanel_; }
  std::vector<int> const& nextToLeftTerminalPanel() const { return nextToLeftTerminalPanel_; }
  std::vector<int> const& rightTerminalPanel() const { return rightTerminalPanel_; }
  std::vector<int> const& nextToRightTerminalPanel() const { return nextToRightTerminalPanel_; }

 private:
  double unitTimesConductivity(unsigned long cond) const;
  // B(a, b) of crossPower.
  Complex surfaceFlux(PowerSample const& a, PowerSample const& b) const;
  // The low-frequency estimate, without its report.
  void contactCurrent(Solution const& x, unsigned long cond, Complex& IL, Complex& IR) const;
  // kappa of conductor cond: its surface current n x H is -kappa (dE/dn)_t
  // less the tangential gradient of E_n; in full wave without the
  // displacement part, sigma / (sigma + i omega eps0) of curl H.
  Complex currentCoefficient(unsigned long cond) const;
  // i / (omega mu): H = -kappa curl E, for the surface flux.
  Complex magneticCoefficient() const;
  // Unit vector along terminal panel t from its corners on the contact of the
  // given type to its other corners.
  rezu::vector3D<double> currentDirection(unsigned long cond, unsigned long t,
                                          mesh::PanelType contact) const;
  // Length of t's edge on the contact of the given type.
  double contactEdgeLength(unsigned long cond, unsigned long t, mesh::PanelType contact) const;

  CurrentCompMode mode_;
  mesh::Mesh const* mesh_;
  std::vector<CondInfo*> const* condInfo_;
  Formulation* formulation_;
  double freq_;
  double voltageDrop_;
  double permittivity_;
  double permeability_;
  double invUnit_;
  std::vector<int> leftTerminalPanel_;
  std::vector<int> nextToLeftTerminalPanel_;
  std::vector<double> leftEdgeLength_;
  std::vector<int> rightTerminalPanel_;
  std::vector<int> nextToRightTerminalPanel_;
  std::vector<double> rightEdgeLength_;
};

}  // namespace surf

#endif
