#include "inc/utils.h"

#include <iostream>

#include "inc/fatalExit.h"

namespace rezu {

void errorMessage(const char* where, const char* what) {
  std::cout << std::endl
            << "\t Error in " << where << std::endl
            << "\t " << what << std::endl
            << "\t Exit ... " << std::endl;
  fatalExit(1);
}

void warningMessage(const char* where, const char* what) {
  std::cout << std::endl
            << "\t Warning in " << where << std::endl
            << "\t " << what << std::endl
            << std::endl;
}

void progressReport(std::string const&) {}

void timeReport(std::string const&, double) {}

}  // namespace rezu
