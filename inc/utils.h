// Report functions of the engine (namespace rezu).
#ifndef OMBRIX_INC_UTILS_H
#define OMBRIX_INC_UTILS_H

#include <string>

namespace rezu {

// Newline, tab, kind ("Error", "Warning"), " in ", where, newline, tab, what,
// newline: the head of every error and warning report, on standard output.
void writeReport(const char* kind, const char* where, const char* what);

// Prints the error report on standard output and exits with code 1.
[[noreturn]] void errorMessage(const char* where, const char* what);

// Prints the warning report (ends with an empty line) and returns.
void warningMessage(const char* where, const char* what);

// The engine's progress and time reports print nothing.
void progressReport(std::string const& text);
void timeReport(std::string const& label, double seconds);

}  // namespace rezu

#endif
