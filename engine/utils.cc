/*
 * Prints errors and warnings to standard output in one shared layout; an error then calls
 * fatalExit, a warning returns, and progress and time reports print nothing.
 */
#include "inc/utils.h"

#include <iostream>

#include "inc/fatalExit.h"

namespace rezu {

void writeReport(const char* kind, const char* where, const char* what) {
  std::cout << std::endl
            << "\t " << kind << " in " << where << std::endl
            << "\t " << what << std::endl;
}

void errorMessage(const char* where, const char* what) {
  writeReport("Error", where, what);
  std::cout << "\t Exit ... " << std::endl;
  // Must not return: transmissionLinePair, for one, reads found[1] right after reporting too few
  // conductors.
  fatalExit(1);
}

void warningMessage(const char* where, const char* what) {
  writeReport("Warning", where, what);
  std::cout << std::endl;
}

void progressReport(std::string const&) {}

void timeReport(std::string const&, double) {}

}  // namespace rezu
