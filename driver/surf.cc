/*
 * Takes a run from the conductor list to the extracted matrices. The constructor reads or
 * generates the mesh, checks it and derives the scaled constants, which the panel-size checks and
 * extract() then share. If a mesh output file is named, the process ends inside the constructor,
 * so extract() is reached only by runs that compute. extract() builds the formulation and
 * preconditioner once, then sets up and solves the system anew at each frequency. Of the two
 * checkPanelSize overloads, the one without a formulation ends the run and the other only warns.
 */
#include "driver/surf.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "extraction/extractZ.h"
#include "extraction/formulation.h"
#include "extraction/preconditioner.h"
#include "extraction/problemSize.h"
#include "inc/stpwatch.h"
#include "mesh/meshCheck.h"
#include "mesh/meshSize.h"

namespace surf {

namespace {

// Skin depth of a conductor at frequency f, in metres.
double skinDepthInMetres(CondInfo const& c, SurfConst const& k, double f) {
  // skinDepth returns a length in structure units; dividing by invUnit turns it into metres. With
  // a unit of 1e-3 m, invUnit is 1000 and a depth of 2 units becomes 0.002 m.
  return skinDepth(c.unit * c.conductivity, k.scaledMu0, f) / k.invUnit;
}

}  // namespace

// Parameters hide members of the same name, so the body writes this->condInfo to reach the member.
// The vector is copied, but its pointers still refer to the caller's conductors.
Surf::Surf(const char* inputStructFile, const char* outputMeshFile, const char* inputMeshFile,
           SimulationType simuType, PreconditionerType preCondType, bool useGlobalCoord,
           FormulationType formulationType, CurrentCompMode currentCompMode,
           SolverType solverType, bool nonUniform, bool checkPanelSize,
           bool isTransmissionLine, bool quadOnly, FrequencySample const& freqSample,
           int oneColIndex, std::vector<CondInfo*> const& condInfo)
    : condInfo(condInfo),
      inputStructFile(inputStructFile),
      outputMeshFile(outputMeshFile),
      inputMeshFile(inputMeshFile),
      simuType(simuType),
      preCondType(preCondType),
      useGlobalCoord(useGlobalCoord),
      formulationType(formulationType),
      currentCompMode(currentCompMode),
      solverType(solverType),
      nonUniform(nonUniform),
      doCheckPanelSize(checkPanelSize),
      isTransmissionLine(isTransmissionLine),
      quadOnly(quadOnly),
      freqSample(freqSample),
      oneColIndex(oneColIndex) {
  if (inputMeshFile != nullptr) {
    mesh.readMeshFile(this->condInfo, inputMeshFile);
    // extract() relies on this flag: a read mesh has its skin depth tested there, against the
    // panels of the formulation.
    meshGenerated = false;
    if (outputMeshFile != nullptr) {
      mesh.outputMesh(outputMeshFile, mesh::PELZOR_FORMAT);
      std::exit(0);
    }
    mesh::checkContacts(mesh, this->condInfo, simuType);
  } else {
    // Writing the mesh is all that is asked: no checks.
    if (outputMeshFile != nullptr) doCheckPanelSize = false;
    // A run that no machine could hold ends before anything is meshed.
    std::vector<mesh::MeshSize> sizes = mesh::checkMeshSize(this->condInfo, quadOnly);
    // Overlap and memory demand matter only to a run that goes on to solve, so a run that just
    // writes its mesh skips both.
    if (outputMeshFile == nullptr) {
      mesh::checkBarOverlap(this->condInfo);
      checkProblemSize(sizes, simuType, solverType, memoryBound());
    }
    mesh.generateMesh(this->condInfo, nonUniform, quadOnly, doCheckPanelSize);
    meshGenerated = true;
    if (outputMeshFile != nullptr) {
      mesh.outputMesh(outputMeshFile, mesh::PATRAN_FORMAT);
      std::exit(0);
    }
  }

  // Written meshes have ended the run above.
  mesh::checkExtent(mesh);
  mesh::checkConductorContact(mesh);
  mesh::checkCoincidentPanels(mesh);
  // Needs the unit of the finished mesh, and must precede checkPanelSize, which divides by
  // invUnit; until here surfConst is all zeros.
  surfConst = makeSurfConst(mesh.unit_);

  // The bool parameter checkPanelSize hides the methods of that name, hence the call through this.
  if (meshGenerated && doCheckPanelSize)
    for (double f : this->freqSample.points) this->checkPanelSize(f);
}

void Surf::statusReport(double f) const {
  std::cout << std::endl << "\t Sampling frequency := " << f;
  std::cout << std::endl << "\t Simulation Type is " << nameOrNumber(simuTypeName, simuType);
  std::cout << std::endl
            << "\t Formulation Type used is " << nameOrNumber(formulationTypeName, formulationType);
  std::cout << std::endl
            << "\t Current Computation mode is "
            << nameOrNumber(currentCompModeName, currentCompMode);
  // The preconditioner lines are left out for the direct solver, for which extract() never sets
  // one up.
  if (solverType == DIRECT) {
    std::cout << std::endl << "\t A direct solver is used";
  } else {
    std::cout << std::endl
              << (solverType == ITERATIVE ? "\t An iterative solver is used"
                                          : "\t An iterative solver with rEZU is used");
    std::cout << std::endl << "\t Pre-condtioner is " << nameOrNumber(preCondTypeName, preCondType);
    std::cout << std::endl
              << (useGlobalCoord ? "\t Pre-conditioner is generated in global coord."
                                 : "\t Pre-conditioner is generated in local coord.");
  }
  std::cout << std::endl;
  if (isTransmissionLine)
    std::cout << std::endl << "\t The two conductors are shorted at one end" << std::endl;
  // Column 0 is a valid choice; only a negative index stands for the whole matrix.
  if (oneColIndex >= 0)
    std::cout << std::endl
              << "\t Only " << oneColIndex
              << "th column of admmitance matrix will be computed" << std::endl;
}

void Surf::checkPanelSize(double f) const {
  for (int i = 0; i < mesh.numCond_; ++i) {
    double delta = skinDepthInMetres(*condInfo[static_cast<std::size_t>(i)], surfConst, f);
    double smallest = mesh.minStep(i) / surfConst.invUnit;
    // Fails when the smallest step exceeds two skin depths. With delta = 2 um, a step of 5 um
    // gives 0.4 and ends the run, while 4 um gives exactly 0.5 and passes.
    if (0.5 > delta / smallest) {
      std::cout << std::endl
                << "\t skinDepth := " << delta << " at " << f << " Hz"
                << ", min panel size := " << smallest;
      errorMessage("surf : checkPanelSize",
                   "min panel size is bigger than skinDepth!! Please check the input file. ");
    }
  }
}

bool Surf::extract() {
  // Repeats the estimate on the actual mesh, with the memory bound taken afresh now that the mesh
  // occupies some. For a mesh read from a file this is the first such check.
  checkProblemSize(mesh::conductorSizes(mesh), simuType, solverType, memoryBound());
  Formulation formulation(mesh, condInfo, simuType, formulationType, solverType, surfConst,
                          useGlobalCoord);
  Preconditioner preconditioner(formulation, preCondType, surfConst, useGlobalCoord);
  TNT::stopwatch total;
  total.start();
  bool passed = true;
  for (double f : freqSample.points) {
    statusReport(f);
    if (doCheckPanelSize) checkPanelSize(f, formulation);
    TNT::stopwatch watch;
    watch.start();
    formulation.setupSystem(f);
    // The preconditioner was constructed on the formulation, so the system for this frequency is
    // set up first.
    if (solverType != DIRECT) preconditioner.setup(f);
    bool checked = true;
    // A requested single column takes precedence over the transmission line case if both are set.
    if (oneColIndex >= 0) {
      checked = extractOneColY(currentCompMode, preCondType, formulation, preconditioner,
                               condInfo, mesh, oneColIndex, surfConst, solverType);
    } else if (isTransmissionLine) {
      checked = extractTransLineZ(currentCompMode, preCondType, formulation, preconditioner,
                                  condInfo, mesh, surfConst, solverType, simuType);
    } else {
      checked = extractZ(currentCompMode, preCondType, formulation, preconditioner, condInfo,
                         mesh, surfConst, solverType, simuType);
    }
    // A failed frequency does not stop the sweep, but it marks the whole run: true, false, true
    // ends as false.
    passed = checked && passed;
    timeReport("Total time for extraction at one frequency point := ", watch.read());
  }
  timeReport("Total run time of ombrix := ", total.read());
  std::cout << "\n\n\tAll impedance matrices dumped to file Zm.dat\n"
            << "\tReal and imaginary parts dumped to file R.dat and L.dat\n";
  std::cout.flush();
  return passed;
}

void Surf::checkPanelSize(double f, Formulation const& formulation) const {
  if (simuType == EMQS || simuType == FULL_WAVE) {
    double wavelength = rezu::kSpeedOfLight / f;
    double largest = formulation.maxPanelSize_ / surfConst.invUnit;
    // Both lengths are in metres. At 1 GHz the wavelength is about 0.3 m, so a largest panel of
    // 0.04 m gives 7.5 and a warning, while 0.03 m gives 10 and passes.
    if (8.0 > wavelength / largest) {
      std::cout << std::endl
                << "\t wave length := " << wavelength << ", max panel size := " << largest;
      warningMessage("surf : checkPanelSize",
                     "Less than 8 panels per wave length!! Please modefy your input file. ");
    }
    return;
  }
  // The constructor has already applied the fatal form of this test to a generated mesh at every
  // sample frequency.
  if (meshGenerated) return;
  for (int i = 0; i < mesh.numCond_; ++i) {
    double delta = skinDepthInMetres(*condInfo[static_cast<std::size_t>(i)], surfConst, f);
    double smallest = formulation.minPanelSize_[static_cast<std::size_t>(i)] / surfConst.invUnit;
    if (0.5 > delta / smallest) {
      std::cout << std::endl << "\t skinDepth := " << delta << ", min panel size := " << smallest;
      warningMessage("surf : checkPanelSize",
                     "min panel size is bigger than skinDepth!! Please check the input file. ");
    }
  }
}

}  // namespace surf
