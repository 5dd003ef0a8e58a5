#include "extraction/extractZ.h"

#include <fstream>
#include <iostream>
#include <string>

#include "driver/service.h"

namespace surf {

namespace {

constexpr double kTwoPi = 6.28318530717958;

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

}  // namespace surf
