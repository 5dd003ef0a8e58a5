#include "extraction/extractZ.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/service.h"
#include "extraction/formulation.h"
#include "extraction/gmres.h"
#include "extraction/physicalCheck.h"
#include "extraction/portCurrent.h"
#include "extraction/preconditioner.h"
#include "inc/constants.h"
#include "inc/stpwatch.h"

namespace surf {

namespace {

using rezu::kTwoPi;

void openResultFile(std::ofstream& out, char const* name, char const* where) {
  out.open(name, std::ios::out | std::ios::app);
  if (!out) errorMessage(where, std::string("Cannot open the result file \"") + name + "\"");
}

void checkResultFile(std::ofstream& out, char const* name, char const* where) {
  if (!out) errorMessage(where, std::string("Cannot write the result file \"") + name + "\"");
}

void closeResultFile(std::ofstream& out, char const* name, char const* where) {
  out.close();
  checkResultFile(out, name, where);
}

}  // namespace

void outputZm(TNT::Matrix<std::complex<double>> const& Z, double f) {
  char const* const where = "extractZ : outputZm";
  std::ofstream rFile, lFile, zmFile;
  openResultFile(rFile, "R.dat", where);
  openResultFile(lFile, "L.dat", where);
  openResultFile(zmFile, "Zm.dat", where);

  unsigned const rows = static_cast<unsigned>(Z.num_rows());
  unsigned const cols = static_cast<unsigned>(Z.num_cols());
  for (unsigned i = 0; i < rows; ++i) {
    for (unsigned j = 0; j < cols; ++j) {
      std::complex<double> const z = Z[i][j];
      double const R = z.real();
      double const L = (f == 0) ? 0.0 : z.imag() / (kTwoPi * f);

      std::cout << std::endl
                << "\t Zm[" << i << ", " << j << "] = " << z << std::endl
                << "\t f = " << f << "\tR = " << R << "\tL = " << L << std::endl;

      zmFile << f << "\t Zm[" << i << ", " << j << "] = " << z << std::endl;
      checkResultFile(zmFile, "Zm.dat", where);
      rFile << f << "\t" << R << std::endl;
      checkResultFile(rFile, "R.dat", where);
      lFile << f << "\t" << L << std::endl;
      checkResultFile(lFile, "L.dat", where);
    }
  }
  closeResultFile(rFile, "R.dat", where);
  closeResultFile(lFile, "L.dat", where);
  closeResultFile(zmFile, "Zm.dat", where);
}

void outputTransLineZ(double f, std::complex<double> Z) {
  char const* const where = "extractZ : outputTransLineZ";
  double const absZ = std::abs(Z);
  std::cout << std::endl << "f = " << f << "\tZ = " << Z << "\t|Z| = " << absZ << std::endl;

  std::ofstream zFile;
  openResultFile(zFile, "z.dat", where);
  zFile << f << "\t" << Z << "\t" << absZ << std::endl;
  closeResultFile(zFile, "z.dat", where);

  std::ofstream plotFile;
  openResultFile(plotFile, "zplot.dat", where);
  plotFile << f << "\t" << absZ << std::endl;
  closeResultFile(plotFile, "zplot.dat", where);
}

// ---------------------------------------------------------------------------
// Extraction drivers

namespace {

using Complex = std::complex<double>;
using Vec = TNT::Vector<Complex>;
using Mat = TNT::Matrix<Complex>;

// Port index of every conductor (-1 for grounded ones) and their number.
std::vector<int> portIndex(std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                           int& numPort) {
  std::vector<int> port(static_cast<std::size_t>(mesh.numCond_), -1);
  numPort = 0;
  for (std::size_t i = 0; i < port.size(); ++i)
    if (!condInfo[i]->isGrounded()) port[i] = numPort++;
  return port;
}

// A vector of the formulation's unknowns, all 0.
Vec zeroUnknowns(Formulation const& formulation) {
  return Vec(static_cast<int>(formulation.totalNumUnknown()), Complex(0.0, 0.0));
}

// The formulation's system and how to solve it, and whether every solve
// of a driver so far converged.
struct System {
  Formulation& formulation;
  Preconditioner& preconditioner;
  PreconditionerType preCondType;
  SolverType solverType;
  bool converged = true;
};

// Warns of the solve of the excitation (vl, vr) of conductor cond that did
// not converge, naming the frequency, the port and the residual.
void reportUnconverged(Formulation const& formulation, std::size_t cond, double vl, double vr,
                       GmresResult const& r) {
  std::vector<CondInfo*> const& conds = formulation.condInfo_;
  auto port = std::count_if(conds.begin(), conds.begin() + static_cast<std::ptrdiff_t>(cond),
                            [](CondInfo const* c) { return !c->isGrounded(); });
  warningMessage("extractZ : solve",
                 "gmres fails to converge! At f = " + numberText(formulation.frequency_) +
                     " Hz, the solve for port " + std::to_string(port) + " (conductor " +
                     std::to_string(cond) + ", left contact at " + numberText(vl) +
                     " V, right at " + numberText(vr) + " V) stops at the relative residual " +
                     numberText(r.residual) + " after " + std::to_string(r.steps) +
                     " steps, not below " + numberText(r.tol) +
                     ": the result is written but cannot be trusted");
}

// x = A^-1 b once, by the LU factors or GMRES from x = 0 (to its tolerance
// times looser); what GMRES reached (a direct solve counts as converged).
GmresResult solveOnce(System const& system, Vec const& b, Vec& x, double looser = 1.0) {
  Formulation& formulation = system.formulation;
  if (system.solverType != DIRECT)
    return iterativeSolver(system.preCondType, formulation, system.preconditioner, b, x, looser);
  formulation.solveDirect(b, x);
  return {true, 0, 0.0, 0.0};
}

// r = b - A x with the operator the solver uses.
void residual(System const& system, Vec const& b, Vec const& x, Vec& r, Vec& work) {
  Formulation& formulation = system.formulation;
  if (system.solverType == DIRECT) {
    formulation.multiplyDirect(x, r);
  } else {
    work = x;  // the product may overwrite its operand
    formulation.matMultVec(r, work);
  }
  for (int i = 0; i < r.dim(); ++i) r[i] = b[i] - r[i];
}

double imagNorm(Vec const& x) {
  double s = 0.0;
  for (int i = 0; i < x.dim(); ++i) s += x[i].imag() * x[i].imag();
  return std::sqrt(s);
}

// Refines the solution x of A x = b (b real) by correction solves of its
// residual r, whose imaginary part is formed without cancellation against
// the real part, and solved apart from it, each to a tolerance relative to
// itself: x <- x + A^-1 Re r + i A^-1 Im r. Two uses:
// - while the imaginary part of x is a small fraction rho of it (the
//   reactive part at low frequency): a first solve leaves an error of about
//   kGmresTol of x, kGmresTol / rho of that part; the corrections need
//   kRefineTol of that part, a tolerance of kRefineTol rho / kGmresTol of
//   their own size, and a step leaves an error of about its tolerance times
//   its own change (the direct solver's is far below kRefineTol: one step);
// - after a GMRES solve that stagnated short of its tolerance: the new
//   right-hand sides leave its Krylov space, until the true residual is
//   below the tolerance.
// imagPart selects the first use. Returns the true relative residual at the
// last step; in the first use failed gets the result of a correction that
// did not converge, in the second only the residual left counts.
double refine(System const& system, Vec const& b, Vec& x, bool imagPart, double rho,
              GmresResult& failed) {
  double const looser =
      imagPart ? std::min(kMaxRefineLooser, std::max(1.0, kRefineTol * rho / (kGmresTol * kGmresTol)))
               : 1.0;
  double const solverTol = system.solverType == DIRECT ? 0.0 : looser * kGmresTol;
  double const bNorm = gmresdetail::norm(b);
  int const N = x.dim();
  Vec r(N), work(N), part(N), dRe(N), dIm(N);
  auto correct = [&](Vec& d) {
    GmresResult const c = solveOnce(system, part, d, looser);
    if (imagPart && !c.converged) failed = c;
  };
  double residualNow = 0.0;
  for (int step = 0; step < kMaxRefineSteps; ++step) {
    residual(system, b, x, r, work);
    residualNow = gmresdetail::norm(r) / bNorm;
    if (!imagPart && !(residualNow > kGmresTol)) return residualNow;
    for (int i = 0; i < N; ++i) part[i] = r[i].real();
    correct(dRe);
    for (int i = 0; i < N; ++i) part[i] = r[i].imag();
    correct(dIm);
    double change = 0.0;
    for (int i = 0; i < N; ++i) {
      Complex const d = dRe[i] + Complex(0.0, 1.0) * dIm[i];
      x[i] += d;
      change += d.imag() * d.imag();
    }
    if (imagPart && !(solverTol * std::sqrt(change) / imagNorm(x) > kRefineTol)) break;
  }
  residual(system, b, x, r, work);
  return gmresdetail::norm(r) / bNorm;
}

// Solves the system for the excitation of conductor cond (left contact at
// vl, right at vr) into x, rhs its work vector; times the set-up and the
// solve. The direct path reports the condition numbers when reportCondNum
// is set. A solution that GMRES leaves short of its tolerance is refined;
// one that still is, is warned about and marks the system.
void solve(System& system, std::size_t cond, double vl, double vr, Vec& rhs, Vec& x,
           bool reportCondNum) {
  TNT::stopwatch watch;
  watch.start();
  Formulation& formulation = system.formulation;
  formulation.setupRHS(cond, vl, vr, rhs);
  GmresResult first = solveOnce(system, rhs, x), corrections{true, 0, 0.0, 0.0};
  double const rho = imagNorm(x) / gmresdetail::norm(x);  // 0 for a real solution (DC)
  bool const imagPart = rho > 0.0 && rho < kRefineBelow;
  if (!first.converged || imagPart) {
    double const residualNow = refine(system, rhs, x, imagPart, rho, corrections);
    if (!first.converged && !(residualNow > first.tol)) first.converged = true;
    if (!first.converged) first.residual = residualNow;
  }
  GmresResult const& failed = !first.converged ? first : corrections;
  if (!failed.converged) {
    reportUnconverged(formulation, cond, vl, vr, failed);
    system.converged = false;
  }
  if (system.solverType == DIRECT && reportCondNum) formulation.checkCondNum();
  timeReport("Time for solving the system := ", watch.read());
}

// Calls fn(port index of j, IL, IR) for every non-grounded conductor j with
// its terminal currents in the solution x of an excitation of conductor k.
template <class Fn>
void forEachPortCurrent(PortCurrent& current, Vec const& x, int k, std::vector<int> const& port,
                        Fn fn) {
  for (std::size_t j = 0; j < port.size(); ++j) {
    if (port[j] < 0) continue;
    Complex IL(0.0, 0.0), IR(0.0, 0.0);
    current(x, static_cast<unsigned long>(k), j, IL, IR);
    fn(port[j], IL, IR);
  }
}

// The leading n x n block of Y.
Mat leadingBlock(Mat const& Y, int n) {
  Mat B(n, n, Complex(0.0, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) B[i][j] = Y[i][j];
  return B;
}

// Admittance blocks of n ports by excitation mode: column k' for the
// excitation of port k', row j' for the currents of port j', the net current
// IL + IR into the conductor or the through current (IL - IR) / 2.
struct ModalAdmittance {
  explicit ModalAdmittance(int n)
      : netCommon(n, n, Complex(0.0, 0.0)), throughCommon(n, n, Complex(0.0, 0.0)),
        throughDifferential(n, n, Complex(0.0, 0.0)) {}
  Mat netCommon, throughCommon, throughDifferential;
};

// Floating ports: each port drives its current in at the left contact and
// out at the right one, with no net current into any conductor. With
// A = netCommon, Cc = throughCommon and D = throughDifferential, and by
// reciprocity Cc^T for the net currents of the differential drives, the
// common-mode voltages vc = -A^-1 Cc^T vd keep the net currents at 0
// (A vc + Cc^T vd = 0) and the port currents are Cc vc + D vd:
// Y = D - Cc A^-1 Cc^T. Cc and A come from the same common-mode solves and
// hold the charging currents without cancellation; the net currents of the
// differential drives would be differences of currents of size G, whose
// rounding A^-1 magnifies. A conductor whose every node lies on a contact
// carries no charging current at all (its rows of A are rounding): its
// common mode stays at 0. commonMode gets the matrix whose column i holds
// the common-mode voltages of a unit voltage on port i.
Mat floatingPortAdmittance(ModalAdmittance const& y, std::vector<bool> const& floats,
                           Mat& commonMode) {
  int const n = y.netCommon.num_rows();
  std::vector<int> f;
  for (int i = 0; i < n; ++i)
    if (floats[static_cast<std::size_t>(i)]) f.push_back(i);
  int const m = static_cast<int>(f.size());
  commonMode = Mat(n, n, Complex(0.0, 0.0));
  if (m == 0) return y.throughDifferential;
  Mat invA(m, m, Complex(0.0, 0.0)), CcT(m, n, Complex(0.0, 0.0));
  for (int a = 0; a < m; ++a) {
    for (int b = 0; b < m; ++b) invA[a][b] = y.netCommon[f[a]][f[b]];
    for (int j = 0; j < n; ++j) CcT[a][j] = y.throughCommon[j][f[a]];
  }
  TNT::invert(invA);
  Mat v = invA * CcT;
  for (int a = 0; a < m; ++a)
    for (int j = 0; j < n; ++j) commonMode[f[a]][j] = -v[a][j];
  return y.throughDifferential + y.throughCommon * commonMode;
}

// The ports whose currents come from the high-frequency estimate: they take
// their in-phase admittances from the power, so that the drivers keep the
// power samples of their solutions.
std::vector<int> poweredPorts(PortCurrent const& current, std::vector<int> const& port) {
  std::vector<int> powered;
  for (std::size_t j = 0; j < port.size(); ++j)
    if (port[j] >= 0 && current.inPhaseFromPower(j)) powered.push_back(port[j]);
  return powered;
}

// The in-phase part of the admittance between every two powered ports:
// Re Y_ij = W(x_i, x_j) / v^2 from the power samples of the port solutions,
// each for a port voltage v.
void inPhaseFromPower(PortCurrent const& current, std::vector<int> const& powered,
                      std::vector<PortCurrent::PowerSample> const& sample, double v, Mat& Y) {
  for (int i : powered)
    for (int j : powered)
      Y[i][j] = Complex(current.crossPower(sample[i], sample[j]) / (v * v), Y[i][j].imag());
}

// W(x, x): twice the power the excitation of x supplies.
double inPhaseOfExcited(PortCurrent const& current, Vec const& x) {
  PortCurrent::PowerSample s;
  current.powerSample(x, s);
  return current.crossPower(s, s);
}

// The first two non-grounded conductors, or a fatal error.
void transmissionLinePair(std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                          std::size_t& p1, std::size_t& p2) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < static_cast<std::size_t>(mesh.numCond_) && found.size() < 2; ++i)
    if (!condInfo[i]->isGrounded()) found.push_back(i);
  if (found.size() < 2) {
    errorMessage("extractZ : extractTransLineZ",
                 "A transmission line needs at least two conductors that are not grounded");
  }
  p1 = found[0];
  p2 = found[1];
}

}  // namespace

