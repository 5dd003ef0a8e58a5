/*
 * Turns the command line into settings, validates them and runs the program. Parsing comes first
 * and needs no structure; the conductors are then read, and only with them can the column index
 * and the transmission line switch be checked. Both steps write one shared settings object, which
 * other code sees read-only through settings(). After that a Surf object does the meshing and
 * extraction, and its verdict becomes the exit code. Option errors and help end the process
 * directly, and running out of memory is caught at the outermost level.
 */
#include "driver/surfMain.h"

#include "driver/surf.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "driver/condInfo.h"
#include "driver/service.h"

namespace surf {

const std::string SURF_VERSION = "ombrix v1.0";
const std::string SURF_DATE = "07/01/03";

namespace {

const char* const kWrongOptions = "Wrong command line options";

// -s is kept as read until the option check has accepted it, so that an
// out-of-range value is never held in the enumeration.
int simuTypeValue = MQS;

// Created on first use and shared by every caller, so a change made during parsing shows at once
// through settings().
Settings& mutableSettings() {
  static Settings s;
  return s;
}

[[noreturn]] void wrongOptions(std::string const& what) {
  std::cout << std::endl;
  warningMessage("surf:", what + "\n\t please check.");
  printUsage();
  std::exit(1);
}

// The option arrives as an int from getopt; without the cast its code would not be added as a
// letter.
[[noreturn]] void illegalValue(int option, const char* text, const char* rule) {
  wrongOptions(std::string("Illegal value \"") + text + "\" of option -" +
               static_cast<char>(option) + ": it should be " + rule);
}

// The whole value must be an integer; beyond the range of int it is clamped
// to it (the range checks then report it).
int intValue(int option, const char* text) {
  long long v = 0;
  if (!parseWholeInteger(text, v)) illegalValue(option, text, "an integer");
  // Clamping keeps a huge value huge: 4294967297 becomes INT_MAX, where a plain narrowing would
  // usually give 1, a value that looks valid.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// An integer from 0 to last.
int choiceValue(int option, const char* text, int last, const char* rule) {
  long long v = 0;
  // The range is tested on the wide value, before narrowing, so an oversized number cannot turn
  // into a valid choice.
  if (!parseWholeInteger(text, v) || v < 0 || v > last) illegalValue(option, text, rule);
  return static_cast<int>(v);
}

double frequencyValue(int option, const char* text) {
  double v = 0.0;
  // Only inf, nan and malformed text are refused here; the sign and the order of the two range
  // ends are not looked at.
  if (!parseWholeFiniteDouble(text, v)) illegalValue(option, text, "a finite number (Hz)");
  return v;
}

}  // namespace

Settings const& settings() { return mutableSettings(); }

void printVersion() {
  std::cout << std::endl
            << "\t " << SURF_VERSION << "  " << SURF_DATE << std::endl
            << "\t OMBRIX impedance extraction program" << std::endl;
}

void printUsage() {
  Settings const& s = settings();
  const char* const fixedLines[] = {
      "\t Usage:  ombrix <options>",
      "\t Where the options are:",
      "\t -i <input structure file name>",
      "\t -r <input mesh file name>",
      "\t -o <output mesh file name>",
      "\t    A patran-like format mesh file will be generated.",
      "\t    If combined with -r, it generates a pelzor input file. ",
      "\t    This option could be used to visualize mesh",
      "\t -s <simulation type>",
      "\t    0: MQS, 1: EMQS, 2: Full_Wave",
  };
  for (const char* line : fixedLines) std::cout << std::endl << line;
  std::cout << std::endl << "\t    default is " << nameOrNumber(simuTypeName, simuTypeValue)
            << std::endl << "\t -b <begin of the frequncy range>"
            << std::endl << "\t    default is " << s.freqSam.fmin << "Hz"
            << std::endl << "\t -e <end of the frequncy range>"
            << std::endl << "\t    default is " << s.freqSam.fmax << "Hz"
            << std::endl << "\t -n <number of frequency sampling points>"
            << std::endl << "\t    default is " << s.freqSam.num
            << std::endl << "\t -m <frequency sampling method>"
            << std::endl << "\t    0:LOGARITHMIC, 1:LINEAR"
            << std::endl << "\t    default is "
            << nameOrNumber(freqSamMethodName, static_cast<int>(s.freqSam.method))
            << std::endl << "\t -d <solver type>"
            << std::endl << "\t    0: superLU, 1: gmres, 2: gmres+rezu"
            << std::endl << "\t    default is " << nameOrNumber(solverName, s.solverType)
            << std::endl << "\t -l <column index of the admittance matrix>"
            << std::endl << "\t    default is extracting the whole matrix."
            << std::endl << "\t -t <transmission line switch>"
            << std::endl << "\t    1: treat the structure as a T-line and short one end"
            << std::endl << "\t    0: treat it as a regular 3D structure"
            << std::endl << "\t    default is " << (s.isTransmissionLine ? 1 : 0)
            << std::endl << "\t -w <check panel size>"
            << std::endl << "\t    0: do not check, 1: check"
            << std::endl << "\t    default is " << (s.checkPanelSize ? 1 : 0)
            << std::endl << "\t -h Print this message and Exit"
            << std::endl << "\t -v Print Version Number and Exit"
            << std::endl << std::endl;
}

void cmdLineParsor(int argc, char** argv) {
  if (argc <= 1) {
    printUsage();
    std::exit(0);
  }
  Settings& s = mutableSettings();
  // The four sampling values are gathered in locals, as the sample is built from all of them after
  // the loop. The options may thus come in any order, and one that is not given keeps its default.
  double fmin = s.freqSam.fmin;
  double fmax = s.freqSam.fmax;
  int num = s.freqSam.num;
  int method = s.freqSam.method;

  // Silences getopt's own messages, so that errors are reported through wrongOptions.
  opterr = 0;
  // Starts the scan at the first argument, whatever an earlier use of getopt left behind.
  optind = 1;
  int end = optind;  // just past the last option read
  int c;
  // "+": stop at the first argument that is not an option, which is refused.
  while ((c = getopt(argc, argv, "+b:c:d:e:f:g:hi:l:m:n:o:p:q:r:s:t:u:vw:")) != -1) {
    switch (c) {
      case 'b': fmin = frequencyValue(c, optarg); break;
      case 'e': fmax = frequencyValue(c, optarg); break;
      case 'n': num = intValue(c, optarg); break;
      case 'm': method = intValue(c, optarg); break;
      case 's': simuTypeValue = intValue(c, optarg); break;
      case 'd': {
        int d = choiceValue(c, optarg, 2, "0 (superLU), 1 (gmres) or 2 (gmres+rezu)");
        // choiceValue has limited d to 0 to 2, so the last arm is reached with 0 alone.
        s.solverType = d == 1 ? ITERATIVE : (d == 2 ? ITERATIVE_WITH_rEZU : DIRECT);
        break;
      }
      case 'l': s.oneColIndex = intValue(c, optarg); break;
      case 't': s.isTransmissionLine = choiceValue(c, optarg, 1, "0 or 1") == 1; break;
      case 'w': s.checkPanelSize = choiceValue(c, optarg, 1, "0 or 1") == 1; break;
      // File names are kept as pointers into argv, not copied, so argv must last as long as the
      // settings are used.
      case 'i': s.inputStructFile = optarg; break;
      case 'r': s.inputMeshFile = optarg; break;
      case 'o': s.outputMeshFile = optarg; break;
      case 'h':
        printUsage();
        std::exit(0);
      case 'v':
        printVersion();
        std::exit(0);
      // These letters are in the option string but set nothing. They exit with 2, whereas an
      // unknown letter exits with 1.
      case 'c': case 'f': case 'g': case 'p': case 'q': case 'u':
        printUsage();
        std::exit(2);
      // getopt returns a question mark for an unknown letter and for a missing value; both end
      // here.
      default:
        wrongOptions(kWrongOptions);
    }
    end = optind;
  }
  if (optind < argc)
    wrongOptions(std::string("Unexpected argument \"") + argv[optind] + "\"");
  // getopt steps over "--" without returning an option. For "-d 1 --" end is 3 after the value,
  // then optind moves to 4, which equals argc: the test above passes and this one catches it.
  if (optind > end) wrongOptions("Unexpected argument \"--\"");

  // The sampler rejects an unknown method; hand it one it knows the name of.
  if (method != LOGRITHMIC && method != LINEAR)
    errorMessage("frequencySample : frequencySample", "Illegal frequency sampling method");
  try {
    // The cast is valid because the method was checked just above. A very large number of points
    // can exhaust memory here, and the handler then names that number.
    s.freqSam = FrequencySample(fmin, fmax, num, static_cast<SampleMethod>(method));
  } catch (std::bad_alloc const&) {
    errorMessage("surfMain : cmdLineParsor",
                 "Not enough memory for " + std::to_string(num) + " frequency sampling points");
  }
}

// Must run after the conductors are read and before the settings are used: it is what copies the
// simulation type into them.
void checkCmdLineParameter(std::vector<CondInfo*> const& list) {
  Settings& s = mutableSettings();
  if (simuTypeValue < MQS || simuTypeValue > FULL_WAVE)
    errorMessage("surfMain : checkCmdLineParameter",
                 "Illegal simulation type, Please check command line options!! ");
  s.simuType = static_cast<SimulationType>(simuTypeValue);

  if (s.oneColIndex >= 0) {
    // Indices count from 0, so three conductors allow 0 to 2. This test has to precede the lookup
    // below.
    if (static_cast<size_t>(s.oneColIndex) >= list.size())
      errorMessage("surfMain : main()", "column index of admmitance matrix is too large");
    if (list[static_cast<size_t>(s.oneColIndex)]->condType == GROUNDED_COND)
      errorMessage("surfMain : main()", "column index is that of a grounded conductor");
  }

  // -l takes precedence over -t.
  if (s.isTransmissionLine && s.oneColIndex < 0) {
    // Grounded conductors do not count: a structure of two conductors with one grounded has a
    // single port and is refused.
    auto ports = std::count_if(list.begin(), list.end(),
                               [](CondInfo const* c) { return !c->isGrounded(); });
    if (ports < 2)
      errorMessage("surfMain : checkCmdLineParameter",
                   "-t 1: a transmission line needs at least two conductors that are not "
                   "grounded; the structure has " + std::to_string(ports));
  }

  // A direct solve has no use for a preconditioner, so both settings are overwritten whatever they
  // held.
  if (s.solverType == DIRECT) {
    s.preCondType = NONE;
    s.useGlobalCoord = true;
  } else if (static_cast<int>(s.preCondType) > RIGHT_PRE_CONDITIONER) {
    errorMessage("surfMain : checkCmdLineParameter",
                 "Illegal pre-conditioner type, Please check command line options!!");
  }
}

namespace {

int run(int argc, char** argv) {
  printVersion();
  cmdLineParsor(argc, argv);

  std::vector<CondInfo*> condList;
  // Fills the list with conductors that this function owns and deletes at its end.
  readCondInfo(settings().inputStructFile, condList);
  checkCmdLineParameter(condList);

  bool passed = true;
  {
    Settings const& s = settings();
    // Surf keeps the same conductor pointers without owning them. The inner block destroys it
    // before the conductors are deleted. When a mesh file is to be written, the process ends
    // inside this constructor and extract() is not reached.
    Surf run(s.inputStructFile, s.outputMeshFile, s.inputMeshFile, s.simuType,
             s.preCondType, s.useGlobalCoord, OLD, AUTO, s.solverType,
             true /* non-uniform mesh */, s.checkPanelSize, s.isTransmissionLine,
             true /* quadrilaterals only */, s.freqSam, s.oneColIndex, condList);
    passed = run.extract();
  }

  for (CondInfo* cond : condList) delete cond;
  // A failed physical check gets its own exit code, so a caller can tell it from a fatal error
  // although the results were written.
  return passed ? 0 : kExitCheckFailed;
}

}  // namespace

int surfMain(int argc, char** argv) {
  // Whatever ran out of memory has been released by the time the message
  // is written.
  try {
    return run(argc, argv);
  } catch (std::bad_alloc const&) {
    // errorMessage does not return, so this path needs no return value.
    errorMessage("surfMain : main()",
                 "Run out of memory! Please use fewer divisions, or allow the process more "
                 "memory.");
  }
}

}  // namespace surf
