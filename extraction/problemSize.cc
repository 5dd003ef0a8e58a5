/*
 * Predicts from mesh counts how much memory a run will need and stops it with a readable message
 * when that exceeds the bound. checkProblemSize adds up the conductors, turns them into unknowns
 * and matrix bytes, and passes these to estimateMemory; limitedNeed then picks the figure that
 * suits the kind of bound. Amounts stay in bytes through the sums and are cut down to whole
 * megabytes by a shift at the end.
 */
#include "extraction/problemSize.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "extraction/superLU.h"

namespace surf {

std::uint64_t countUnknowns(std::uint64_t numPanel, std::uint64_t numNode,
                            SimulationType simuType) {
  // Each panel carries three field components and their three normal derivatives, plus a charge
  // unless the type is MQS; each node adds a potential. 100 panels and 102 nodes give 702 or 802
  // unknowns.
  std::uint64_t panelBlocks = simuType == MQS ? 6 : 7;
  return addCount(mulCount(panelBlocks, numPanel), numNode);
}

std::uint64_t systemMatBytes(std::uint64_t P, std::uint64_t Nnc, SimulationType simuType) {
  // Unsigned subtraction would wrap to a huge count if Nnc exceeded P.
  std::uint64_t Nc = P > Nnc ? P - Nnc : 0;
  // The products of two panel counts dominate: with Nnc = P and charges they come to 456 P^2
  // bytes, about 45.6 GB for 10000 panels. For P = 2 and Nnc = 1 the sum is 2256 bytes under MQS
  // and 2400 otherwise.
  std::uint64_t m = mulCount(mulCount(24, P), addCount(mulCount(6, P), 3));
  m = addCount(m, mulCount(2, addCount(mulCount(144, mulCount(P, Nnc)), mulCount(24, Nnc))));
  m = addCount(m, mulCount(2, addCount(mulCount(88, Nnc), mulCount(72, Nc))));
  m = addCount(m, addCount(mulCount(480, Nnc), mulCount(112, Nc)));
  if (simuType != MQS) m = addCount(m, mulCount(24, addCount(P, mulCount(P, P))));
  return m;
}

int gmresRestart(std::uint64_t numUnknown) {
  if (numUnknown <= 100) return 10;
  double n = static_cast<double>(numUnknown);
  if (n <= 1000.0) return 20;
  if (n <= 10000.0) return 30;
  if (n <= 100000.0) return 40;
  if (n <= 1000000.0) return 50;
  // Continues from the last step, as one million unknowns also give 50 here; two million give
  // about 100. The cap is tested before the cast because converting an out-of-range double to int
  // is undefined.
  double m = n * 5e-05;
  return m < static_cast<double>(INT_MAX) ? static_cast<int>(m) : INT_MAX;
}

namespace {
// A preconditioner entry appended to its column, a column, and an entry of
// the factors (a value and a row index).
constexpr std::uint64_t kEntryBytes = 24;
constexpr std::uint64_t kColumnBytes = 40;
// A complex double takes 16 bytes and the row index 4.
constexpr std::uint64_t kFactorEntryBytes = 20;

std::uint64_t factorBytes(std::uint64_t N, int luPerRow) {
  return mulCount(mulCount(static_cast<std::uint64_t>(luPerRow), N), kFactorEntryBytes);
}

std::uint64_t withSlack(std::uint64_t bytes) {
  return addCount(bytes, bytes / kAllocatorSlackDivisor);
}

// The preconditioner without its factors.
std::uint64_t preconditionerMatrixBytes(std::uint64_t N, std::uint64_t E) {
  // Entries are charged at twice their size, which leaves room for spare capacity in columns that
  // grow by appending.
  std::uint64_t const matrix = addCount(mulCount(2 * kEntryBytes, E), mulCount(kColumnBytes, N));
  return addCount(matrix, SuperLU::arrayBytes(N, E));
}
}  // namespace

int assumedLuNonZerosPerRow(std::uint64_t N, SimulationType simuType) {
  double const n = static_cast<double>(N);
  // For N = 0 the logarithm is minus infinity and the constant wins. At a million unknowns the
  // logarithm is about 20, but the cube root term for the other types gives about 130.
  double perRow = std::max(static_cast<double>(kAssumedLuNonZerosPerRow), std::log2(n));
  if (simuType != MQS) perRow = std::max(perRow, 1.3 * std::cbrt(n));
  return static_cast<int>(std::ceil(perRow));
}

std::uint64_t preconditionerBytes(std::uint64_t N, std::uint64_t E, int luPerRow) {
  return addCount(preconditionerMatrixBytes(N, E), factorBytes(N, luPerRow));
}

std::uint64_t preconditionerAddressSpace(std::uint64_t N, std::uint64_t E, int luPerRow) {
  // The factors live inside the reserved space, so the larger of the two counts, not their sum.
  std::uint64_t const reserve = SuperLU::factorReserveBytes(N, E);
  return addCount(preconditionerMatrixBytes(N, E), std::max(reserve, factorBytes(N, luPerRow)));
}

MemoryEstimate estimateMemory(SolverType solverType, SimulationType simuType,
                              std::uint64_t numUnknown, MemoryParts const& parts) {
  MemoryEstimate e;
  e.baseMB = parts.base >> 20;
  // The direct solver is estimated from the matrix alone, so the remaining fields keep their
  // defaults.
  if (solverType == DIRECT) {
    e.totalMB = e.addressSpaceMB = mulCount(kLuFillFactor, e.baseMB);
    return e;
  }
  std::uint64_t const E = parts.preconditionerEntries;
  e.luNonZerosPerRow = assumedLuNonZerosPerRow(numUnknown, simuType);
  std::uint64_t const pc = preconditionerBytes(numUnknown, E, e.luNonZerosPerRow);
  e.restart = gmresRestart(numUnknown);
  // Room for restart + 4 complex vectors: 100000 unknowns with restart 40 need 70.4 million bytes,
  // reported as 67 MB.
  std::uint64_t const h =
      mulCount(mulCount(numUnknown, 16), static_cast<std::uint64_t>(e.restart) + 4);
  e.heldMB = parts.held >> 20;
  e.formulationMB = parts.formulation >> 20;
  e.preconditionerMB = pc >> 20;
  e.hessenbergMB = h >> 20;
  // The library's work space while it factors is freed before GMRES runs.
  std::uint64_t const work = std::max(h, SuperLU::factorWorkBytes(numUnknown, E));
  std::uint64_t const built = addCount(addCount(parts.base, parts.formulation), work);
  // Slack applies only to memory still to be allocated; what is held was measured and goes in as
  // it is. The peak so far is a lower limit for the total.
  std::uint64_t const resident =
      addCount(addCount(withSlack(addCount(built, pc)), parts.held), kLibraryCodeBytes);
  e.totalMB = std::max(resident, parts.peakSoFar) >> 20;
  e.addressSpaceMB = withSlack(addCount(
      built, preconditionerAddressSpace(numUnknown, E, e.luNonZerosPerRow))) >> 20;
  return e;
}

std::uint64_t peakResidentBytes() {
  struct rusage usage;
  // This is the high-water mark, so memory already freed still counts. A failed query yields 0 and
  // adds nothing to the estimate.
  if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
  return mulCount(static_cast<std::uint64_t>(usage.ru_maxrss), 1024);  // kilobytes
}

LimitedNeed limitedNeed(MemoryEstimate const& estimate, MemoryBound const& bound) {
  // A bound below physical memory is compared with address space, which leaves out what the
  // program already holds; otherwise the whole resident total is compared.
  if (bound.bytes < physicalMemoryBytes())
    return {estimate.addressSpaceMB, "The formulation and the solves"};
  return {estimate.totalMB, "The whole program"};
}

std::string moreThanTheBound(std::uint64_t needMB, MemoryBound const& bound) {
  return std::to_string(needMB) + " MB, more than the " + std::to_string(bound.bytes >> 20) +
         " MB of " + bound.what + ". Please use fewer divisions.";
}

void checkProblemSize(std::vector<mesh::MeshSize> const& conductorSizes,
                      SimulationType simuType, SolverType solverType, MemoryBound const& bound) {
  mesh::MeshSize total;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < conductorSizes.size(); ++i) {
    total += conductorSizes[i];
    // The strict comparison keeps the first conductor when several tie.
    if (conductorSizes[i].numPanel > conductorSizes[largest].numPanel) largest = i;
  }
  std::uint64_t N = countUnknowns(total.numPanel, total.numNode, simuType);
  std::uint64_t base = solverType == ITERATIVE_WITH_rEZU
                           ? 0
                           : systemMatBytes(total.numPanel, total.numNonContactPanel, simuType);
  // Formulation size and preconditioner entries are not filled in at this stage, which is why the
  // message says "at least" for the iterative solvers.
  MemoryParts parts;
  parts.base = base;
  parts.held = peakResidentBytes();
  std::uint64_t needMB = limitedNeed(estimateMemory(solverType, simuType, N, parts), bound).mb;
  if (needMB <= bound.bytes >> 20) return;

  const char* solver = solverType == DIRECT      ? "the direct solver"
                       : solverType == ITERATIVE ? "the iterative solver"
                                                 : "the iterative solver with rEZU";
  std::string largestText =
      conductorSizes.empty()
          ? std::string()
          : " (the largest, conductor " + std::to_string(largest) + ", has " +
                std::to_string(conductorSizes[largest].numPanel) + " panels)";
  errorMessage("surf : checkProblemSize",
               "The mesh of " + std::to_string(total.numNode) + " nodes and " +
                   std::to_string(total.numPanel) + " panels" + largestText + " gives " +
                   std::to_string(N) + " unknowns: " + solver + " would need " +
                   (solverType == DIRECT ? "" : "at least ") +
                   moreThanTheBound(needMB, bound));
}

}  // namespace surf
