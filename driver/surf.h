// Run control: builds or reads the mesh and drives the extraction.
#ifndef OMBRIX_DRIVER_SURF_H
#define OMBRIX_DRIVER_SURF_H

#include <vector>

#include "driver/condInfo.h"
#include "driver/frequencySample.h"
#include "driver/surfTypes.h"
#include "mesh/mesh.h"

namespace surf {

class Formulation;

class Surf {
 public:
  // Reads (inputMeshFile) or generates the mesh. With outputMeshFile the mesh
  // is written (Pelzor format for a read mesh, the own format otherwise) and
  // the process ends with exit code 0. A generated mesh with checkPanelSize
  // is checked against the skin depth at every sample frequency (fatal).
  Surf(const char* inputStructFile, const char* outputMeshFile, const char* inputMeshFile,
       SimulationType simuType, PreconditionerType preCondType, bool useGlobalCoord,
       FormulationType formulationType, CurrentCompMode currentCompMode,
       SolverType solverType, bool nonUniform, bool checkPanelSize, bool isTransmissionLine,
       bool quadOnly, FrequencySample const& freqSample, int oneColIndex,
       std::vector<CondInfo*> const& condInfo);
  Surf(Surf const&) = delete;
  Surf& operator=(Surf const&) = delete;

  // The whole computation: formulation and preconditioner once, then one
  // extraction per sample frequency. Returns whether every solve converged
  // and every result passed the physical check.
  bool extract();

  // Panel sizes against the wavelength (EMQS, full wave) or, for a mesh read
  // from a file, against the skin depth (MQS); warnings only.
  void checkPanelSize(double f, Formulation const& formulation) const;

  void statusReport(double f) const;
  // Skin depth against half the smallest mesh step of every conductor (fatal).
  void checkPanelSize(double f) const;

  std::vector<CondInfo*> condInfo;  // shared with main, not owned
  mesh::Mesh mesh;
  const char* inputStructFile;
  const char* outputMeshFile;
  const char* inputMeshFile;
  SimulationType simuType;
  PreconditionerType preCondType;
  bool useGlobalCoord;
  FormulationType formulationType;
  CurrentCompMode currentCompMode;
  SolverType solverType;
  bool nonUniform;
  bool doCheckPanelSize;
  bool isTransmissionLine;
  bool quadOnly;
  FrequencySample freqSample;
  int oneColIndex;
  bool meshGenerated = false;
  SurfConst surfConst{};
};

}  // namespace surf

#endif