bool extractZ(CurrentCompMode mode, PreconditionerType preCondType, Formulation& formulation,
              Preconditioner& preconditioner, std::vector<CondInfo*> const& condInfo,
              mesh::Mesh const& mesh, SurfConst const& surfConst, SolverType solverType,
              SimulationType simuType) {
  if (simuType == MQS)
    return extract_MQS_Z(mode, preCondType, formulation, preconditioner, condInfo, mesh,
                         surfConst, solverType);
  return extract_EMQS_fullwave_Z(mode, preCondType, formulation, preconditioner, condInfo, mesh,
                                 surfConst, solverType);
}

bool extractTransLineZ(CurrentCompMode mode, PreconditionerType preCondType,
                       Formulation& formulation, Preconditioner& preconditioner,
                       std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                       SurfConst const& surfConst, SolverType solverType,
                       SimulationType simuType) {
  if (simuType == MQS)
    return extractTransLineZ_MQS(mode, preCondType, formulation, preconditioner, condInfo, mesh,
                                 surfConst, solverType);
  return extractTransLineZ_EMQS_fullwave(mode, preCondType, formulation, preconditioner,
                                         condInfo, mesh, surfConst, solverType);
}

bool extract_MQS_Z(CurrentCompMode mode, PreconditionerType preCondType, Formulation& formulation,
                   Preconditioner& preconditioner, std::vector<CondInfo*> const& condInfo,
                   mesh::Mesh const& mesh, SurfConst const& surfConst, SolverType solverType) {
  System system{formulation, preconditioner, preCondType, solverType};
  int n = 0;
  std::vector<int> port = portIndex(condInfo, mesh, n);
  int Nc = mesh.numCond_;
  Vec rhs = zeroUnknowns(formulation), x = zeroUnknowns(formulation);
  Mat Y(Nc, Nc, Complex(0.0, 0.0));
  PortCurrent current(mode, mesh, condInfo, formulation, formulation.frequency_, 1.0, surfConst);
  std::vector<int> const powered = poweredPorts(current, port);
  bool const power = !powered.empty();
  std::vector<PortCurrent::PowerSample> sample(static_cast<std::size_t>(power ? n : 0));
  for (int k = 0; k < Nc; ++k) {
    int kp = port[static_cast<std::size_t>(k)];
    if (kp < 0) continue;
    solve(system, static_cast<std::size_t>(k), 1.0, 0.0, rhs, x, true);
    forEachPortCurrent(current, x, k, port,
                       [&](int jp, Complex IL, Complex IR) { Y[jp][kp] = 0.5 * (IL - IR); });
    if (power) current.powerSample(x, sample[static_cast<std::size_t>(kp)]);
  }
  if (power) inPhaseFromPower(current, powered, sample, 1.0, Y);
  Mat Z = n < Nc ? leadingBlock(Y, n) : Y;
  TNT::invert(Z);
  outputZm(Z, formulation.frequency_);
  return checkImpedance(Z, formulation.frequency_, MQS, solverType) && system.converged;
}

