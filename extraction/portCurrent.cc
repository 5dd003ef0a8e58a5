/*
 * Turns one solution vector of the formulation into the complex currents at the two contacts of a
 * conductor, and into the powers of one or two solutions. The call operator picks an estimate by
 * mode; in automatic mode the contact's size in skin depths decides between summing normal E over
 * the contact panels and integrating the surface current around the ring of panels next to each
 * contact. The ring estimate and the field dumps first fill the terminal lists, which are members
 * overwritten for each conductor, so an object serves one conductor at a time. The power routines
 * reduce a solution to a sample and combine samples without the solution.
 */
#include "extraction/portCurrent.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/service.h"
#include "extraction/formulation.h"
#include "inc/constants.h"

namespace surf {

namespace {
using rezu::kTwoPi;

// A dump file, created or emptied; one that cannot be written is fatal.
std::ofstream openDump(const char* name) {
  // Truncation means a second dump in the same working directory replaces the first.
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out) errorMessage("portCurrent : openDump", std::string("Cannot open the dump file \"") + name + "\"");
  return out;
}

// One dump line: the value, two blanks, its magnitude.
void dumpValue(std::ofstream& out, std::complex<double> v) {
  // endl flushes every line, so what has been dumped so far is in the file even if the run stops
  // later.
  out << v << "  " << std::abs(v) << std::endl;
}

// Unit vector from a to b (the difference itself when it is zero).
rezu::vector3D<double> direction(rezu::vector3D<double> const& a, rezu::vector3D<double> const& b) {
  // Coincident points give the zero vector instead of 0/0, so a projection onto it yields 0 and
  // not NaN.
  rezu::vector3D<double> d = b - a;
  double l = d.length();
  return l != 0.0 ? d / l : d;
}

}  // namespace

// Mesh, conductor list and formulation are held by address and must outlive this object. The
// constants come from surfConst in its scaled form, so lengths, conductivity and field
// coefficients have to stay in that same scaled unit.
PortCurrent::PortCurrent(CurrentCompMode mode, mesh::Mesh const& mesh,
                         std::vector<CondInfo*> const& condInfo, Formulation& formulation,
                         double freq, double voltageDrop, SurfConst const& surfConst)
    : mode_(mode),
      mesh_(&mesh),
      condInfo_(&condInfo),
      formulation_(&formulation),
      freq_(freq),
      voltageDrop_(voltageDrop),
      permittivity_(surfConst.scaledEps0),
      permeability_(surfConst.scaledMu0),
      invUnit_(surfConst.invUnit) {}

// Conductivity expressed per mesh length unit, the form that goes with the scaled permittivity and
// permeability. Skin depth, contact current and displacement correction all take sigma from here,
// so they cannot disagree on its scale.
double PortCurrent::unitTimesConductivity(unsigned long cond) const {
  CondInfo const* c = (*condInfo_)[cond];
  return c->unit * c->conductivity;
}

// The frequency is the formulation's own, while the skin depth uses freq_; the two must agree or
// the range chosen will not fit the solution being read. A zero frequency has no finite
// coefficient.
PortCurrent::Complex PortCurrent::magneticCoefficient() const {
  return Complex(0.0, 1.0) / (kTwoPi * formulation_->frequency_ * permeability_);
}

PortCurrent::Complex PortCurrent::currentCoefficient(unsigned long cond) const {
  Complex const kappa = magneticCoefficient();
  if (formulation_->simuType_ != FULL_WAVE) return kappa;
  double const omega = kTwoPi * formulation_->frequency_;
  // Dividing by 1 + i omega eps / sigma is multiplying by sigma / (sigma + i omega eps), which
  // keeps the conduction share of curl H. If omega eps equalled sigma the factor would be 1 / (1 +
  // i) = (1 - i) / 2; for a good conductor it is practically 1.
  return kappa / (1.0 + Complex(0.0, 1.0) * omega * permittivity_ / unitTimesConductivity(cond));
}

