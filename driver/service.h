// Console reports of the driver, the mesher and the formulation (namespace surf).
#ifndef OMBRIX_DRIVER_SERVICE_H
#define OMBRIX_DRIVER_SERVICE_H

#include <iostream>
#include <string>

namespace surf {

// Exit code of a run that wrote all its results but not all can be trusted:
// a solve did not converge or a result failed the physical check (1 is a
// fatal error, 2 an unused option letter).
inline constexpr int kExitCheckFailed = 3;

// Prints the error report on standard output and exits with code 1.
[[noreturn]] void errorMessage(std::string const& where, std::string const& what);

// Prints the warning report and returns.
void warningMessage(std::string const& where, std::string const& what);

// Newline, the text, newline.
void progressReport(std::string const& text);

// Newline, tab, label, the seconds (negative prints as 0), " (seconds)", newline.
void timeReport(std::string const& label, double seconds);

// True when the whole text is a decimal integer (leading blanks allowed);
// value is clamped to the range of long long.
bool parseWholeInteger(const char* text, long long& value);

// True when the whole text is a finite floating-point number (leading
// blanks allowed).
bool parseWholeFiniteDouble(const char* text, double& value);

// Tab, text, two blanks, the number, newline.
template <class T>
void messageWithOneNumber(std::string const& text, T const& number) {
  std::cout << "\t" << text << "  " << number << std::endl;
}

}  // namespace surf

#endif
