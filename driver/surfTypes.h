// Enumerations and scaled constants shared by the driver, mesher and formulation.
#ifndef OMBRIX_DRIVER_SURFTYPES_H
#define OMBRIX_DRIVER_SURFTYPES_H

#include <cmath>
#include <cstddef>
#include <string>

#include "inc/constants.h"

namespace surf {

enum SimulationType { MQS = 0, EMQS = 1, FULL_WAVE = 2 };

enum SolverType { DIRECT = 0, ITERATIVE = 1, ITERATIVE_WITH_rEZU = 2 };

enum PreconditionerType { NONE = 0, LEFT_PRE_CONDITIONER = 1, RIGHT_PRE_CONDITIONER = 2 };

enum FormulationType { OLD = 0, NEW = 1 };

// Printed as "2D_MODE".
enum CurrentCompMode {
  AUTO = 0,
  LOW_FREQUENCY_MODE = 1,
  HIGH_FREQUENCY_MODE = 2,
  TWO_D_MODE = 3,
  ENERGY_MODE = 4
};

enum SampleMethod { LOGRITHMIC = 0, LINEAR = 1 };

// Enumerator names, indexed by value, for printing.
inline constexpr const char* simuTypeName[] = {"MQS", "EMQS", "FULL_WAVE", nullptr};
inline constexpr const char* solverName[] = {"DIRECT", "ITERATIVE", "ITERATIVE_WITH_rEZU",
                                             nullptr};
inline constexpr const char* preCondTypeName[] = {"NONE", "LEFT_PRE_CONDITIONER",
                                                  "RIGHT_PRE_CONDITIONER", nullptr};
inline constexpr const char* freqSamMethodName[] = {"LOGRITHMIC", "LINEAR"};
inline constexpr const char* formulationTypeName[] = {"OLD", "NEW"};
inline constexpr const char* currentCompModeName[] = {"AUTO", "LOW_FREQUENCY_MODE",
                                                      "HIGH_FREQUENCY_MODE", "2D_MODE",
                                                      "ENERGY_MODE", nullptr};

// The name of value v in one of the tables above; the number itself where
// the table has none.
template <std::size_t N>
std::string nameOrNumber(const char* const (&table)[N], int v) {
  if (v >= 0 && static_cast<std::size_t>(v) < N && table[v] != nullptr) return table[v];
  return std::to_string(v);
}

// Physical constants scaled by the length unit u (metres per unit).
struct SurfConst {
  double scaledEps0;  // eps0 * u
  double scaledMu0;   // mu0 * u
  double invUnit;     // 1 / u
};

inline SurfConst makeSurfConst(double unit) {
  double invUnit = 1.0 / unit;
  return SurfConst{rezu::kEps0 / invUnit, rezu::kMu0 / invUnit, invUnit};
}

// Skin depth delta = sqrt(2 / (omega mu0 sigma)) = 1 / sqrt(pi f mu0 sigma) at
// frequency f, in the structure's length unit: unitConductivity is u sigma
// and scaledMu0 is mu0 u.
inline double skinDepth(double unitConductivity, double scaledMu0, double f) {
  return std::sqrt(1.0 / (unitConductivity * rezu::kPi * f * scaledMu0));
}

}  // namespace surf

#endif
