// Program entry, command line and process-wide settings.
#ifndef OMBRIX_DRIVER_SURFMAIN_H
#define OMBRIX_DRIVER_SURFMAIN_H

#include <string>
#include <vector>

#include "driver/frequencySample.h"
#include "driver/surfTypes.h"

namespace surf {

class CondInfo;

extern const std::string SURF_VERSION;
extern const std::string SURF_DATE;

// The settings written by the options and the option check; the run control
// is constructed from them.
struct Settings {
  SimulationType simuType = MQS;  // set from -s by the option check, once accepted
  SolverType solverType = ITERATIVE_WITH_rEZU;
  PreconditionerType preCondType = RIGHT_PRE_CONDITIONER;
  int oneColIndex = -1;  // negative: the whole matrix
  bool checkPanelSize = false;
  bool isTransmissionLine = false;
  bool useGlobalCoord = false;
  FrequencySample freqSam{1e9, 1e9, 1, LOGRITHMIC};
  char const* inputStructFile = nullptr;  // point into the argument list
  char const* inputMeshFile = nullptr;
  char const* outputMeshFile = nullptr;
};

// The process-wide settings.
Settings const& settings();

// The whole program: banner, options, structure file, option check, run.
// Memory that runs out anywhere ends it with a fatal error (exit code 1).
int surfMain(int argc, char** argv);

void printVersion();
void printUsage();

// Parses the options into the settings; ends the process for no arguments,
// -h, -v (exit code 0), unknown options or missing arguments (1) and the
// accepted but unhandled letters (2); a bad frequency range is fatal.
void cmdLineParsor(int argc, char** argv);

// Checks the settings against the conductor list; fatal on a mismatch.
void checkCmdLineParameter(std::vector<CondInfo*> const& list);

}  // namespace surf

#endif
