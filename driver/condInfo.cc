/*
 * Reads the structure file into a list of conductor objects and holds the readers and checks that
 * the shape classes share. readCondInfo takes the unit and the count, then for each block creates
 * an object from the type number and calls its readInputFile, which calls back into the readers
 * below. They all advance the one file currently open in fileIo, so values must be asked for in
 * file order. The index of the conductor being read is kept in currentCond, from which the error
 * messages name the conductor.
 */
#include "driver/condInfo.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

#include "driver/fileIo.h"
#include "driver/otherShape.h"
#include "driver/rectSpiral.h"
#include "driver/ring.h"
#include "driver/service.h"
#include "driver/spiral.h"
#include "driver/wire.h"

namespace surf {

namespace {

using rezu::kPi;
using rezu::kTwoPi;

const char* const kWhere = "condInfo:";

// Index of the conductor being read; -1 outside the conductor blocks.
int currentCond = -1;

// Indices count from 0: with currentCond at 2, "width" becomes "width of conductor 2". At -1, as
// for the unit and the count, the field stands alone.
std::string subject(char const* field) {
  std::string s(field);
  if (currentCond >= 0) s += " of conductor " + std::to_string(currentCond);
  return s;
}

// Rd_FileName gives null when no file is being read, and a std::string must not be built from
// null.
std::string fileName() {
  char const* name = Rd_FileName();
  return name ? name : "";
}

std::string location() {
  // The count covers physical lines, blank and comment lines included, and stands at the last line
  // read. Report a bad value before reading on, or the message points past it.
  return "line " + std::to_string(Rd_LineCount()) + " of file " + fileName();
}

[[noreturn]] void endOfFile(char const* field) {
  errorMessage(kWhere, "Fail to read " + subject(field) + ": file " + fileName() +
                           " ends after line " + std::to_string(Rd_LineCount()));
}

[[noreturn]] void badLine(char const* field, char const* problem) {
  errorMessage(kWhere, "Fail to read " + subject(field) + ": " + location() + " " + problem);
}

[[noreturn]] void illegalValue(char const* field, char const* rule) {
  errorMessage(kWhere, "Illegal " + subject(field) + " in input file: it should be " + rule +
                           " (" + location() + ")");
}

void checkIntScan(char const* field, int scanned) {
  // Tested first because the next test would also catch -1, with a less exact message.
  if (scanned == -1) badLine(field, "holds an integer out of range");
  if (scanned != 1) badLine(field, "does not hold a number");
}

void checkDoubleScan(char const* field, int scanned, double value) {
  if (scanned != 1) badLine(field, "does not hold a number");
  // The value is looked at only after a successful scan, since a failed one leaves the target
  // unchanged.
  if (!std::isfinite(value)) badLine(field, "holds a number that is not finite");
}

// Maps the type number in the file to a class and a stored condType. Types 4 and 6 are both stored
// as GROUNDED_COND, so afterwards only the class tells them apart. An unknown number gives null,
// which the caller must test.
CondInfo* newConductor(int type, double unit) {
  switch (type) {
    case 1: return new Wire(WIRE_COND, unit);
    case 2: return new Ring(RING_COND, unit);
    case 3: return new Spiral(SPIRAL_COND, unit);
    case 4: return new Wire(GROUNDED_COND, unit);
    case 5: return new OtherShape(OTHER_SHAPE_COND, unit);
    case 6: return new OtherShape(GROUNDED_COND, unit);  // grounded mesh-file shape
    case 7: return new RectSpiral(RECT_SPIRAL_COND, unit);
    default: return nullptr;
  }
}

}  // namespace

void readCondInfo(char const* fileName, std::vector<CondInfo*>& list) {
  if (!Rd_OpenFile(fileName)) errorMessage(kWhere, "Fail to open input file!");
  currentCond = -1;

  double unit = 0.0;
  int scanned = 0;
  // A return of 0 means end of file only. A line without a number still returns 1 and is caught
  // through scanned by the check that follows.
  if (!Rd_Double(&unit, &scanned))
    errorMessage(kWhere, "Fail to read unit defined in the input file!");
  checkDoubleScan("unit", scanned, unit);
  if (!(unit > 0.0)) illegalValue("unit", "positive");

  int numCond = 0;
  if (!Rd_Int(&numCond, &scanned))
    errorMessage(kWhere, "Fail to read numCond defined in the input file!");
  checkIntScan("number of conductors", scanned);
  if (numCond < 1) illegalValue("number of conductors", "at least 1");

  // The count is only trusted as far as the file goes: grow the list per conductor.
  list.reserve(list.size() + static_cast<size_t>(std::min(numCond, 64)));
  for (int i = 0; i < numCond; ++i) {
    // Set before the block is touched, so that a missing start line is already reported with its
    // conductor.
    currentCond = i;
    // The empty name accepts any line, so block titles are free text. A readInputFile must
    // therefore consume exactly the lines of its shape: one left over would be taken as the end
    // line.
    if (!Rd_BlockStart("")) endOfFile("the start line");

    int type = 0;
    if (!Rd_Int(&type, &scanned))
      errorMessage(kWhere, "Fail to read condType defined in the input file!");
    checkIntScan("condType", scanned);
    CondInfo* cond = newConductor(type, unit);
    if (!cond) errorMessage(kWhere, "Illegal structure type in input file");
    list.push_back(cond);
    cond->readInputFile();

    if (!Rd_BlockEnd("")) endOfFile("the end line");
  }
  // Back to -1 so that later messages do not name the last conductor.
  currentCond = -1;
  Rd_CloseFile();
  if (std::all_of(list.begin(), list.end(), [](CondInfo const* c) { return c->isGrounded(); }))
    errorMessage(kWhere, "Every conductor of the structure is grounded (type 4 or 6): there is "
                         "no port to compute an impedance for");
}

// Consumes five lines: start, x, y, z and end. Each coordinate gets its own name, so a bad second
// value of "startPoint" is reported as "startPoint.y".
rezu::vector3D<double> readPoint(char const* field) {
  std::string name(field);
  if (!Rd_BlockStart("")) endOfFile(("the start line of " + name).c_str());
  rezu::vector3D<double> p;
  char const* axis[3] = {".x", ".y", ".z"};
  for (int k = 0; k < 3; ++k) p[static_cast<size_t>(k)] = readDouble((name + axis[k]).c_str());
  if (!Rd_BlockEnd("")) endOfFile(("the end line of " + name).c_str());
  return p;
}

// The argument type picks this overload. The unit is ignored, so coordinates come back as written
// in the file, unscaled.
rezu::vector3D<double> readPoint(double) { return readPoint("point"); }

double readSize(double) { return readDouble("size"); }

double readDouble(char const* field) {
  double value = 0.0;
  int scanned = 0;
  // Both failures end the run, so the initial 0.0 is never returned in place of a missing value.
  if (!Rd_Double(&value, &scanned)) endOfFile(field);
  checkDoubleScan(field, scanned, value);
  return value;
}

int readInt(char const* field) {
  int value = 0;
  int scanned = 0;
  if (!Rd_Int(&value, &scanned)) endOfFile(field);
  checkIntScan(field, scanned);
  return value;
}

int readCount(char const* field) {
  int value = readInt(field);
  if (value < 1) illegalValue(field, "at least 1");
  return value;
}

int readNonNegativeInt(char const* field) {
  int value = readInt(field);
  if (value < 0) illegalValue(field, "at least 0");
  return value;
}

double readConductivity() {
  double value = readDouble("conductivity");
  if (!(value > 0.0)) illegalValue("conductivity", "positive");
  return value;
}

// Default stream format, six significant digits: 90.00001 prints as 90, so a value just past a
// limit can look equal to it.
std::string numberText(double value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// For rules that span several fields, so the location is the last line read, not necessarily the
// wrong one. currentCond is printed without a test for -1: call this only while a conductor is
// being read.
void illegalShape(char const* shape, std::string const& what) {
  errorMessage(kWhere, std::string("Illegal ") + shape + " (conductor " +
                           std::to_string(currentCond) + ") in input file: " + what + " (" +
                           location() + ")");
}

void checkAxisAndStart(char const* shape, rezu::vector3D<double> const& p0,
                       rezu::vector3D<double> const& p1, rezu::vector3D<double> const& p2) {
  rezu::vector3D<double> axis = p1 - p0, start = p2 - p0;
  double a = axis.length(), b = start.length();
  // Both lengths must be known to be non-zero before the cosine divides by them.
  if (!(a > 0.0)) illegalShape(shape, "the thickness vector p1 - p0 is zero");
  if (!(b > 0.0)) illegalShape(shape, "the start direction p2 - p0 is zero");
  double cosine = (axis * start) / a / b;
  // The cosine does not depend on the lengths. With p0 at the origin, p1 = (0, 0, 1) and p2 = (5,
  // 0, 0.001) it is about 0.0002, which is refused.
  if (!(std::fabs(cosine) <= kPerpendicularTolerance))
    illegalShape(shape, "the start direction p2 - p0 should be perpendicular to the thickness "
                        "vector p1 - p0 (the cosine of their angle is " +
                            numberText(cosine) + ")");
}

void checkRadii(char const* shape, double innerRadius, double outerRadius) {
  // Written as negated comparisons so that NaN fails too. Equal radii are refused, as they leave
  // no width.
  if (!(innerRadius > 0.0))
    illegalShape(shape, "innerRadius is " + numberText(innerRadius) + "; it should be positive");
  if (!(outerRadius > innerRadius))
    illegalShape(shape, "outerRadius is " + numberText(outerRadius) + "; it should be larger "
                        "than innerRadius (" + numberText(innerRadius) + ")");
}

namespace {

constexpr double degrees(double radians) { return radians * 180.0 / kPi; }

// The largest errors of R (always too high) and L (either way) that panels
// of up to `degrees` along the arc gave on rings and spirals of 2 x 1
// divisions across, against meshes of 5 degrees a panel, at 1 MHz and 1 GHz;
// panels of kCoarseArcStepAngle gave R up to kCoarseArcStepRPercent high.
// Beyond the last row, at 120 degrees, R came out up to 2.6 times and L a
// tenth of their values, and one division of a 324-degree arc gave R < 0.
struct ArcStepError {
  // Upper end of the row's range, inclusive.
  double degrees;
  int rPercent, lPercent;
};
// Keep the rows in ascending order of degrees: the lookup takes the first row that is not
// exceeded.
constexpr ArcStepError kArcStepErrors[] = {{60.0, 17, 39}, {72.0, 24, 45}, {90.0, 48, 59}};
constexpr int kCoarseArcStepRPercent = 10;
// The last row covers every step the check accepts.
static_assert(std::end(kArcStepErrors)[-1].degrees >= degrees(kMaxArcStepAngle) - 1e-9);

}  // namespace

void checkArcDivisions(char const* shape, double turns, int nLength) {
  // Two turns in 16 divisions give 45 degrees and pass silently, 11 give about 65.5 and a warning,
  // 8 give 90 and a warning, and 7 give about 102.9 and end the run.
  double step = turns * kTwoPi / static_cast<double>(nLength);
  std::string gives = "nLength is " + std::to_string(nLength) + ", which gives each panel " +
                      numberText(degrees(step)) + " degrees of the arc";
  if (!(step <= kMaxArcStepAngle))
    illegalShape(shape, gives + "; it should give each at most " +
                            numberText(degrees(kMaxArcStepAngle)) + " degrees (" +
                            numberText(kTwoPi / kMaxArcStepAngle) +
                            " divisions per full turn): coarser panels give R and L "
                            "far from their values, or negative");
  if (!(step > kCoarseArcStepAngle)) return;
  // Stops at the last row even if rounding puts a quarter turn slightly above 90. A step of 65.5
  // degrees passes the 60 row and takes the 72 one: 24 % for R and 45 % for L.
  ArcStepError const* e = kArcStepErrors;
  while (e + 1 != std::end(kArcStepErrors) && degrees(step) > e->degrees) ++e;
  warningMessage(kWhere, std::string("Coarse ") + shape + " (conductor " +
                             std::to_string(currentCond) + ") in input file: " + gives + " (" +
                             location() + "). Panels of more than " +
                             numberText(degrees(kCoarseArcStepAngle)) + " and up to " +
                             numberText(e->degrees) + " degrees gave R up to " +
                             std::to_string(e->rPercent) + " % too high and L up to " +
                             std::to_string(e->lPercent) + " % off; " +
                             numberText(kTwoPi / kCoarseArcStepAngle) +
                             " divisions per full turn gave R up to " +
                             std::to_string(kCoarseArcStepRPercent) + " % too high.");
}

}  // namespace surf