// Not const, because the high-frequency path rebuilds the terminal lists for cond. Which estimate
// runs depends on cond alone; excitation only decides whether warnings are given, so a solution
// driven at one conductor does not repeat them for the others.
void PortCurrent::operator()(Solution const& x, unsigned long excitation, unsigned long cond,
                             Complex& IL, Complex& IR) {
  switch (mode_) {
    case AUTO: {
      int r = estimateRange(cond);
      if (r == 1) {
        lowFrequencyModeCurrent(x, excitation, cond, IL, IR);
      } else if (r == 0 || r == 2) {
        highFrequencyModeCurrent(x, excitation, cond, IL, IR);
        // Inside the band the contact sum is formed just for comparison, and IL and IR keep the
        // high-frequency values. contactCurrent is called directly so that no low-frequency
        // progress report appears. If the high-frequency path had to fall back, both estimates are
        // the same sum, the spread is 0 and no second warning follows.
        if (r == 2 && cond == excitation) {
          Complex lowL(0.0), lowR(0.0);
          contactCurrent(x, cond, lowL, lowR);
          warnIfEstimatesDiffer(cond, lowL, IL, lowR, IR);
        }
      } else {
        errorMessage("portCurrent", "Unknow frequency range !");
      }
      break;
    }
    case LOW_FREQUENCY_MODE:
      lowFrequencyModeCurrent(x, excitation, cond, IL, IR);
      break;
    case HIGH_FREQUENCY_MODE:
      highFrequencyModeCurrent(x, excitation, cond, IL, IR);
      break;
    case TWO_D_MODE:
      errorMessage("portCurrent", "2D mode has not been implemented yet !");
    case ENERGY_MODE:
      // The energy estimate has one real value for the whole conductor, so both terminals receive
      // it.
      IL = IR = energyModeCurrent(x, excitation, cond);
      break;
    default:
      errorMessage("portCurrent", "Illegal currentCompMode !");
  }
}

void PortCurrent::warnIfEstimatesDiffer(unsigned long cond, Complex lowL, Complex highL,
                                        Complex lowR, Complex highR) const {
  // Difference relative to the magnitude of the complex mean, so phase errors count as well as
  // magnitude errors. Estimates of 0.97 and 1.03 give 0.06 / 1.00 = 6 %, above the 5 % limit; two
  // zero currents give 0 rather than a division by zero.
  auto spread = [](Complex low, Complex high) {
    double mean = std::abs(0.5 * (low + high));
    return mean > 0.0 ? std::abs(low - high) / mean : 0.0;
  };
  // The worse of the two terminals decides, and its spread is the figure printed.
  double d = std::max(spread(lowL, highL), spread(lowR, highR));
  if (!(d > kEstimateSpreadLimit)) return;
  std::ostringstream text;
  text << "Conductor " << cond << " at " << freq_
       << " Hz: the low- and high-frequency estimates of its terminal current differ by "
       << 100.0 * d << " %; the high-frequency one is used, with the in-phase parts from the "
       << "power of the port solutions; the mesh is too coarse for this frequency (refine it across the "
       << "width and thickness)";
  warningMessage("portCurrent", text.str());
}

double PortCurrent::compSkinDepth(int cond) const {
  return skinDepth(unitTimesConductivity(static_cast<unsigned long>(cond)), permeability_, freq_);
}

// Both contacts are measured and the smaller side of either counts, since the current crowds first
// where the conductor is largest against the skin depth only if even its short side exceeds it.
// Each contact needs its four corners marked in the mesh; getMinContactSize reports an error
// otherwise.
double PortCurrent::contactSkinDepths(int cond) const {
  std::vector<rezu::vector3D<double>> left, right;
  findContactCorner(cond, left, right);
  double size = std::min(getMinContactSize(left), getMinContactSize(right));
  return size / compSkinDepth(cond);
}

// With a skin depth of 1 um, a contact 2 um across its short side has ratio 2 and gives 0, one of
// 0.4 um gives 1 and one of 1 um gives 2. The limits themselves, 0.5 and 1.5, belong to the band
// between.
int PortCurrent::checkFrequencyRange(int cond) const {
  double ratio = contactSkinDepths(cond);
  if (ratio > 1.5) return 0;
  if (ratio < 0.5) return 1;
  return 2;
}

