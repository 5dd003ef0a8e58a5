#include "driver/service.h"

#include "inc/fatalExit.h"

namespace surf {

void errorMessage(std::string const& where, std::string const& what) {
  std::cout << std::endl
            << "\t Error in " << where << std::endl
            << "\t " << what << std::endl
            << "\t Exit ... " << std::endl;
  rezu::fatalExit(1);
}

void warningMessage(std::string const& where, std::string const& what) {
  std::cout << std::endl
            << "\t Warning in " << where << std::endl
            << "\t " << what << std::endl;
}

void progressReport(std::string const& text) {
  std::cout << std::endl << text << std::endl;
}

void timeReport(std::string const& label, double seconds) {
  std::cout << std::endl
            << "\t" << label << (seconds > 0.0 ? seconds : 0.0) << " (seconds)" << std::endl;
}

}  // namespace surf
