// Enumerations and scaled constants shared by the driver, mesher and formulation.
#ifndef OMBRIX_DRIVER_SURFTYPES_H
#define OMBRIX_DRIVER_SURFTYPES_H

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

// Physical constants scaled by the length unit u (metres per unit).
struct SurfConst {
  double scaledEps0;  // eps0 * u
  double scaledMu0;   // mu0 * u
  double invUnit;     // 1 / u
};

// eps0 = 1 / (mu0 * (3e8)^2) and mu0 = 4 * 3.14159265358979e-7, as used throughout.
constexpr double kEps0 = 8.841941282883083e-12;
constexpr double kMu0 = 1.256637061435916e-6;

inline SurfConst makeSurfConst(double unit) {
  double invUnit = 1.0 / unit;
  return SurfConst{kEps0 / invUnit, kMu0 / invUnit, invUnit};
}

}  // namespace surf

#endif