bool extract_EMQS_fullwave_Z(CurrentCompMode mode, PreconditionerType preCondType,
                             Formulation& formulation, Preconditioner& preconditioner,
                             std::vector<CondInfo*> const& condInfo,
                             mesh::Mesh const& mesh, SurfConst const& surfConst,
                             SolverType solverType) {
  System system{formulation, preconditioner, preCondType, solverType};
  int n = 0;
  std::vector<int> port = portIndex(condInfo, mesh, n);
  int Nc = mesh.numCond_;
  Vec rhs = zeroUnknowns(formulation), x = zeroUnknowns(formulation);
  // Each port is excited in its common mode (both contacts at 1 V) and its
  // differential mode (+-0.5 V). The common mode carries only charging
  // currents, some omega C against the conductance G: from the contact
  // excitations (1, 0) and (0, 1) they would be differences of currents of
  // size G, lost in the solver's rounding at low frequency.
  ModalAdmittance y(n);
  // The voltage drop is read by the energy mode only.
  PortCurrent current(mode, mesh, condInfo, formulation, formulation.frequency_, 1.0, surfConst);
  std::vector<int> const powered = poweredPorts(current, port);
  bool const power = !powered.empty();
  std::size_t const numSample = power ? static_cast<std::size_t>(n) : 0;
  std::vector<PortCurrent::PowerSample> common(numSample), differential(numSample);
  for (int k = 0; k < Nc; ++k) {
    int kp = port[static_cast<std::size_t>(k)];
    if (kp < 0) continue;
    solve(system, static_cast<std::size_t>(k), 1.0, 1.0, rhs, x, true);
    forEachPortCurrent(current, x, k, port, [&](int jp, Complex IL, Complex IR) {
      y.netCommon[jp][kp] = IL + IR;
      y.throughCommon[jp][kp] = 0.5 * (IL - IR);
    });
    if (power) current.powerSample(x, common[static_cast<std::size_t>(kp)]);
    solve(system, static_cast<std::size_t>(k), 0.5, -0.5, rhs, x, true);
    forEachPortCurrent(current, x, k, port, [&](int jp, Complex IL, Complex IR) {
      y.throughDifferential[jp][kp] = 0.5 * (IL - IR);
    });
    if (power) current.powerSample(x, differential[static_cast<std::size_t>(kp)]);
  }
  std::vector<bool> floats;
  for (std::size_t k = 0; k < port.size(); ++k)
    if (port[k] >= 0) floats.push_back(mesh.hasNodeOffContacts(k));
  Mat commonMode;
  Mat Z = floatingPortAdmittance(y, floats, commonMode);
  if (power) {
    // The solution of a unit voltage on port i: its differential drive and
    // the common-mode voltages that float the conductors.
    std::vector<PortCurrent::PowerSample> sample(differential);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) sample[i].axpy(commonMode[k][i], common[k]);
    inPhaseFromPower(current, powered, sample, 1.0, Z);
  }
  TNT::invert(Z);
  outputZm(Z, formulation.frequency_);
  return checkImpedance(Z, formulation.frequency_, formulation.simuType_, solverType) &&
         system.converged;
}

