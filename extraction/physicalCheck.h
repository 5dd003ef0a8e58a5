// The physical check of a result: the properties that every impedance of a
// passive, reciprocal structure has.
#ifndef OMBRIX_EXTRACTION_PHYSICALCHECK_H
#define OMBRIX_EXTRACTION_PHYSICALCHECK_H

#include <complex>

#include "driver/surfTypes.h"
#include "extraction/extractZ.h"
#include "inc/cmat.h"

namespace surf {

// A passive, reciprocal structure has a symmetric Z = R + jX whose R is
// positive semi-definite; in MQS, where the fields store magnetic energy
// only, so is X. The check judges each part P (R or X) on its own scale:
// port i's part has the scale
//   s_i = max(|P[i][i]|, e |Z[i][i]| / t),
// t the tolerance below and e the error level of the solver, the fraction
// of |Z[i][i]| that it does not resolve (the reactance at the lowest
// frequencies, the reactance of a port whose resistance is many orders
// larger). Then
//   reciprocity: |P[i][j] - P[j][i]| <= t max(sqrt(s_i s_j), |P[i][j]|, |P[j][i]|),
//   passivity:   the symmetric part of P with rows and columns divided by
//                sqrt(s_i) has no eigenvalue below -t,
// so that a single port fails once its part is below -e |Z[i][i]|. On the
// shipped examples the parts of a mutual entry agree within 1e-3 of their
// scale; coarse meshes of unequal conductors reach a few 1e-3, and more
// where their terminal currents mix two estimates; faults break them by
// tens of per cent.
inline constexpr double kPhysicalCheckTol = 1e-2;

// Error levels, relative to |Z[i][i]|: the sparse LU's rounding leaves the
// tiny parts (the reactance at 10 Hz, mutual resistances near 0) within
// 5e-10; GMRES, on either operator, stops at kGmresTol and leaves their
// asymmetries within ten times that, and the level allows five times more
// (the precorrected-FFT operators' error, 1e-4 to 1e-3 of a product, is
// nearly symmetric).
inline constexpr double kDirectErrorLevel = 1e-9;
inline constexpr double kIterativeErrorLevel = 50 * kGmresTol;

// Checks the impedance matrix Z at frequency f (Hz) from the solver
// solverType: every entry finite, reciprocity and passivity as above.
// Prints a warning naming f, the worst entries and the property for each
// check that fails; returns whether all hold.
bool checkImpedance(TNT::Matrix<std::complex<double>> const& Z, double f,
                    SimulationType simuType, SolverType solverType);

// The same for an admittance column (column 0 of Y) of the port in row
// port: every entry finite and the driving-point entry with a real part not
// below -e |Y[port][0]|.
bool checkAdmittanceColumn(TNT::Matrix<std::complex<double>> const& Y, int port, double f,
                           SolverType solverType);

}  // namespace surf

#endif
