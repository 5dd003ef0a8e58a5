// Impedance extraction: the result writers.
#ifndef OMBRIX_EXTRACTION_EXTRACTZ_H
#define OMBRIX_EXTRACTION_EXTRACTZ_H

#include <complex>

#include "inc/cmat.h"

namespace surf {

// Prints every entry of Z at frequency f (Hz) and appends it to "Zm.dat",
// its real part to "R.dat" and its inductance to "L.dat". A result file
// that cannot be opened or written is a fatal error.
void outputZm(TNT::Matrix<std::complex<double>> const& Z, double f);

// Prints the transmission-line impedance Z at frequency f and appends it to
// "z.dat" and its modulus to "zplot.dat".
void outputTransLineZ(double f, std::complex<double> Z);

}  // namespace surf

#endif