bool extractOneColY(CurrentCompMode mode, PreconditionerType preCondType,
                    Formulation& formulation, Preconditioner& preconditioner,
                    std::vector<CondInfo*> const& condInfo,
                    mesh::Mesh const& mesh, int column, SurfConst const& surfConst,
                    SolverType solverType) {
  System system{formulation, preconditioner, preCondType, solverType};
  int n = 0;
  std::vector<int> port = portIndex(condInfo, mesh, n);
  int Nc = mesh.numCond_;
  Vec rhs = zeroUnknowns(formulation), x = zeroUnknowns(formulation);
  Mat Y(Nc, Nc, Complex(0.0, 0.0));
  double const v = 2.0;  // the excited port sees 2 V
  PortCurrent current(mode, mesh, condInfo, formulation, formulation.frequency_, v, surfConst);
  solve(system, static_cast<std::size_t>(column), 1.0, -1.0, rhs, x, false);
  forEachPortCurrent(current, x, column, port,
                     [&](int jp, Complex IL, Complex IR) { Y[jp][0] = 0.25 * (IL - IR); });
  int const cp = port[static_cast<std::size_t>(column)];
  if (current.inPhaseFromPower(static_cast<unsigned long>(column)))
    Y[cp][0] = Complex(inPhaseOfExcited(current, x) / (v * v), Y[cp][0].imag());
  Mat out = n < Nc ? leadingBlock(Y, n) : Y;
  outputZm(out, formulation.frequency_);
  return checkAdmittanceColumn(out, cp, formulation.frequency_, solverType) && system.converged;
}

