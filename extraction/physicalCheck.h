// The physical check of a result: the properties that every impedance of a
// passive, reciprocal structure has.
#ifndef OMBRIX_EXTRACTION_PHYSICALCHECK_H
#define OMBRIX_EXTRACTION_PHYSICALCHECK_H

#include <complex>

#include "driver/surfTypes.h"
#include "inc/cmat.h"

namespace surf {

// The physical check of every result. A passive, reciprocal structure has a
// symmetric Z whose real part is positive semi-definite; in MQS, where the
// fields store magnetic energy only, its imaginary part is too. A sound run
// meets both within the errors of the discretisation and of the solver,
// about 1e-3 of Z's entries at most (the default solver's accelerated
// operators); the tolerance keeps a factor of 10 above that, and faults
// break the properties by tens of per cent or more. Reciprocity compares
// |Z[i][j] - Z[j][i]| with sqrt(|Z[i][i]| |Z[j][j]|). Passivity takes the
// most negative eigenvalue of the part scaled to 1 on its diagonal, each
// diagonal entry at least the error level times |Z[i][i]|: a single port
// with R < 0 fails, while a part that is tiny against |Z| (the reactance at
// the lowest frequencies) cannot fail on the solver's errors alone.
inline constexpr double kPhysicalCheckTol = 1e-2;
inline constexpr double kPhysicalErrorLevel = 1e-3;

// Checks the impedance matrix Z at frequency f (Hz): every entry finite,
// reciprocity and passivity as above. Prints a warning naming f, the worst
// entries and the property for each check that fails; returns whether all
// hold.
bool checkImpedance(TNT::Matrix<std::complex<double>> const& Z, double f,
                    SimulationType simuType);

// The same for an admittance column (column 0 of Y) of the port in row
// port: every entry finite and the driving-point entry with a real part
// that is not negative.
bool checkAdmittanceColumn(TNT::Matrix<std::complex<double>> const& Y, int port, double f);

}  // namespace surf

#endif
