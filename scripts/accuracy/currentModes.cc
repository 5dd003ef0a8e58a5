// Study tool (not part of the program): runs Ombrix with the terminal
// current forced to one estimate, so that the two estimates the automatic
// mode averages can be seen apart.
//   currentModes low|high|auto <ombrix options...>
#include <cstring>
#include <iostream>
#include <vector>

#include "driver/condInfo.h"
#include "driver/surf.h"
#include "driver/surfMain.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: currentModes low|high|auto <ombrix options...>\n";
    return 1;
  }
  surf::CurrentCompMode mode = surf::AUTO;
  if (std::strcmp(argv[1], "low") == 0) mode = surf::LOW_FREQUENCY_MODE;
  else if (std::strcmp(argv[1], "high") == 0) mode = surf::HIGH_FREQUENCY_MODE;
  else if (std::strcmp(argv[1], "auto") != 0) {
    std::cerr << "currentModes: the mode is low, high or auto\n";
    return 1;
  }
  argv[1] = argv[0];
  surf::cmdLineParsor(argc - 1, argv + 1);
  std::vector<surf::CondInfo*> conductors;
  surf::readCondInfo(surf::settings().inputStructFile, conductors);
  surf::checkCmdLineParameter(conductors);
  {
    surf::Settings const& s = surf::settings();
    surf::Surf run(s.inputStructFile, s.outputMeshFile, s.inputMeshFile, s.simuType,
                   s.preCondType, s.useGlobalCoord, surf::OLD, mode, s.solverType, true,
                   s.checkPanelSize, s.isTransmissionLine, true, s.freqSam, s.oneColIndex,
                   conductors);
    run.extract();
  }
  for (auto* c : conductors) delete c;
  return 0;
}
