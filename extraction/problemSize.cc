/*
 * Predicts the memory a solve would take from mesh counts alone and raises an error when it
 * exceeds the given bound. checkProblemSize adds up the conductors, turns the totals into unknowns
 * and matrix bytes, and has estimateMemory add what the chosen solver needs. Byte counts become
 * whole megabytes by a shift of 20 bits, which rounds down.
 */
#include "extraction/problemSize.h"

#include <climits>
#include <string>

#include "driver/service.h"
#include "driver/sizeLimit.h"

namespace surf {

std::uint64_t countUnknowns(std::uint64_t numPanel, std::uint64_t numNode,
                            SimulationType simuType) {
  // Three components each of E and dE/dn, plus the charge outside MQS. 1000 panels and 1002 nodes
  // give 7002 unknowns in MQS, otherwise 8002.
  std::uint64_t panelBlocks = simuType == MQS ? 6 : 7;
  return addCount(mulCount(panelBlocks, numPanel), numNode);
}

std::uint64_t systemMatBytes(std::uint64_t P, std::uint64_t Nnc, SimulationType simuType) {
  // Keeps the unsigned difference from wrapping.
  std::uint64_t Nc = P > Nnc ? P - Nnc : 0;
  std::uint64_t m = mulCount(mulCount(24, P), addCount(mulCount(6, P), 3));
  m = addCount(m, mulCount(2, addCount(mulCount(144, mulCount(P, Nnc)), mulCount(24, Nnc))));
  m = addCount(m, mulCount(2, addCount(mulCount(88, Nnc), mulCount(72, Nc))));
  m = addCount(m, addCount(mulCount(480, Nnc), mulCount(112, Nc)));
  // Memory grows with the square of the panel count. P = 100 with Nnc = 90 gives 4105120 bytes in
  // MQS and 242400 more otherwise.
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
  double m = n * 5e-05;
  // 2500000 unknowns give 125. The clamp avoids an undefined conversion to int.
  return m < static_cast<double>(INT_MAX) ? static_cast<int>(m) : INT_MAX;
}

MemoryEstimate estimateMemory(SolverType solverType, std::uint64_t numUnknown,
                              std::uint64_t baseBytes) {
  MemoryEstimate e;
  e.baseMB = baseBytes >> 20;
  // The direct solver has no restart or preconditioner share.
  if (solverType == DIRECT) {
    e.totalMB = mulCount(kLuFillFactor, e.baseMB);
    return e;
  }
  e.preconditionerMB = mulCount(numUnknown, kPreconditionerBytesPerUnknown) >> 20;
  e.restart = gmresRestart(numUnknown);
  e.hessenbergMB =
      mulCount(mulCount(numUnknown, 16), static_cast<std::uint64_t>(e.restart) + 4) >> 20;
  e.totalMB = addCount(addCount(e.baseMB, e.preconditionerMB), e.hessenbergMB);
  return e;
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
    // Strict comparison: the first of equally large conductors is named.
    if (conductorSizes[i].numPanel > conductorSizes[largest].numPanel) largest = i;
  }
  std::uint64_t N = countUnknowns(total.numPanel, total.numNode, simuType);
  // Without a matrix estimate the result is a lower bound, hence "at least" in the message.
  std::uint64_t base = solverType == ITERATIVE_WITH_rEZU
                           ? 0
                           : systemMatBytes(total.numPanel, total.numNonContactPanel, simuType);
  std::uint64_t needMB = estimateMemory(solverType, N, base).totalMB;
  // A need equal to the bound still passes.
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
                   (solverType == ITERATIVE_WITH_rEZU ? "at least " : "") +
                   moreThanTheBound(needMB, bound));
}

}  // namespace surf
