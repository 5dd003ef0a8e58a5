/*
 * Prints the run's console reports and parses numbers strictly: text counts only if the conversion
 * consumes it to its end, and otherwise the caller's value stays as it was.
 */
#include "driver/service.h"

#include <cmath>
#include <cstdlib>

#include "inc/utils.h"

namespace surf {

// The same report as the engine's; only the engine's warning adds a line.
void errorMessage(std::string const& where, std::string const& what) {
  rezu::errorMessage(where.c_str(), what.c_str());
}

void warningMessage(std::string const& where, std::string const& what) {
  rezu::writeReport("Warning", where.c_str(), what.c_str());
}

bool parseWholeInteger(const char* text, long long& value) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // The first test catches text without digits, the second a remainder such as the x in 12x.
  if (end == text || *end != '\0') return false;
  value = v;  // strtoll clamps on overflow
  return true;
}

bool parseWholeFiniteDouble(const char* text, double& value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // strtod also takes inf and nan and overflows 1e999 to infinity, hence the finiteness test.
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

void progressReport(std::string const& text) {
  std::cout << std::endl << text << std::endl;
}

void timeReport(std::string const& label, double seconds) {
  std::cout << std::endl
            << "\t" << label << (seconds > 0.0 ? seconds : 0.0) << " (seconds)" << std::endl;
}

}  // namespace surf