int PortCurrent::estimateRange(unsigned long cond) const {
  // Tested before the contact is measured, so for such a conductor neither its corners nor its
  // skin depth enter the choice.
  if (formulation_->constantTermApart(cond)) return 1;
  return checkFrequencyRange(static_cast<int>(cond));
}

bool PortCurrent::IsCornerVertex(int cond, int panel, int k) const {
  mesh::Vertex const& v =
      mesh_->panelVertex(static_cast<unsigned long>(cond), static_cast<unsigned long>(panel), k);
  return v.isCornerOf(mesh::LEFT_CONTACT) || v.isCornerOf(mesh::RIGHT_CONTACT);
}

// Side panels that touch a contact corner are rejected by the contact test. Without it their
// vertices would enter the corner list a second time and distort the contact size.
bool PortCurrent::IsCornerPanel(int cond, int panel) const {
  unsigned long c = static_cast<unsigned long>(cond), j = static_cast<unsigned long>(panel);
  if (!mesh_->isContact(c, j)) return false;
  int nv = mesh_->numVertex(c, j);
  for (int k = 0; k < nv; ++k)
    if (IsCornerVertex(cond, panel, k)) return true;
  return false;
}

// Appends to the lists without clearing them, so the caller passes empty ones. A panel that covers
// a whole contact supplies all four corners by itself; on a finer mesh each comes from its own
// panel.
void PortCurrent::findContactCorner(int cond, std::vector<rezu::vector3D<double>>& left,
                                    std::vector<rezu::vector3D<double>>& right) const {
  unsigned long c = static_cast<unsigned long>(cond);
  int n = mesh_->numPanel(c);
  for (int j = 0; j < n; ++j) {
    if (!IsCornerPanel(cond, j)) continue;
    int type = mesh_->panelType(c, static_cast<unsigned long>(j));
    if (type == mesh::LEFT_CONTACT) getCornerVertex(cond, j, left);
    else if (type == mesh::RIGHT_CONTACT) getCornerVertex(cond, j, right);
  }
}

void PortCurrent::getCornerVertex(int cond, int panel,
                                  std::vector<rezu::vector3D<double>>& corners) const {
  unsigned long c = static_cast<unsigned long>(cond), j = static_cast<unsigned long>(panel);
  int nv = mesh_->numVertex(c, j);
  for (int k = 0; k < nv; ++k) {
    if (IsCornerVertex(cond, panel, k))
      corners.push_back(mesh_->node(c, static_cast<unsigned long>(
                                           mesh_->globalNodeIndexOnOneCond(c, j, static_cast<unsigned long>(k)))));
  }
  if (corners.empty()) {
    errorMessage("surfCompCurrent : getCornerVertex",
                 "No corner vertex has been found. There must be a bug here!");
  }
}

// The three distances from the first corner of a rectangle are its two sides and its diagonal, and
// the diagonal is never the shortest, so the order of the corners does not matter. A 10 x 2
// contact gives 10, 2 and about 10.2, hence 2. Entries past the fourth are not read.
double PortCurrent::getMinContactSize(const std::vector<rezu::vector3D<double>>& corners) const {
  if (corners.size() < 4) {
    errorMessage("portCurrent : getMinContactSize",
                 "A contact has fewer than four corner vertices; the contact size is unknown. "
                 "Please check the mesh file.");
  }
  double d1 = (corners[0] - corners[1]).length();
  double d2 = (corners[0] - corners[2]).length();
  double d3 = (corners[0] - corners[3]).length();
  return std::min(d1, std::min(d2, d3));
}

// Entries are combined by position, which works because powerSample visits panels and tangents in
// a fixed order. The target must already have been filled from the same mesh: the loop runs over
// its own length, so an empty surface would stay empty.
void PortCurrent::PowerSample::axpy(Complex a, PowerSample const& x) {
  for (std::size_t i = 0; i < surface.size(); ++i) surface[i] += a * x.surface[i];
  moment += a * x.moment;
}

