// Unknown count and memory estimate of the formulation from the mesh's
// counts alone, so that a run can be refused before the formulation exists.
//
// With P panels (Nnc of them non-contact, Nc = P - Nnc) and Nn nodes:
//   N = 6P + Nn unknowns, plus P panel charges unless MQS;
//   system matrix: 24·P·(6P + 3) + 2·(144·P·Nnc + 24·Nnc) + 2·(88·Nnc + 72·Nc)
//                  + 480·Nnc + 112·Nc bytes, plus 24·(P + P²) unless MQS;
//   direct solver: 10 times the system matrix (fill of the LU factors);
//   iterative solvers: the base (system matrix, or the accelerated operators)
//                  + 384·N bytes of preconditioner + 16·N·(m + 4) bytes of
//                  GMRES work space with restart m.
// Megabytes are bytes >> 20, rounded down part by part. All arithmetic
// saturates (surf::mulCount), so absurd counts give an absurd estimate.
#ifndef OMBRIX_EXTRACTION_PROBLEMSIZE_H
#define OMBRIX_EXTRACTION_PROBLEMSIZE_H

#include <cstdint>
#include <vector>

#include <string>

#include "driver/sizeLimit.h"
#include "driver/surfTypes.h"
#include "mesh/meshSize.h"

namespace surf {

// Fill of the LU factors over the assembled matrix, as the estimate assumes.
constexpr std::uint64_t kLuFillFactor = 10;
// Preconditioner bytes per unknown: 16 bytes · 3 · 8.
constexpr std::uint64_t kPreconditionerBytesPerUnknown = 16 * 3 * 8;
// Non-zeros per row of the preconditioner's factors that the report names.
constexpr int kAssumedLuNonZerosPerRow = 15;

std::uint64_t countUnknowns(std::uint64_t numPanel, std::uint64_t numNode,
                            SimulationType simuType);

std::uint64_t systemMatBytes(std::uint64_t numPanel, std::uint64_t numNonContactPanel,
                             SimulationType simuType);

// GMRES restart length for N unknowns.
int gmresRestart(std::uint64_t numUnknown);

struct MemoryEstimate {
  std::uint64_t baseMB = 0;
  std::uint64_t preconditionerMB = 0;  // iterative solvers only
  std::uint64_t hessenbergMB = 0;      // iterative solvers only
  int restart = 0;                     // iterative solvers only
  std::uint64_t totalMB = 0;
};

// The estimate of the whole run from the base in bytes (the accelerated
// operators for ITERATIVE_WITH_rEZU, the system matrix otherwise).
MemoryEstimate estimateMemory(SolverType solverType, std::uint64_t numUnknown,
                              std::uint64_t baseBytes);

// "<need> MB, more than the <bound> MB of <what the bound is>. Please use
// fewer divisions.": the end of the message that refuses a run.
std::string moreThanTheBound(std::uint64_t needMB, MemoryBound const& bound);

// Ends the run when the chosen solver's estimated memory for a mesh of these
// conductor sizes exceeds the bound, naming the counts, the largest
// conductor and the bound. The accelerated operators, whose share is known
// only once their grids are chosen, count as 0 here, so their estimate is a
// lower bound; the formulation checks the whole estimate once it has them.
void checkProblemSize(std::vector<mesh::MeshSize> const& conductorSizes,
                      SimulationType simuType, SolverType solverType, MemoryBound const& bound);

}  // namespace surf

#endif
