// Impedance extraction: the drivers that excite the ports, and the result writers.
#ifndef OMBRIX_EXTRACTION_EXTRACTZ_H
#define OMBRIX_EXTRACTION_EXTRACTZ_H

#include <complex>
#include <vector>

#include "driver/condInfo.h"
#include "driver/surfTypes.h"
#include "inc/cmat.h"
#include "mesh/mesh.h"

namespace surf {

class Formulation;
class Preconditioner;

// Why a run with an iterative solver stops.
inline constexpr char kNoIterativeSolver[] =
    "The iterative solvers (-d 1 and -d 2) are not available yet. "
    "Please use the direct solver: -d 0";

// The whole impedance matrix of the non-grounded conductors.
void extractZ(CurrentCompMode mode, PreconditionerType preCondType, Formulation& formulation,
              Preconditioner& preconditioner, std::vector<CondInfo*> const& condInfo,
              mesh::Mesh const& mesh, SurfConst const& surfConst, SolverType solverType,
              SimulationType simuType);
void extract_MQS_Z(CurrentCompMode mode, PreconditionerType preCondType, Formulation& formulation,
                   Preconditioner& preconditioner, std::vector<CondInfo*> const& condInfo,
                   mesh::Mesh const& mesh, SurfConst const& surfConst, SolverType solverType);
void extract_EMQS_fullwave_Z(CurrentCompMode mode, PreconditionerType preCondType,
                             Formulation& formulation, Preconditioner& preconditioner,
                             std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                             SurfConst const& surfConst, SolverType solverType);

// The impedance of the line formed by the first two non-grounded conductors,
// shorted at one end.
void extractTransLineZ(CurrentCompMode mode, PreconditionerType preCondType,
                       Formulation& formulation, Preconditioner& preconditioner,
                       std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                       SurfConst const& surfConst, SolverType solverType,
                       SimulationType simuType);
void extractTransLineZ_MQS(CurrentCompMode mode, PreconditionerType preCondType,
                           Formulation& formulation, Preconditioner& preconditioner,
                           std::vector<CondInfo*> const& condInfo, mesh::Mesh const& mesh,
                           SurfConst const& surfConst, SolverType solverType);
void extractTransLineZ_EMQS_fullwave(CurrentCompMode mode, PreconditionerType preCondType,
                                     Formulation& formulation, Preconditioner& preconditioner,
                                     std::vector<CondInfo*> const& condInfo,
                                     mesh::Mesh const& mesh, SurfConst const& surfConst,
                                     SolverType solverType);

// One admittance column: conductor column excited with 1 V and -1 V at its
// contacts; written as column 0 of an n x n matrix, without inversion.
void extractOneColY(CurrentCompMode mode, PreconditionerType preCondType,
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