// Reduces a solution to what the quadratic forms need. Every non-contact panel appends four
// numbers, an (area times E, dE/dn) pair for each tangent, and surfaceFlux relies on this
// alternation. The result replaces whatever s held.
void PortCurrent::powerSample(Solution const& x, PowerSample& s) const {
  s.surface.clear();
  s.moment = rezu::vector3D<Complex>(0.0, 0.0, 0.0);
  for (unsigned long c = 0; c < static_cast<unsigned long>(mesh_->numCond_); ++c) {
    // The moment uses the conductor's own coefficient, without displacement current in full wave,
    // whereas surfaceFlux applies the plain magnetic one.
    Complex const kappa = currentCoefficient(c);
    int n = mesh_->numPanel(c);
    for (unsigned long j = 0; j < static_cast<unsigned long>(n); ++j) {
      rezu::element const& e = formulation_->elementList_[formulation_->globalPanelIndex(c, j)];
      rezu::vector3D<Complex> D = formulation_->getdEdn(c, j, x);
      Complex dn;
      rezu::dotProd(dn, D, e.normal());
      // The surface current n x H = -kappa (dE/dn)_t, contacts included.
      s.moment -= (kappa * e.area()) * (D - dn * e.normal());
      if (mesh_->isContact(c, j)) continue;  // no tangential E on a contact
      rezu::vector3D<Complex> E = formulation_->getE(c, j, x);
      for (rezu::vector3D<double> const* t : {&e.tangent1(), &e.tangent2()}) {
        Complex et, dt;
        rezu::dotProd(et, E, *t);
        rezu::dotProd(dt, D, *t);
        // The area goes into the E entry only; putting it into the dE/dn entry too would count it
        // twice in the product.
        s.surface.push_back(e.area() * et);
        s.surface.push_back(dt);
      }
    }
  }
}

// Steps by two to pair a's E entry with b's dE/dn entry along the same tangent. Conjugating the
// first factor makes the form conjugate-linear in a and linear in b, so swapping the arguments
// changes the value; crossPower averages both orders for this reason.
PortCurrent::Complex PortCurrent::surfaceFlux(PowerSample const& a, PowerSample const& b) const {
  Complex const kappa = magneticCoefficient();
  Complex flux(0.0, 0.0);
  for (std::size_t i = 0; i < a.surface.size(); i += 2)
    flux += std::conj(a.surface[i]) * b.surface[i + 1];
  return -kappa * flux;
}

double PortCurrent::crossPower(PowerSample const& a, PowerSample const& b) const {
  double w = 0.5 * (surfaceFlux(a, b) + surfaceFlux(b, a)).real();
  // The radiated term is added in full wave alone. Its real part is unchanged when a and b are
  // swapped, so the total stays symmetric. For a = b it is eta0 k0^2 |p|^2 / (4 pi), twice the
  // power radiated, matching the factor 1/2 the caller applies to the whole form.
  if (formulation_->simuType_ == FULL_WAVE) {
    double const k0 = formulation_->k0_;
    double const eta0 = std::sqrt(permeability_ / permittivity_);
    Complex const pp = a.moment.x * std::conj(b.moment.x) + a.moment.y * std::conj(b.moment.y) +
                       a.moment.z * std::conj(b.moment.z);
    w += eta0 * k0 * k0 / rezu::kFourPi * pp.real();
  }
  return w;
}

// Half the flux of the sample with itself, the time average for peak amplitudes. Radiation is left
// out, unlike in crossPower.
double PortCurrent::dissipatedPower(Solution const& x) const {
  PowerSample s;
  powerSample(x, s);
  return 0.5 * surfaceFlux(s, s).real();
}

// Follows the same choice as the call operator in automatic mode: ranges 0 and 2 go to the
// high-frequency estimate. A change to the ranges there has to be repeated here.
bool PortCurrent::inPhaseFromPower(unsigned long cond) const {
  return mode_ == AUTO && estimateRange(cond) != 1;
}

// Ohm's law on one panel: sigma times normal E times area, signed along the panel normal.
PortCurrent::Complex PortCurrent::compContactPanelCurrent(unsigned long cond, unsigned long panel,
                                                          Solution const& x) const {
  std::size_t g = formulation_->globalPanelIndex(cond, panel);
  return unitTimesConductivity(cond) * formulation_->getEn(cond, panel, x) *
         formulation_->elementList_[g].area();
}