bool extractTransLineZ_MQS(CurrentCompMode mode, PreconditionerType preCondType,
                           Formulation& formulation, Preconditioner& preconditioner,
                           std::vector<CondInfo*> const& condInfo,
                           mesh::Mesh const& mesh, SurfConst const& surfConst,
                           SolverType solverType) {
  System system{formulation, preconditioner, preCondType, solverType};
  std::size_t p1 = 0, p2 = 0;
  transmissionLinePair(condInfo, mesh, p1, p2);
  // The first conductor at 1 V on its left contact and -1 V on its right one.
  double const vl = 1.0, vr = -1.0;
  Vec rhs = zeroUnknowns(formulation), x = zeroUnknowns(formulation);
  solve(system, p1, vl, vr, rhs, x, true);
  double d = std::fabs(vl - vr);
  PortCurrent current(mode, mesh, condInfo, formulation, formulation.frequency_, d, surfConst);
  Complex IL(0.0, 0.0), IR(0.0, 0.0);
  current(x, p1, p1, IL, IR);
  Complex a = 0.5 * (IL - IR);
  if (current.inPhaseFromPower(p1)) a = Complex(inPhaseOfExcited(current, x) / d, a.imag());
  IL = IR = Complex(0.0, 0.0);
  current(x, p1, p2, IL, IR);
  Complex b = 0.5 * (IL - IR);
  Mat Y(2, 2, Complex(0.0, 0.0));
  Y[0][0] = Y[1][1] = a / d;
  Y[0][1] = Y[1][0] = b / d;
  TNT::invert(Y);
  Complex Z = 2.0 * (Y[0][0] - Y[0][1]);
  outputTransLineZ(formulation.frequency_, Z);
  return checkImpedance(Mat(1, 1, Z), formulation.frequency_, MQS, solverType) &&
         system.converged;
}

