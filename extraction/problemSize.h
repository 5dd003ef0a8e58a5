// Unknown count and memory estimate of the formulation from the mesh's
// counts, so that a run can be refused before the formulation exists, and
// the memory estimate of the whole run once the formulation has its parts.
//
// With P panels (Nnc of them non-contact, Nc = P - Nnc) and Nn nodes:
//   N = 6P + Nn unknowns, plus P panel charges unless MQS;
//   system matrix: 24·P·(6P + 3) + 2·(144·P·Nnc + 24·Nnc) + 2·(88·Nnc + 72·Nc)
//                  + 480·Nnc + 112·Nc bytes, plus 24·(P + P²) unless MQS;
//   direct solver: 10 times the system matrix (fill of the LU factors);
//   iterative solvers: the base (system matrix, or the accelerated operators)
//                  + the formulation's lists and vectors + the preconditioner
//                  + 16·N·(m + 4) bytes of GMRES work space with restart m,
//                  or the sparse LU library's work space while it factors
//                  the preconditioner, if more (the one is freed before the
//                  other is taken).
//   The preconditioner of a matrix of E entries holds the matrix (24 bytes
//   an entry, in columns that grow by doubling, and 40 bytes a column), the
//   sparse LU wrapper's arrays, and factors of assumedLuNonZerosPerRow
//   entries a row (20 bytes each). In address space its factors take the
//   library's reservation instead (SuperLU::factorReserveBytes), beside
//   which GMRES must find room later.
//   These parts, built from the formulation's start, are counted with an
//   eighth on top (kAllocatorSlackDivisor); the process's resident memory
//   before that start and kLibraryCodeBytes are added.
// Megabytes are bytes >> 20, rounded down part by part (the totals from the
// sum of the bytes). All arithmetic saturates (surf::mulCount), so absurd
// counts give an absurd estimate.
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
// Non-zeros per row of the preconditioner's factors that the estimate
// assumes at least.
constexpr int kAssumedLuNonZerosPerRow = 15;
// Freed blocks that the C library keeps for reuse and partly used pages:
// resident memory exceeds what the parts hold by up to this share of them.
constexpr std::uint64_t kAllocatorSlackDivisor = 8;
// The code of the numerical libraries, mapped from the start but paged in
// only as the formulation and the solves first call it.
constexpr std::uint64_t kLibraryCodeBytes = std::uint64_t(4) << 20;

// Non-zeros per row of the preconditioner's factors for N unknowns, as the
// estimate assumes: kAssumedLuNonZerosPerRow, and log2 N on larger meshes,
// as the fill of a surface mesh's factors grows; with panel charges (EMQS,
// full wave), whose rows raise the fill about as the cube root of N,
// 1.3·N^(1/3) if more.
int assumedLuNonZerosPerRow(std::uint64_t numUnknown, SimulationType simuType);

std::uint64_t countUnknowns(std::uint64_t numPanel, std::uint64_t numNode,
                            SimulationType simuType);

std::uint64_t systemMatBytes(std::uint64_t numPanel, std::uint64_t numNonContactPanel,
                             SimulationType simuType);

// GMRES restart length for N unknowns.
int gmresRestart(std::uint64_t numUnknown);

// Resident bytes of the preconditioner of N unknowns whose matrix has
// numEntry entries and whose factors luPerRow entries a row, and the
// address space it takes.
std::uint64_t preconditionerBytes(std::uint64_t numUnknown, std::uint64_t numEntry,
                                  int luPerRow);
std::uint64_t preconditionerAddressSpace(std::uint64_t numUnknown, std::uint64_t numEntry,
                                         int luPerRow);

// What the estimate is made of, in bytes. All but the base count for the
// iterative solvers only: the direct solver's estimate is its LU factors.
struct MemoryParts {
  std::uint64_t base = 0;  // the accelerated operators, or the system matrix
  // The peak resident memory of the process before the formulation (code,
  // libraries so far, mesh) and when the estimate is made, which holds the
  // transients of the operators' grid searches.
  std::uint64_t held = 0;
  std::uint64_t peakSoFar = 0;
  std::uint64_t formulation = 0;  // the formulation's lists and vectors
  std::uint64_t preconditionerEntries = 0;
};

struct MemoryEstimate {
  std::uint64_t baseMB = 0;
  std::uint64_t heldMB = 0;            // iterative solvers only
  std::uint64_t formulationMB = 0;     // iterative solvers only
  std::uint64_t preconditionerMB = 0;  // iterative solvers only
  std::uint64_t hessenbergMB = 0;      // iterative solvers only
  int restart = 0;                     // iterative solvers only
  int luNonZerosPerRow = 0;            // iterative solvers only
  // Resident, in all: the held memory and the parts, or the peak so far if
  // larger; and the address space that the formulation and the solves map,
  // with the sparse LU library's reservation. The direct solver's LU
  // factors come last, and the library fits their reservation into the room
  // left: its address space is its total.
  std::uint64_t totalMB = 0;
  std::uint64_t addressSpaceMB = 0;
};

MemoryEstimate estimateMemory(SolverType solverType, SimulationType simuType,
                              std::uint64_t numUnknown, MemoryParts const& parts);

// Peak resident memory of the process so far, in bytes (0 when unknown).
std::uint64_t peakResidentBytes();

// The figure of an estimate that a bound limits, in megabytes, and what it
// counts. A bound below the machine's physical memory can only be a limit
// on the address space, which was taken as the formulation began: it limits
// the address space mapped from then on. Physical memory limits what the
// whole program holds.
struct LimitedNeed {
  std::uint64_t mb;
  const char* what;  // "The whole program" or "The formulation and the solves"
};
LimitedNeed limitedNeed(MemoryEstimate const& estimate, MemoryBound const& bound);

// "<need> MB, more than the <bound> MB of <what the bound is>. Please use
// fewer divisions.": the end of the message that refuses a run.
std::string moreThanTheBound(std::uint64_t needMB, MemoryBound const& bound);

// Ends the run when the chosen solver's estimated memory for a mesh of these
// conductor sizes exceeds the bound, naming the counts, the largest
// conductor and the bound. For the iterative solvers the accelerated
// operators, whose share is known only once their grids are chosen, the
// formulation's lists and the preconditioner's entries count as 0 here, so
// their estimate is a lower bound; the formulation checks the whole
// estimate once it has them.
void checkProblemSize(std::vector<mesh::MeshSize> const& conductorSizes,
                      SimulationType simuType, SolverType solverType, MemoryBound const& bound);

}  // namespace surf

#endif
