// One conductor as read from the structure file.
#ifndef OMBRIX_DRIVER_CONDINFO_H
#define OMBRIX_DRIVER_CONDINFO_H

#include <string>
#include <vector>

#include "inc/constants.h"
#include "inc/vector3D.h"

namespace surf {

// Stored conductor types (condType).
enum ConductorType {
  WIRE_COND = 1,
  RING_COND = 2,
  SPIRAL_COND = 3,
  GROUNDED_COND = 4,
  OTHER_SHAPE_COND = 5,
  RECT_SPIRAL_COND = 7
};

class CondInfo {
 public:
  CondInfo(int type, double unit) : condType(type), unit(unit) {}
  virtual ~CondInfo() = default;

  // Reads the shape lines (the type line has been read) and computes
  // maxPanelSize; ends the run on malformed input.
  virtual void readInputFile() = 0;

  bool isGrounded() const { return condType == GROUNDED_COND; }

  int condType;
  double unit;
  double conductivity = 0.0;
  double maxPanelSize = 0.0;
};

// Reads the structure file into list (expected empty), one object per
// conductor in file order; ends the run on any error.
void readCondInfo(char const* fileName, std::vector<CondInfo*>& list);

// Reads one point block (start line, x, y, z, end line); the unit is not used.
rezu::vector3D<double> readPoint(double unit);

// Reads one double line; the unit is not used.
double readSize(double unit);

// Readers for the shape lines of the conductor being read. Each ends the run
// (naming the field, the conductor, the file and the line) when the line is
// missing or does not hold a usable value.
rezu::vector3D<double> readPoint(char const* field);  // finite coordinates
double readDouble(char const* field);                 // finite
int readInt(char const* field);                       // within the range of int
int readCount(char const* field);                     // an int of at least 1
int readNonNegativeInt(char const* field);            // an int of at least 0
double readConductivity();                            // finite and positive

// Ends the run for a shape of the conductor being read (e.g. "ring") that
// breaks a rule: what names the fields, their values and the rule.
[[noreturn]] void illegalShape(char const* shape, std::string const& what);

// A number as the messages print it.
std::string numberText(double value);

// The thickness vector p1 - p0 and the start direction p2 - p0 of a ring or
// spiral: both non-zero and perpendicular to each other.
void checkAxisAndStart(char const* shape, rezu::vector3D<double> const& p0,
                       rezu::vector3D<double> const& p1, rezu::vector3D<double> const& p2);

// Radii of a ring or spiral: innerRadius positive, outerRadius larger.
void checkRadii(char const* shape, double innerRadius, double outerRadius);

// Divisions along an arc of `turns` full turns: enough for every panel to
// span at most kMaxArcStepAngle; a warning, with the errors such panels
// gave, beyond kCoarseArcStepAngle.
void checkArcDivisions(char const* shape, double turns, int nLength);

// Largest angle a panel may span along the arc of a ring or spiral: a
// quarter turn. Beyond it the results leave their order, and from about 125
// degrees L is negative (the errors up to it are tabled in condInfo.cc).
inline constexpr double kMaxArcStepAngle = 0.5 * rezu::kPi;

// Panels spanning more than an eighth of a turn get a warning.
inline constexpr double kCoarseArcStepAngle = 0.25 * rezu::kPi;

// Cosine of the angle between two directions that still counts as a right
// angle (rectangular spirals, rings and spirals).
inline constexpr double kPerpendicularTolerance = 1e-6;

}  // namespace surf

#endif
