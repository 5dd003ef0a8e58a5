// Inputs that once got past the readers and then aborted, ran for long or
// gave nonsense with exit code 0: each now ends at once with exit code 1 and
// a message that names the conductor or the option and the value.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/testUtil.h"
#include "tests/driver/scratch.h"

namespace {

// Writes one named point block: the opening tag, one coordinate per line, the closing tag. The
// bar, ring and spiral writers below build on it.
std::string point(std::string const& name, double x, double y, double z) {
  auto n = [](double v) {
    std::ostringstream os;
    // 17 significant digits carry a double through the text unchanged. At the stream's default of
    // 6, a y of 100.0001 would be written as 100, and the end-to-end bars that ValidStructuresRun
    // keeps 1e-4 apart would touch.
    os.precision(17);
    os << v;
    return os.str();
  };
  return "{" + name + "\n" + n(x) + "\n" + n(y) + "\n" + n(z) + "\n}" + name + "\n";
}

// Joins conductor bodies into a complete structure file: the length unit (1e-6), the number of
// conductors, then each body in its own {c }c block. A body's position in the list is the
// conductor number that the expected messages quote, so the order of the blocks matters.
std::string structure(std::vector<std::string> const& blocks) {
  std::string s = "{File\n1e-6\n" + std::to_string(blocks.size()) + "\n";
  for (auto const& b : blocks) s += "{c\n" + b + "}c\n";
  return s + "}File\n";
}

// A bar of width 10 (x), thickness 2 (z) and length 100 (y) from (x, y, z).
std::string bar(double x, double y = 0, double z = 0, int type = 1, int nLength = 4) {
  // The edges p1 - p0, p2 - p0 and p3 - p0 are the width, thickness and length. The overlap and
  // contact messages name faces by these vectors, so swapping points here changes the expected
  // texts. Type 4 is the grounded form of type 1.
  return std::to_string(type) + "\n" + point("p0", x, y, z) + point("p1", x + 10, y, z) +
         point("p2", x, y, z + 2) + point("p3", x, y + 100, z) + "2\n1\n" +
         std::to_string(nLength) + "\n5.8e7\n";
}

// Parameters shared by rings and spirals. The defaults form a ring (outer radius 100, inner 90); a
// spiral reads a and b the other way round and has to start from spiralWith. The default p2 - p0 =
// (1, 0, 0) is perpendicular to the thickness vector (0, 0, thickness).
struct Round {
  double a = 100, b = 90, c = 0.1;  // ring: outer, inner, gap; spiral: inner, outer, next inner
  double turns = 2;                  // spiral only
  int nLength = 20;
  double thickness = 2;
  double startX = 1, startZ = 0;  // p2 - p0
};

// Radii and gap go through std::to_string, which writes fixed notation with six decimals: 1e308
// becomes a number of 309 digits before the point, and a value below 5e-7 would become 0. The
// expected messages therefore show the number as the program prints it after reading, such as
// 1e+308. The field turns is ignored here.
std::string ring(Round r) {
  return "2\n" + point("p0", 0, 0, 0) + point("p1", 0, 0, r.thickness) +
         point("p2", r.startX, 0, r.startZ) + std::to_string(r.a) + "\n" + std::to_string(r.b) +
         "\n" + std::to_string(r.c) + "\n2\n1\n" + std::to_string(r.nLength) + "\n5.8e7\n";
}

// Same layout as a ring with one more line, the number of turns, after the three radii. Here a is
// the inner radius, b the outer radius and c the inner radius one turn later.
std::string spiral(Round r) {
  return "3\n" + point("p0", 0, 0, 0) + point("p1", 0, 0, r.thickness) +
         point("p2", r.startX, 0, r.startZ) + std::to_string(r.a) + "\n" + std::to_string(r.b) +
         "\n" + std::to_string(r.c) + "\n" + std::to_string(r.turns) + "\n2\n1\n" +
         std::to_string(r.nLength) + "\n5.8e7\n";
}

// Applies one change to the default ring, so that a case states just what it breaks. The parameter
// is a plain function pointer, which a lambda converts to only if it captures nothing.
Round ringWith(void (*set)(Round&)) {
  Round r;
  set(r);
  return r;
}

// The counterpart of ringWith for spirals; the base values are set before the change is applied,
// so a case can override each of them.
Round spiralWith(void (*set)(Round&)) {
  Round r;
  // A strip 60 - 50 = 10 wide whose radius grows by 80 - 50 = 30 per turn, which leaves 20 between
  // turns. Over the default 2 turns, 40 divisions give 18 degrees per panel.
  r.a = 50, r.b = 60, r.c = 80, r.nLength = 40;
  set(r);
  return r;
}

// Replaces the first occurrence of from. A missing pattern is reported as a test failure and the
// text comes back unchanged, so an edited example file can't silently turn a case into a run on
// the original. The check is an EXPECT because gtest's ASSERT macros return without a value and
// don't compile in a function that returns a string.
std::string replaced(std::string text, std::string const& from, std::string const& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Body of a conductor whose shape comes from the mesh file given with -r, so it holds a type and a
// conductivity but no points. Type 6 is used below for the grounded kind.
const std::string kShapeStr = "5\n5.8e7\n";

// One refused input. Cases are written as brace lists in member order, so mesh stays last with a
// default and can be left out.
struct Case {
  std::string name;
  std::string structure;
  std::vector<std::string> options;
  std::string message;   // a key part of the message
  std::string mesh = "";  // a mesh file, given with -r when not empty
};

// Runs the program on each case and expects exit code 1 with the message on standard output. The
// checks don't stop the loop, so one failing case doesn't hide the following ones; c.name tells
// them apart.
void runCases(std::vector<Case> const& cases) {
  for (auto const& c : cases) {
    std::string dir = drivertest::scratchDir();
    testutil::writeFile(dir + "/s.str", c.structure);
    // File names are relative because the program runs with dir as its working directory.
    std::vector<std::string> args = {"-i", "s.str"};
    if (!c.mesh.empty()) {
      testutil::writeFile(dir + "/m.mesh", c.mesh);
      args.insert(args.end(), {"-r", "m.mesh"});
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The limit of 2 GiB makes an input that slips through and allocates without bound fail
    // instead of exhausting the machine. The cast comes before the shift because 2 << 30 doesn't
    // fit a 32-bit int.
    auto r = testutil::runOmbrixWithMemoryLimit(args, std::size_t(2) << 30, dir);
    // An aborted run also ends with a nonzero code, but as 128 + the signal number, so comparing
    // with exactly 1 tells a refusal from a crash.
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out << r.err;
    // Refused before anything is solved.
    EXPECT_EQ(r.out.find("Sampling frequency"), std::string::npos) << c.name;
  }
}

}  // namespace

// Each case departs from a valid ring or spiral and expects the message for that departure,
// including the offending value.
TEST(BadInput, RingAndSpiralShapes) {
  const std::string in = "Illegal ring (conductor 0) in input file: ";
  const std::string sp = "Illegal spiral (conductor 0) in input file: ";
  // The numbers in the messages follow from the base shapes. A ring with gap 0.1 and one division
  // spans 0.9 * 360 = 324 degrees per panel. A spiral with c = 55 advances 5 per turn, less than
  // its width of 10; with c = 20 it shrinks by 30 per turn and ends at 50 - 2 * 30 = -10; with 2
  // divisions over 2 turns each panel covers 360 degrees. The semicolon in "gapFraction is 1;"
  // keeps that text from matching a longer number such as 1e+308.
  runCases({
      {"ring radii swapped", structure({ring(ringWith([](Round& r) { r.a = 90, r.b = 100; }))}),
       {}, in + "outerRadius is 90; it should be larger than innerRadius (100)"},
      {"ring inner radius 0", structure({ring(ringWith([](Round& r) { r.b = 0; }))}), {},
       in + "innerRadius is 0; it should be positive"},
      {"ring negative gap", structure({ring(ringWith([](Round& r) { r.c = -0.1; }))}), {},
       in + "gapFraction is -0.1; it should be at least 0 and below 1"},
      {"ring gap 1", structure({ring(ringWith([](Round& r) { r.c = 1; }))}), {},
       in + "gapFraction is 1;"},
      {"ring gap 1e308", structure({ring(ringWith([](Round& r) { r.c = 1e308; }))}), {},
       in + "gapFraction is 1e+308;"},
      {"ring zero thickness", structure({ring(ringWith([](Round& r) { r.thickness = 0; }))}), {},
       in + "the thickness vector p1 - p0 is zero"},
      {"ring start along the axis",
       structure({ring(ringWith([](Round& r) { r.startX = 0, r.startZ = 1; }))}), {},
       in + "the start direction p2 - p0 should be perpendicular to the thickness vector"},
      {"ring one division each way", structure({ring(ringWith([](Round& r) { r.nLength = 1; }))}),
       {}, in + "nLength is 1, which gives each panel 324 degrees of the arc"},
      {"spiral radii in ring order",
       structure({spiral(spiralWith([](Round& r) { r.a = 60, r.b = 50; }))}), {},
       sp + "outerRadius is 50; it should be larger than innerRadius (60)"},
      {"spiral outer radius 0", structure({spiral(spiralWith([](Round& r) { r.b = 0; }))}), {},
       sp + "outerRadius is 0; it should be larger than innerRadius (50)"},
      {"spiral negative turns", structure({spiral(spiralWith([](Round& r) { r.turns = -2; }))}),
       {}, sp + "numTurns is -2; it should be positive"},
      {"spiral turns overlap", structure({spiral(spiralWith([](Round& r) { r.c = 55; }))}), {},
       sp + "the turns overlap: nextInnerRadius - innerRadius is 5, less than the strip's width"},
      {"spiral into its centre",
       structure({spiral(spiralWith([](Round& r) { r.c = 20, r.turns = 2; }))}), {},
       sp + "nextInnerRadius is 20, which brings the inner radius to -10"},
      {"spiral one division per turn",
       structure({spiral(spiralWith([](Round& r) { r.nLength = 2; }))}), {},
       sp + "nLength is 2, which gives each panel 360 degrees"},
  });
}

// Covers conductors that intersect and structures whose extent is too large for their conductors
// or panel edges, from both structure and mesh files.
TEST(BadInput, OverlappingBarsAndExtremeExtents) {
  // readFile returns an empty string when the file can't be opened; the replaced calls below then
  // report the missing pattern.
  std::string cshape = testutil::readFile(testutil::sourcePath("examples/cshape.mesh"));
  // Bars at x = 0 and x = 5 share 5 x 100 x 2, and the message gives the smallest of these, 2.
  // Bars 4e6 apart exceed 10000 times their length of 100 but not 1e7 times their edge of 2; bars
  // 1e12 apart exceed both, and the panel edge message is expected. The mesh edits raise the n or
  // p count along with each added node or panel line, so that the geometry, not the count, is what
  // gets refused. For the zero edge, node 48 duplicates the position of node 1 and replaces it in
  // one panel.
  runCases({
      {"bars overlap", structure({bar(0), bar(5)}), {"-d", "2"},
       "The bars of conductors 0 and 1 overlap by 2 length units"},
      {"bar inside a grounded bar", structure({bar(0, 0, 0, 4), bar(2, 10, 0.5)}), {"-d", "0"},
       "The bars of conductors 0 and 1 overlap by"},
      {"ring outer radius 1e308", structure({ring(ringWith([](Round& r) { r.a = 1e308; }))}), {},
       "Error in mesh::checkExtent\n\t The structure spans inf length units"},
      {"ring outer radius 1e20", structure({ring(ringWith([](Round& r) { r.a = 1e20; }))}), {},
       "more than 1e+07 times its shortest panel edge"},
      // 4e6 apart (4e4 of their size) the mutual inductance of EMQS and
      // full wave with -d 0 is some 3 % off.
      {"bars 4e6 apart", structure({bar(0), bar(4e6)}), {"-d", "0"},
       "more than 10000 times its largest conductor"},
      {"bars 1e12 apart", structure({bar(0), bar(1e12)}), {"-d", "0"},
       "more than 1e+07 times its shortest panel edge"},
      // 1.2e8 shortest edges (0.43): the rounding of the coordinates put R
      // 2 % and L 7 % off.
      {"bar 5e7 long on a fine cross-section",
       structure({"1\n" + point("p0", 0, 0, 0) + point("p1", 10, 0, 0) + point("p2", 0, 0, 2) +
                  point("p3", 0, 5e7, 0) + "8\n4\n10\n5.8e7\n"}),
       {"-d", "0"}, "more than 1e+07 times its shortest panel edge (0.434783"},
      // The length of the axis overflows, and the mesh gets points that
      // are not finite.
      {"ring axis of 1e308",
       replaced(testutil::readFile(testutil::sourcePath("examples/ring.str")),
                "      0\n      0\n      2\n   }p1", "      1e308\n      0\n      2\n   }p1"),
       {}, "Node 17 of conductor 0 does not lie at a finite point"},
      {"mesh node at -1e308", structure({kShapeStr}), {},
       "Error in mesh::checkExtent\n\t The structure spans",
       replaced(cshape, "v 0 1 10 0 0", "v 0 1 -1e308 0 0")},
      {"mesh panel edge of length 0", structure({kShapeStr}), {},
       "has length 0: two of its corners lie at one point",
       replaced(replaced(replaced(cshape, "v 0 1 10 0 0", "v 0 1 10 0 0\nv 0 48 10 0 0"),
                         "n 48", "n 49"),
                "Q 0 B  0 1 5 4", "Q 0 B  0 1 48 5")},
      {"mesh file with a repeated panel", structure({kShapeStr}), {}, "lie at one place",
       replaced(replaced(cshape, "p 46", "p 47"), "Q 0 NC 42 46 47 43",
                "Q 0 NC 42 46 47 43\nQ 0 NC 42 46 47 43")},
  });
}

// Conductors that share part of a face are galvanically one, which the
// formulation does not model. Meshed alike, a shared face gave pairs of equal
// panels and a singular system (condition 1e16); a bar on a grounded plane
// gave R = -0.125 ohm, two bars end to end in EMQS Z = 2.4e-16 ohm.
TEST(BadInput, TouchingConductors) {
  // Common start of the messages. Contact has its own wording, apart from the "overlap by" text,
  // since touching bars have no shared volume to measure.
  const std::string touch = "Error in mesh::checkBarOverlap\n\t The bars of conductors 0 and 1 "
                            "touch: ";
  // A grounded bar spanning x from -10 to 20 and y from -10 to 110 with its top at z = 2. A bar
  // placed at (0, 0, 2) rests on it with a margin of 10 on every side, so the contact is the bar's
  // whole bottom face, 10 * 100 = 1000.
  const std::string plane = "4\n" + point("p0", -10, -10, 0) + point("p1", 20, -10, 0) +
                            point("p2", -10, -10, 2) + point("p3", -10, 110, 0) +
                            "2\n1\n2\n5.8e7\n";
  // The expected areas are those of the common rectangle: 100 * 2 = 200 centred at (10, 50, 1) for
  // bars side by side at x = 10, and 10 * 2 = 20 for bars end to end at y = 100. In the side
  // contact case the second bar runs along x, and the end face of the first meets its long side.
  runCases({
      {"bars sharing a face", structure({bar(0), bar(10)}), {"-d", "0"},
       touch + "the face through p1 spanned by p2 - p0 and p3 - p0 of conductor 0 and the face "
               "through p0 spanned by p2 - p0 and p3 - p0 of conductor 1 share 200 square "
               "length units around (10, 50, 1). Conductors that share part of a face are "
               "galvanically one conductor"},
      {"bar on a grounded bar meshed alike", structure({bar(0, 0, 2), bar(0, 0, 0, 4)}),
       {"-d", "0"}, touch + "the face through p0 spanned by p1 - p0 and p3 - p0 of conductor 0"},
      {"bar on a grounded plane", structure({bar(0, 0, 2, 1, 2), plane}), {"-s", "1"},
       touch + "the face through p0 spanned by p1 - p0 and p3 - p0 of conductor 0 and the face "
               "through p2 spanned by p1 - p0 and p3 - p0 of conductor 1 share 1000 square"},
      {"contact on the side of a bar",
       structure({bar(0), "1\n" + point("p0", -5, 100, 0) + point("p1", -5, 110, 0) +
                              point("p2", -5, 100, 2) + point("p3", 15, 100, 0) +
                              "2\n1\n4\n5.8e7\n"}),
       {}, touch + "the face through p3 spanned by p1 - p0 and p2 - p0 of conductor 0"},
      {"bars end to end", structure({bar(0, 0, 0, 1, 2), bar(0, 100, 0, 1, 2)}), {"-d", "0"},
       touch + "the face through p3 spanned by p1 - p0 and p2 - p0 of conductor 0 and the face "
               "through p0 spanned by p1 - p0 and p2 - p0 of conductor 1 share 20 square"},
  });
}

// Structures that can be read but leave no usable port, no non-contact panel, or too few
// ungrounded conductors for -t 1.
TEST(BadInput, NothingToComputeOrFoundLate) {
  std::string cshape = testutil::readFile(testutil::sourcePath("examples/cshape.mesh"));
  // Relabelling this one panel from LC to NC leaves the conductor without a left contact while its
  // geometry stays intact.
  std::string noLeft = replaced(cshape, "Q 0 LC 0 24 25 1", "Q 0 NC 0 24 25 1");
  // Cuts the left contact's quadrilateral 0 24 25 1 along the diagonal 0-25. Both triangles keep
  // its corner order, and the panel count goes up by one, so the triangular shape is the only
  // thing to object to.
  std::string triangles = replaced(replaced(cshape, "p 46", "p 47"), "Q 0 LC 0 24 25 1",
                                   "T 0 LC 0 24 25\nT 0 LC 0 25 1");
  runCases({
      {"all conductors grounded", structure({bar(0, 0, 0, 4), bar(20, 0, 0, 4)}), {},
       "Every conductor of the structure is grounded"},
      {"all grounded, one from a mesh file", structure({"6\n5.8e7\n"}), {},
       "Every conductor of the structure is grounded"},
      {"mesh conductor without a left contact", structure({kShapeStr}), {},
       "The mesh file gives no left contact (LC panels) of conductor 0: a conductor that is not "
       "grounded needs a left and a right contact",
       noLeft},
      // The outer equation has no panel then; the solvers ended in a
      // singular admittance matrix or, with -d 2, an assertion.
      {"mesh conductor of contact panels only", structure({kShapeStr}), {"-d", "2"},
       "Conductor 0 of the mesh file has contact panels only",
       "c 1\nn 8\np 6\nu 1e-06\n"
       "v 0 0 0 0 0\nv 0 1 10 0 0\nv 0 2 10 10 0\nv 0 3 0 10 0\n"
       "v 0 4 0 0 10\nv 0 5 10 0 10\nv 0 6 10 10 10\nv 0 7 0 10 10\n"
       "Q 0 LC 0 1 2 3\nQ 0 RC 4 7 6 5\nQ 0 LC 0 4 5 1\n"
       "Q 0 RC 3 2 6 7\nQ 0 LC 0 3 7 4\nQ 0 RC 1 5 6 2\n"},
      {"mesh contact split into triangles", structure({kShapeStr}), {},
       "Panel 0 of the left contact (LC panels) of conductor 0 is a triangle", triangles},
      {"-t 1 with one conductor", structure({bar(0)}), {"-t", "1"},
       "-t 1: a transmission line needs at least two conductors that are not grounded; the "
       "structure has 1"},
      {"-t 1 next to a grounded bar", structure({bar(0), bar(20, 0, 0, 4)}), {"-t", "1", "-d", "0"},
       "the structure has 1"},
  });
}

// Malformed option values and stray arguments, each given with a valid structure.
TEST(BadInput, OptionValues) {
  // A single plain bar that is acceptable in itself, so a refusal can come only from the option.
  std::string s = structure({bar(0)});
  // Builds the message up to "it should be "; a case appends the permitted values where it checks
  // them too.
  auto illegal = [](std::string const& value, std::string const& option) {
    return "\t Warning in surf:\n\t Illegal value \"" + value + "\" of option -" + option +
           ": it should be ";
  };
  // Ends with an open quote; each case adds the argument and the closing quote, so the whole
  // argument has to match.
  const std::string unexpected = "\t Warning in surf:\n\t Unexpected argument \"";
  // Values such as 1x and 1e6x begin with a valid number, so they check that the entire argument
  // must be consumed; inf parses as a number but isn't finite. The empty value reaches the program
  // as an argument of its own because no shell is involved. With "--" followed by -d, the argument
  // named is -d, whereas a final "--" is named itself.
  runCases({
      {"-l abc", s, {"-l", "abc"}, illegal("abc", "l") + "an integer"},
      {"-d abc", s, {"-d", "abc"}, illegal("abc", "d") + "0 (superLU), 1 (gmres) or 2"},
      {"-d 3", s, {"-d", "3"}, illegal("3", "d")},
      {"-d -1", s, {"-d", "-1"}, illegal("-1", "d")},
      {"-t 1x", s, {"-t", "1x"}, illegal("1x", "t") + "0 or 1"},
      {"-t 2", s, {"-t", "2"}, illegal("2", "t") + "0 or 1"},
      {"-w 1x", s, {"-w", "1x"}, illegal("1x", "w") + "0 or 1"},
      {"-n 1x", s, {"-n", "1x"}, illegal("1x", "n") + "an integer"},
      {"-s abc", s, {"-s", "abc"}, illegal("abc", "s") + "an integer"},
      {"-m 1.5", s, {"-m", "1.5"}, illegal("1.5", "m") + "an integer"},
      {"-b 1e6x", s, {"-b", "1e6x"}, illegal("1e6x", "b") + "a finite number (Hz)"},
      {"-b abc", s, {"-b", "abc"}, illegal("abc", "b")},
      {"-e inf", s, {"-e", "inf"}, illegal("inf", "e")},
      {"-b empty", s, {"-b", ""}, illegal("", "b")},
      {"a bare word", s, {"word"}, unexpected + "word\""},
      {"-", s, {"-"}, unexpected + "-\""},
      {"--", s, {"--"}, unexpected + "--\""},
      {"-- before an option", s, {"--", "-d", "0"}, unexpected + "-d\""},
  });
  // The usage text follows the message.
  auto r = testutil::runOmbrix({"-d", "3"});
  EXPECT_EQ(r.exitCode, 1);
  // The pattern joins the end of the message to the start of the usage text, which checks their
  // order and that nothing comes between them.
  EXPECT_NE(r.out.find("please check.\n\n\t Usage:  ombrix <options>"), std::string::npos) << r.out;
}

// Valid structures near the bounds are not refused: conductors a little
// apart (a bar above a wider grounded plane, bars end to end, a bar whose
// contact faces the side of another) or meeting only along an edge or at a
// corner, bars 1e4 of their size apart, a 50 mm bar whose graded
// cross-section has edges of 0.06 um.
TEST(BadInput, ValidStructuresRun) {
  // The counterpart of the refusals above, guarding against bounds that are too strict. Bars 9e5
  // apart are 9000 times their length of 100, just under the limit of 10000. The bar at (10, 0, 2)
  // shares only the line x = 10, z = 2 with the first one, and the bar at (10, 100, 2) only a
  // point, so the contact area is 0 in both cases.
  struct Run {
    const char* name;
    std::string structure;
    std::string mesh;
  } runs[] = {
      {"bar 1e-4 above a grounded plane",
       structure({bar(0, 0, 2.0001, 1, 2), "4\n" + point("p0", -10, -10, 0) +
                                               point("p1", 20, -10, 0) + point("p2", -10, -10, 2) +
                                               point("p3", -10, 110, 0) + "2\n1\n2\n5.8e7\n"}),
       ""},
      {"contact 0.5 from the side of a bar",
       structure({bar(0), "1\n" + point("p0", -5, 100.5, 0) + point("p1", -5, 110.5, 0) +
                              point("p2", -5, 100.5, 2) + point("p3", 15, 100.5, 0) +
                              "2\n1\n4\n5.8e7\n"}),
       ""},
      {"bars end to end 1e-4 apart", structure({bar(0, 0, 0, 1, 2), bar(0, 100.0001, 0, 1, 2)}),
       ""},
      {"bars along an edge", structure({bar(0), bar(10, 0, 2)}), ""},
      {"bars at a corner", structure({bar(0), bar(10, 100, 2)}), ""},
      {"bars 9e5 apart", structure({bar(0), bar(9e5)}), ""},
      {"50 mm bar, graded cross-section",
       structure({"1\n" + point("p0", 0, 0, 0) + point("p1", 10, 0, 0) + point("p2", 0, 0, 2) +
                  point("p3", 0, 50000, 0) + "24\n8\n1\n5.8e7\n"}),
       ""},
  };
  for (auto const& c : runs) {
    std::string dir = drivertest::scratchDir();
    testutil::writeFile(dir + "/s.str", c.structure);
    // -b and -e are both 1e6, so no range of frequencies is swept. The memory limit is the one
    // runCases uses.
    auto r = testutil::runOmbrixWithMemoryLimit({"-i", "s.str", "-d", "0", "-b", "1e6", "-e", "1e6"},
                                                std::size_t(2) << 30, dir);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.out << r.err;
    // The closing message is checked besides the exit code, so a run that stops early with code 0
    // still fails.
    EXPECT_NE(r.out.find("All impedance matrices dumped"), std::string::npos) << c.name;
  }
}