void PortCurrent::contactCurrent(Solution const& x, unsigned long cond, Complex& IL,
                                 Complex& IR) const {
  IL = IR = Complex(0.0, 0.0);
  int n = mesh_->numPanel(cond);
  for (int j = 0; j < n; ++j) {
    int type = mesh_->panelType(cond, static_cast<unsigned long>(j));
    if (type == mesh::LEFT_CONTACT) IL += compContactPanelCurrent(cond, static_cast<unsigned long>(j), x);
    else if (type == mesh::RIGHT_CONTACT)
      IR += compContactPanelCurrent(cond, static_cast<unsigned long>(j), x);
  }
  // The sums count current along the contact normals, out of the conductor; the sign change makes
  // both terminals report current entering. A current passing straight through from left to right
  // thus has IL = -IR.
  IL = -IL;
  IR = -IR;
}

void PortCurrent::lowFrequencyModeCurrent(Solution const& x, unsigned long, unsigned long cond,
                                          Complex& IL, Complex& IR) const {
  contactCurrent(x, cond, IL, IR);
  progressReport("Terminal current computation uses low-frequency mode");
}

void PortCurrent::highFrequencyModeCurrent(Solution const& x, unsigned long excitation,
                                           unsigned long cond, Complex& IL, Complex& IR) {
  // Without a usable ring of terminal panels the contact sum stands in, whatever the skin depth.
  // The warning is given for the driven conductor only, but the fallback applies to each.
  if (!setupTerminalPanel(cond)) {
    if (cond == excitation) warnNoHighFrequencyEstimate(cond);
    lowFrequencyModeCurrent(x, excitation, cond, IL, IR);
    return;
  }
  IL = compTerminalCurrent(cond, mesh::LEFT_CONTACT, leftTerminalPanel_, nextToLeftTerminalPanel_,
                           leftEdgeLength_, x);
  IR = compTerminalCurrent(cond, mesh::RIGHT_CONTACT, rightTerminalPanel_,
                           nextToRightTerminalPanel_, rightEdgeLength_, x);
  progressReport("Terminal current computation uses high-frequency mode");
}

void PortCurrent::warnNoHighFrequencyEstimate(unsigned long cond) const {
  std::ostringstream text;
  text << "Conductor " << cond << " at " << freq_
       << " Hz: the high-frequency estimate of its terminal current cannot be formed on this "
       << "mesh and the low-frequency estimate is used; its contact is "
       << contactSkinDepths(static_cast<int>(cond))
       << " skin depths across, and from about one on that estimate puts the reactance and, "
       << "through it, R too high (on a 10 x 2 um bar divided 8 x 4 across, R 2 % at 1.5 "
       << "skin depths and 5 % at 5; more on coarser divisions). The estimate needs a ring of "
       << "at least " << kMinTerminalPanels << " buffer panels at each contact, each with a "
       << "panel behind it";
  warningMessage("portCurrent", text.str());
}

void PortCurrent::checkPanelShape(unsigned long cond, unsigned long panel) const {
  if (mesh_->panelShape(cond, panel) != mesh::QUADRILATERAL)
    errorMessage("portCurrent", "Sorry, can not handle non-quadrilateral panel!");
}

// Takes the first edge with both ends on the contact; the modulo closes the polygon, so on a
// quadrilateral the last edge runs from vertex 3 back to 0. A panel that has no such edge gets
// length 0 and adds nothing to the current.
double PortCurrent::contactEdgeLength(unsigned long cond, unsigned long t,
                                      mesh::PanelType contact) const {
  int nv = mesh_->numVertex(cond, t);
  for (int k = 0; k < nv; ++k) {
    mesh::Vertex const& a = mesh_->panelVertex(cond, t, k);
    mesh::Vertex const& b = mesh_->panelVertex(cond, t, (k + 1) % nv);
    if (a.type == contact && b.type == contact) return (b.position - a.position).length();
  }
  return 0.0;
}