bool extractTransLineZ_EMQS_fullwave(CurrentCompMode mode, PreconditionerType preCondType,
                                     Formulation& formulation, Preconditioner& preconditioner,
                                     std::vector<CondInfo*> const& condInfo,
                                     mesh::Mesh const& mesh, SurfConst const& surfConst,
                                     SolverType solverType) {
  System system{formulation, preconditioner, preCondType, solverType};
  std::size_t p1 = 0, p2 = 0;
  transmissionLinePair(condInfo, mesh, p1, p2);
  Vec rhs = zeroUnknowns(formulation), x = zeroUnknowns(formulation);
  solve(system, p1, 1.0, 0.0, rhs, x, true);
  PortCurrent current(mode, mesh, condInfo, formulation, formulation.frequency_, 1.0, surfConst);
  // Left-contact currents of the two conductors. The line takes the two
  // conductors as alike and each as symmetric end to end, so that these
  // currents give the whole 4 x 4 contact admittance; the impedance at the
  // open end with the other end shorted is then 2 / (a - c) exactly, the
  // odd mode, without inverting the near-singular common modes. With only
  // the left contact driven, 1 V, the power supplied is Re(a) / 2.
  Complex a(0.0, 0.0), b(0.0, 0.0), c(0.0, 0.0), d(0.0, 0.0);
  current(x, p1, p1, a, b);
  if (current.inPhaseFromPower(p1)) a = Complex(inPhaseOfExcited(current, x), a.imag());
  current(x, p1, p2, c, d);
  Complex Z = 2.0 / (a - c);
  outputTransLineZ(formulation.frequency_, Z);
  return checkImpedance(Mat(1, 1, Z), formulation.frequency_, formulation.simuType_,
                        solverType) &&
         system.converged;
}

GmresResult iterativeSolver(PreconditionerType, Formulation& A, Preconditioner& M, Vec const& b,
                            Vec& x, double looser) {
  for (std::size_t i = 0; i < A.totalNumUnknown(); ++i) x[i] = Complex(0.0, 0.0);
  double const tol =
      looser * (M.preCondType() == LEFT_PRE_CONDITIONER ? kGmresTolLeft : kGmresTol);
  int const restart = A.getRestart();
  try {
    return gmres(A, x, b, M, 10 * restart, restart, tol);
  } catch (std::domain_error const& e) {
    std::cout << e.what() << std::endl;
    errorMessage("extracZ::iterativeSolver()", "Bug in gmres");
  }
}

}  // namespace surf
