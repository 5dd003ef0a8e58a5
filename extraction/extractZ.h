// Impedance extraction: the drivers that excite the ports, and the result writers.
#ifndef OMBRIX_EXTRACTION_EXTRACTZ_H
#define OMBRIX_EXTRACTION_EXTRACTZ_H

#include <complex>
#include <vector>

#include "driver/condInfo.h"
#include "driver/surfTypes.h"
#include "extraction/gmres.h"
#include "inc/cmat.h"
#include "inc/vec.h"
#include "mesh/mesh.h"

namespace surf {

class Formulation;
class Preconditioner;

// GMRES tolerances on the residual relative to the initial one. The
// left-preconditioned residual M^-1 (b - A x) is close to the error of x.
// The plain residual b - A x (right preconditioning, none) hardly sees the
// node balances, whose rows carry the length unit as a factor: at 1e-3 the
// impedances can be off by tens of per cent; at 1e-8 R and L agree with the
// direct solver to 0.2 % down to omega L / R of about 1e-4.
inline constexpr double kGmresTolLeft = 1e-6;
inline constexpr double kGmresTol = 1e-8;

// Where the imaginary part of a solution is below this fraction of it (the
// reactive part at low frequency, some omega L / R, and the charging
// currents of EMQS), one solve leaves that part to the solver's error,
// which is relative to the whole solution: the solve is refined until the
// imaginary part is within about kRefineTol of its own size, in at most
// kMaxRefineSteps steps.
inline constexpr double kRefineBelow = 1e-5;
inline constexpr double kRefineTol = 1e-6;
inline constexpr int kMaxRefineSteps = 4;
// The corrections' GMRES tolerance is raised at most this many times.
inline constexpr double kMaxRefineLooser = 1e5;

// Solves A x = b by restarted GMRES from x = 0 with the preconditioner M,
// the tolerance of M's type times looser (a correction needs less) and the
// formulation's restart length (at most ten restart lengths of steps). x is
// the last iterate, converged or not. preCondType is M's own type.
GmresResult iterativeSolver(PreconditionerType preCondType, Formulation& A, Preconditioner& M,
                            TNT::Vector<std::complex<double>> const& b,
                            TNT::Vector<std::complex<double>>& x, double looser = 1.0);

// The drivers write their result and return whether it passed the physical
// check and every solve converged. A solve that does not converge is warned
// about; its result is written all the same.

// The whole impedance matrix of the non-grounded conductors.
bool extractZ(CurrentCompMode mode, PreconditionerType preCondType, Formulation& formulation,
              Preconditioner& preconditioner, std::vector<CondInfo*> const& condInfo,
              mesh::Mesh const& mesh, SurfConst const& surfConst, SolverType solverType,
              SimulationType simuType);
bool extract_MQS_Z(CurrentCompMode mode, PreconditionerType preCondType, Formulation& formulation,
                   Preconditioner& preconditioner, std::vector<CondInfo*> const& condInfo,
                   mesh::Mesh const& mesh, SurfConst const& surfConst, SolverType solverType);
bool extract_EMQS_fullwave_Z(CurrentCompMode mode, PreconditionerType preCondType,
                             Formulation& formulation, Preconditioner& preconditioner,
                             std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                             SurfConst const& surfConst, SolverType solverType);

// The impedance of the line formed by the first two non-grounded conductors,
// shorted at one end.
bool extractTransLineZ(CurrentCompMode mode, PreconditionerType preCondType,
                       Formulation& formulation, Preconditioner& preconditioner,
                       std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                       SurfConst const& surfConst, SolverType solverType,
                       SimulationType simuType);
bool extractTransLineZ_MQS(CurrentCompMode mode, PreconditionerType preCondType,
                           Formulation& formulation, Preconditioner& preconditioner,
                           std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                           SurfConst const& surfConst, SolverType solverType);
bool extractTransLineZ_EMQS_fullwave(CurrentCompMode mode, PreconditionerType preCondType,
                                     Formulation& formulation, Preconditioner& preconditioner,
                                     std::vector<CondInfo*> const& condInfo,
                                     mesh::Mesh const& mesh, SurfConst const& surfConst,
                                     SolverType solverType);

// One admittance column: conductor column excited with 1 V and -1 V at its
// contacts; written as column 0 of an n x n matrix, without inversion.
bool extractOneColY(CurrentCompMode mode, PreconditionerType preCondType,
                    Formulation& formulation, Preconditioner& preconditioner,
                    std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh, int column,
                    SurfConst const& surfConst, SolverType solverType);

// Prints every entry of Z at frequency f (Hz) and appends it to "Zm.dat",
// its real part to "R.dat" and its inductance to "L.dat". A result file
// that cannot be opened or written is a fatal error.
void outputZm(TNT::Matrix<std::complex<double>> const& Z, double f);

// Prints the transmission-line impedance Z at frequency f and appends it to
// "z.dat" and its modulus to "zplot.dat".
void outputTransLineZ(double f, std::complex<double> Z);

}  // namespace surf

#endif