// Joins the mean of the corners on the contact to the mean of the rest, so it points into the
// conductor from either end, also on a panel that spans both contacts. The panel needs at least
// one corner of each kind, or a mean would divide by zero.
rezu::vector3D<double> PortCurrent::currentDirection(unsigned long cond, unsigned long t,
                                                     mesh::PanelType contact) const {
  int nv = mesh_->numVertex(cond, t);
  rezu::vector3D<double> on(0.0, 0.0, 0.0), off(0.0, 0.0, 0.0);
  int numOn = 0;
  for (int k = 0; k < nv; ++k) {
    mesh::Vertex const& v = mesh_->panelVertex(cond, t, k);
    if (v.type == contact) {
      on = on + v.position;
      ++numOn;
    } else {
      off = off + v.position;
    }
  }
  return direction(on / static_cast<double>(numOn), off / static_cast<double>(nv - numOn));
}

// The lists are members and hold the last conductor set up, so they are emptied first. Either both
// sides come back complete, with terminal, partner and edge length matched by index, or all lists
// are empty; compTerminalCurrent depends on that matching.
bool PortCurrent::setupTerminalPanel(unsigned long cond) {
  // Side refers to the member lists, so pushing through it fills them directly and both contacts
  // share one loop.
  struct Side {
    mesh::PanelType contact;
    std::vector<int>& terminal;
    std::vector<int>& next;
    std::vector<double>& edge;
  } sides[] = {{mesh::LEFT_CONTACT, leftTerminalPanel_, nextToLeftTerminalPanel_, leftEdgeLength_},
               {mesh::RIGHT_CONTACT, rightTerminalPanel_, nextToRightTerminalPanel_,
                rightEdgeLength_}};
  auto clearAll = [&] {
    for (Side& s : sides) {
      s.terminal.clear();
      s.next.clear();
      s.edge.clear();
    }
  };
  clearAll();
  bool const oneCurrent = mesh_->terminalsCarryOneCurrent(cond, formulation_->simuType_);
  int numPanel = mesh_->numPanel(cond);
  for (int t = 0; t < numPanel; ++t) {
    unsigned long tt = static_cast<unsigned long>(t);
    bool left = mesh_->isTerminalPanel(cond, tt, mesh::LEFT_CONTACT);
    bool right = mesh_->isTerminalPanel(cond, tt, mesh::RIGHT_CONTACT);
    if (!left && !right) continue;
    checkPanelShape(cond, tt);
    int n = mesh_->terminalPartner(cond, tt, oneCurrent);
    // One unpaired panel rejects the whole conductor, since a gap in the ring would leave out part
    // of the current.
    if (n < 0) {
      clearAll();
      return false;
    }
    checkPanelShape(cond, static_cast<unsigned long>(n));
    // A panel touching both contacts is entered on both sides. Its edge length is then that of the
    // respective contact edge if it is its own partner, and otherwise that of the edge shared with
    // the partner.
    for (Side& s : sides) {
      if (!mesh_->isTerminalPanel(cond, tt, s.contact)) continue;
      s.terminal.push_back(t);
      s.next.push_back(n);
      s.edge.push_back(n == t ? contactEdgeLength(cond, tt, s.contact)
                              : mesh_->sharedPanelEdgeLength(cond, t, n));
    }
  }
  if (leftTerminalPanel_.size() < kMinTerminalPanels ||
      rightTerminalPanel_.size() < kMinTerminalPanels) {
    clearAll();
    return false;
  }
  return true;
}

