#include "driver/surfMain.h"

#include "driver/surf.h"

#include <unistd.h>

#include <cerrno>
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

// -s is kept as read until the option check has accepted it, so that an
// out-of-range value is never held in the enumeration.
int simuTypeValue = MQS;

Settings& mutableSettings() {
  static Settings s;
  return s;
}

// atoi, with values beyond the range of int clamped to it.
int toInt(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

[[noreturn]] void wrongOptions() {
  std::cout << std::endl;
  warningMessage("surf:", "Wrong command line options\n\t please check.");
  printUsage();
  std::exit(1);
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
            << std::endl << "\t    1: gmres, 2: gmres+rezu, otherwise: superLU"
            << std::endl << "\t    default is " << nameOrNumber(solverName, s.solverType)
            << std::endl << "\t -l <column index of the admittance matrix>"
            << std::endl << "\t    default is extracting the whole matrix."
            << std::endl << "\t -t <transmission line switch>"
            << std::endl << "\t    1: treat the structure as a T-line and short one end"
            << std::endl << "\t    otherwise: treat it as a regular 3D structure"
            << std::endl << "\t    default is " << (s.isTransmissionLine ? 1 : 0)
            << std::endl << "\t -w <check panel size>"
            << std::endl << "\t    0: do not check, otherwise: check"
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
  double fmin = s.freqSam.fmin;
  double fmax = s.freqSam.fmax;
  int num = s.freqSam.num;
  int method = s.freqSam.method;

  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "b:c:d:e:f:g:hi:l:m:n:o:p:q:r:s:t:u:vw:")) != -1) {
    switch (c) {
      case 'b': std::sscanf(optarg, "%lf", &fmin); break;
      case 'e': std::sscanf(optarg, "%lf", &fmax); break;
      case 'n': num = toInt(optarg); break;
      case 'm': method = toInt(optarg); break;
      case 's': simuTypeValue = toInt(optarg); break;
      case 'd': {
        int d = toInt(optarg);
        s.solverType = d == 1 ? ITERATIVE : (d == 2 ? ITERATIVE_WITH_rEZU : DIRECT);
        break;
      }
      case 'l': s.oneColIndex = toInt(optarg); break;
      case 't': s.isTransmissionLine = toInt(optarg) == 1; break;
      case 'w': s.checkPanelSize = toInt(optarg) == 1; break;
      case 'i': s.inputStructFile = optarg; break;
      case 'r': s.inputMeshFile = optarg; break;
      case 'o': s.outputMeshFile = optarg; break;
      case 'h':
        printUsage();
        std::exit(0);
      case 'v':
        printVersion();
        std::exit(0);
      case 'c': case 'f': case 'g': case 'p': case 'q': case 'u':
        printUsage();
        std::exit(2);
      default:
        wrongOptions();
    }
  }

  // The sampler rejects an unknown method; hand it one it knows the name of.
  if (method != LOGRITHMIC && method != LINEAR)
    errorMessage("frequencySample : frequencySample", "Illegal frequency sampling method");
  try {
    s.freqSam = FrequencySample(fmin, fmax, num, static_cast<SampleMethod>(method));
  } catch (std::bad_alloc const&) {
    errorMessage("surfMain : cmdLineParsor",
                 "Not enough memory for " + std::to_string(num) + " frequency sampling points");
  }
}

void checkCmdLineParameter(std::vector<CondInfo*> const& list) {
  Settings& s = mutableSettings();
  if (simuTypeValue < MQS || simuTypeValue > FULL_WAVE)
    errorMessage("surfMain : checkCmdLineParameter",
                 "Illegal simulation type, Please check command line options!! ");
  s.simuType = static_cast<SimulationType>(simuTypeValue);

  if (s.oneColIndex >= 0) {
    if (static_cast<size_t>(s.oneColIndex) >= list.size())
      errorMessage("surfMain : main()", "column index of admmitance matrix is too large");
    if (list[static_cast<size_t>(s.oneColIndex)]->condType == GROUNDED_COND)
      errorMessage("surfMain : main()", "column index is that of a grounded conductor");
  }

  if (s.solverType == DIRECT) {
    s.preCondType = NONE;
    s.useGlobalCoord = true;
  } else if (static_cast<int>(s.preCondType) > RIGHT_PRE_CONDITIONER) {
    errorMessage("surfMain : checkCmdLineParameter",
                 "Illegal pre-conditioner type, Please check command line options!!");
  }
}

int surfMain(int argc, char** argv) {
  printVersion();
  cmdLineParsor(argc, argv);

  std::vector<CondInfo*> condList;
  readCondInfo(settings().inputStructFile, condList);
  checkCmdLineParameter(condList);

  bool passed = true;
  {
    Settings const& s = settings();
    Surf run(s.inputStructFile, s.outputMeshFile, s.inputMeshFile, s.simuType,
             s.preCondType, s.useGlobalCoord, OLD, AUTO, s.solverType,
             true /* non-uniform mesh */, s.checkPanelSize, s.isTransmissionLine,
             true /* quadrilaterals only */, s.freqSam, s.oneColIndex, condList);
    passed = run.extract();
  }

  for (CondInfo* cond : condList) delete cond;
  return passed ? 0 : kExitCheckFailed;
}

}  // namespace surf