// Sums the surface current across the ring of edges around the conductor: each pair adds edge
// length times the component of n x H pointing from the terminal panel to its partner, that is,
// into the conductor. Both terminals therefore count entering current as positive, like the
// contact sum.
PortCurrent::Complex PortCurrent::compTerminalCurrent(unsigned long cond, mesh::PanelType contact,
                                                      const std::vector<int>& terminal,
                                                      const std::vector<int>& next,
                                                      const std::vector<double>& edgeLength,
                                                      Solution const& x) const {
  Complex const kappa = currentCoefficient(cond);
  Complex I(0.0, 0.0);
  for (std::size_t i = 0; i < terminal.size(); ++i) {
    unsigned long t = static_cast<unsigned long>(terminal[i]);
    unsigned long n = static_cast<unsigned long>(next[i]);
    rezu::element const& et = formulation_->elementList_[formulation_->globalPanelIndex(cond, t)];
    rezu::element const& en = formulation_->elementList_[formulation_->globalPanelIndex(cond, n)];
    rezu::vector3D<double> d = en.centroid() - et.centroid();
    double A = d.length();
    rezu::vector3D<double> that = A != 0.0 ? d / A : d;
    // Past the buffer rings (one ring before a bend) and on a panel that is
    // its own partner, the terminal panel's own field stands in.
    bool own = n == t || !mesh_->isBuffer(cond, n);
    Complex s;
    rezu::dotProd(s, formulation_->getdEdn(cond, own ? t : n, x),
                  own ? currentDirection(cond, t, contact) : that);
    Complex g(0.0, 0.0);
    // The tangential gradient of E_n as a difference quotient between the two centroids. MQS
    // leaves it out, and the test n != t also keeps the zero distance of a self-paired panel out
    // of the division.
    if (formulation_->simuType_ != MQS && n != t)
      g = (formulation_->getEn(cond, n, x) - formulation_->getEn(cond, t, x)) / A;
    I += kappa * (edgeLength[i] * (g - s));
  }
  return I;
}

PortCurrent::Complex PortCurrent::energyModeCurrent(Solution const& x, unsigned long,
                                                    unsigned long cond) const {
  // With a contact under half a skin depth the field does not die out inside the conductor and the
  // surface value no longer gives the heat, so that range is refused.
  if (checkFrequencyRange(static_cast<int>(cond)) == 1)
    errorMessage("PortCurrent::energyModeCurrent",
                 "Energy Mode for current computation is invalid because frequency is not high "
                 "enough.");
  double S = 0.0;
  int n = mesh_->numPanel(cond);
  for (int j = 0; j < n; ++j) {
    unsigned long jj = static_cast<unsigned long>(j);
    std::size_t g = formulation_->globalPanelIndex(cond, jj);
    rezu::element const& e = formulation_->elementList_[g];
    Complex e1, e2;
    if (formulation_->useGlobalCoord_) {
      rezu::vector3D<Complex> E = formulation_->getE(cond, jj, x);
      rezu::dotProd(e1, E, e.tangent1());
      rezu::dotProd(e2, E, e.tangent2());
    } else {
      // In local coordinates the unknowns already are the components along the two tangents and
      // are read straight from x; in global coordinates E has to be projected first. The sum of
      // squares is the same either way.
      e1 = x[formulation_->startIndex(Formulation::LOCAL_COL + Formulation::EX_COL) + g];
      e2 = x[formulation_->startIndex(Formulation::LOCAL_COL + Formulation::EY_COL) + g];
    }
    S += (std::norm(e1) + std::norm(e2)) * e.area();
  }
  double I = S * compSkinDepth(static_cast<int>(cond)) * unitTimesConductivity(cond) * 0.5 /
             voltageDrop_ * (1e15 / invUnit_ / invUnit_);
  progressReport("Terminal current computation uses energy mode");
  return Complex(I, 0.0);
}

// Replaces the terminal lists with those of cond. If the set-up fails they are empty, and the
// files are created but stay empty.
void PortCurrent::outputEAlongLength(int cond, const TNT::Vector<std::complex<double>>& x) {
  unsigned long c = static_cast<unsigned long>(cond);
  setupTerminalPanel(c);
  Formulation const& F = *formulation_;
  // The unknowns sit in a different block of columns for local coordinates, so both offsets shift
  // by LOCAL_COL there.
  std::size_t const local = F.useGlobalCoord_ ? 0 : Formulation::LOCAL_COL;
  std::size_t const phi = F.startIndex(local + Formulation::PHI_COL);
  std::size_t const rho = F.startIndex(local + Formulation::CHARGE_COL);
  long const numPanel = mesh_->numPanel(c), numNode = mesh_->numNode(c);
  std::ofstream dEdn = openDump("dEdn_len.tmp"), En = openDump("En_len.tmp"),
                phiFile = openDump("phi_len.tmp"), rhoFile = openDump("rho_len.tmp");
  for (std::size_t i = 0; i < leftTerminalPanel_.size(); ++i) {
    long t = leftTerminalPanel_[i], n = nextToLeftTerminalPanel_[i];
    rezu::vector3D<double> previous = F.elementList_[F.globalPanelIndex(c, t)].centroid();
    // Panels t + m (n - t) follow the rings of the box mesher; a walk that
    // leaves the conductor's panels or nodes stops there.
    for (long m = 0; m < 5; ++m) {
      // With t = 10 and n = 18 the walk visits panels 10, 18, 26, 34 and 42. The same number also
      // indexes a node for the potential, which is why numNode bounds it as well.
      long j = t + m * (n - t);
      if (j < 0 || j >= numPanel || j >= numNode) break;
      unsigned long jj = static_cast<unsigned long>(j);
      std::size_t g = F.globalPanelIndex(c, jj);
      rezu::vector3D<double> centroid = F.elementList_[g].centroid();
      // The first panel has no predecessor, so its direction is taken towards its partner; later
      // ones look back at the panel visited before.
      rezu::vector3D<double> along =
          m == 0 ? direction(centroid, F.elementList_[F.globalPanelIndex(c, n)].centroid())
                 : direction(previous, centroid);
      Complex s;
      rezu::dotProd(s, F.getdEdn(c, jj, x) * Complex(invUnit_, 0.0), along);
      dumpValue(dEdn, s);
      dumpValue(En, F.getEn(c, jj, x));
      dumpValue(phiFile, x[static_cast<int>(phi + F.globalNodeIndex(c, jj))]);
      // In MQS no charge is read from x, and the charge file stays empty.
      if (F.simuType_ != MQS) dumpValue(rhoFile, x[static_cast<int>(rho + g)]);
      previous = centroid;
    }
  }
}

// Also rebuilds the terminal lists for cond; without a valid pairing the three per-pair files stay
// empty, while the contact file is still written because it goes by panel type.
void PortCurrent::outputContactE(int cond, const TNT::Vector<std::complex<double>>& x) {
  unsigned long c = static_cast<unsigned long>(cond);
  setupTerminalPanel(c);
  Formulation const& F = *formulation_;
  std::ofstream Ef = openDump("Ef_buf.tmp"), dEdn = openDump("dEdn_buf.tmp"),
                En = openDump("En_buf.tmp"), contact = openDump("En_contact.tmp");
  for (std::size_t i = 0; i < leftTerminalPanel_.size(); ++i) {
    unsigned long t = static_cast<unsigned long>(leftTerminalPanel_[i]);
    unsigned long n = static_cast<unsigned long>(nextToLeftTerminalPanel_[i]);
    // The partner's field along the pair's centre line, as the terminal
    // current reads it.
    rezu::vector3D<double> along = direction(F.elementList_[F.globalPanelIndex(c, t)].centroid(),
                                             F.elementList_[F.globalPanelIndex(c, n)].centroid());
    Complex e, d;
    rezu::dotProd(e, F.getE(c, n, x), along);
    rezu::dotProd(d, F.getdEdn(c, n, x), along);
    dumpValue(Ef, e);
    dumpValue(dEdn, d);
    dumpValue(En, F.getEn(c, n, x));
  }
  int numPanel = mesh_->numPanel(c);
  for (int j = 0; j < numPanel; ++j) {
    unsigned long jj = static_cast<unsigned long>(j);
    if (mesh_->panelType(c, jj) != mesh::LEFT_CONTACT) continue;
    // The value is E_n itself, not a current; multiplied by the area beside it and by the scaled
    // conductivity it gives the panel's share in contactCurrent, before the sign change.
    Complex v = F.getEn(c, jj, x);
    contact << v << "  " << std::abs(v) << "  "
            << F.elementList_[F.globalPanelIndex(c, jj)].area() << std::endl;
  }
}

}  // namespace surf
