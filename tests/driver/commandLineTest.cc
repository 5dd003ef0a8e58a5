// The command line and the structure file, black-box: exit code and exact output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/testUtil.h"
#include "tests/driver/scratch.h"

namespace {

using Lines = std::vector<std::string>;

// Comes first on standard output, so the expected texts below begin with it; -v prints it once
// more, which makes two.
const std::string kBanner = "\n\t ombrix v1.0  07/01/03\n\t OMBRIX impedance extraction program\n";

const std::string kWrongOptions =
    "\n\n\t Warning in surf:\n\t Wrong command line options\n\t please check.\n";

// Goes to standard error while the run carries on and ends with exit code 0: a missing end line is
// reported but isn't fatal.
const std::string kOpenBlock =
    "\n\t Error in fileIo\n\t Opened Block in the file!  Closing the file anyway.\n";

// The arguments are the settings in force when the text is printed, not fixed defaults: -d 0
// before -h makes the last line of the solver option read DIRECT.
std::string usage(std::string const& simu = "MQS", std::string const& solver = "ITERATIVE_WITH_rEZU",
                  int tline = 0, int check = 0) {
  // Compared letter by letter with the program's output, so the spelling, the blank after "pelzor
  // input file." and the line breaks must stay as the program prints them.
  return "\n\t Usage:  ombrix <options>"
         "\n\t Where the options are:"
         "\n\t -i <input structure file name>"
         "\n\t -r <input mesh file name>"
         "\n\t -o <output mesh file name>"
         "\n\t    A patran-like format mesh file will be generated."
         "\n\t    If combined with -r, it generates a pelzor input file. "
         "\n\t    This option could be used to visualize mesh"
         "\n\t -s <simulation type>"
         "\n\t    0: MQS, 1: EMQS, 2: Full_Wave"
         "\n\t    default is " + simu +
         "\n\t -b <begin of the frequncy range>"
         "\n\t    default is 1e+09Hz"
         "\n\t -e <end of the frequncy range>"
         "\n\t    default is 1e+09Hz"
         "\n\t -n <number of frequency sampling points>"
         "\n\t    default is 1"
         "\n\t -m <frequency sampling method>"
         "\n\t    0:LOGARITHMIC, 1:LINEAR"
         "\n\t    default is LOGRITHMIC"
         "\n\t -d <solver type>"
         "\n\t    0: superLU, 1: gmres, 2: gmres+rezu"
         "\n\t    default is " + solver +
         "\n\t -l <column index of the admittance matrix>"
         "\n\t    default is extracting the whole matrix."
         "\n\t -t <transmission line switch>"
         "\n\t    1: treat the structure as a T-line and short one end"
         "\n\t    0: treat it as a regular 3D structure"
         "\n\t    default is " + std::to_string(tline) +
         "\n\t -w <check panel size>"
         "\n\t    0: do not check, 1: check"
         "\n\t    default is " + std::to_string(check) +
         "\n\t -h Print this message and Exit"
         "\n\t -v Print Version Number and Exit\n\n";
}

std::string opened(std::string const& f) { return "\n\tFile [" + f + "] has been opened for read\n"; }
std::string closed(std::string const& f) { return "\n\tFile [" + f + "] has been closed for read\n"; }
std::string failOpen(std::string const& f) { return "\n\tFail to open File [" + f + "] for read\n"; }
// The frame of a fatal message. It stands last in the expected standard output, and the runs that
// print it end with exit code 1.
std::string error(std::string const& where, std::string const& what) {
  return "\n\t Error in " + where + "\n\t " + what + "\n\t Exit ... \n";
}
std::string condError(std::string const& what) { return error("condInfo:", what); }

// One bar block: 27 lines, from the block start to the block end.
Lines barBlock(int type, int x0 = 0) {
  // The bar is 10 wide, 2 thick and 1000 long, and x0 shifts it in x. Blocks 20 apart leave a gap
  // of 10 between them. The four numbers at the end are nWidth, nThickness, nLength and the
  // conductivity.
  std::string x = std::to_string(x0), x1 = std::to_string(x0 + 10);
  return {"{c", std::to_string(type),
          "{p0", x, "0", "0", "}p0",
          "{p1", x1, "0", "0", "}p1",
          "{p2", x, "0", "2", "}p2",
          "{p3", x, "1000", "0", "}p3",
          "4", "2", "10", "5.8e7", "}c"};
}

Lines structure(std::vector<Lines> const& blocks, std::string const& count = "") {
  Lines l = {"{File", "1e-6", count.empty() ? std::to_string(blocks.size()) : count};
  for (auto const& b : blocks) l.insert(l.end(), b.begin(), b.end());
  l.push_back("}File");
  return l;
}

// The one-bar file: line 2 unit, 3 count, 5 type, 26-28 divisions, 29 conductivity.
Lines barFile() { return structure({barBlock(1)}); }

std::string join(Lines const& l, std::string const& eol = "\n") {
  std::string s;
  for (auto const& line : l) s += line + eol;
  return s;
}

// Line n (from 1) replaced.
std::string withLine(Lines l, size_t n, std::string const& text) {
  // The copy is changed, not the caller's lines. The text may itself hold a line break and so put
  // two lines in place of one, and at() throws on a line that doesn't exist.
  l.at(n - 1) = text;
  return join(l);
}

// The first n lines only.
std::string firstLines(Lines l, size_t n) {
  // Makes a file that ends early. n must not exceed the number of lines, or resize would add empty
  // ones.
  l.resize(n);
  return join(l);
}

// n counts from 1 and must name an existing line; later lines move up by one.
std::string withoutLine(Lines l, size_t n) {
  l.erase(l.begin() + static_cast<long>(n - 1));
  return join(l);
}

Lines rectSpiralFile() {
  Lines b = {"{c", "7", "2", "0", "0", "10", "5", "2", "50", "2", "1", "5", "5.8e7",
             "{s", "0", "0", "0", "}s", "{d", "1", "0", "0", "}d", "{n", "0", "0", "1", "}n", "}c"};
  return structure({b});
}

// Cases are filled in by position, so the order of the members counts. A closing "false, true"
// asks for an exact standard error and for the start of standard output.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // a name ending in "/" is a directory
  int exitCode;
  std::string out;
  std::string err;
  bool errIsPrefix = false;  // err is the start of standard error
  bool outIsPrefix = false;  // out is the start of standard output (the run goes on)
};

// The files of a case are written into the directory the run starts in, so the arguments can name
// them without a path. The text comparisons are exact unless a prefix is asked for.
void runCases(std::vector<Case> const& cases) {
  for (auto const& c : cases) {
    std::string dir = drivertest::scratchDir();
    for (auto const& f : c.files) {
      if (!f.first.empty() && f.first.back() == '/')
        mkdir((dir + "/" + f.first).c_str(), 0755);
      else
        testutil::writeFile(dir + "/" + f.first, f.second);
    }
    auto r = testutil::runOmbrix(c.args, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    // substr stops at the end of a shorter output, which then differs from the expected start and
    // fails the check.
    if (c.outIsPrefix)
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.name;
    else
      EXPECT_EQ(r.out, c.out) << c.name;
    if (c.errIsPrefix)
      EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.name;
    else
      EXPECT_EQ(r.err, c.err) << c.name;
  }
}

const std::string kS = "s.str";
// What a run prints up to the point where the structure file has been read whole. Errors found
// later follow this text; for an error inside a conductor block the closed line is missing.
const std::string kReadOk = kBanner + opened(kS) + closed(kS);

// The compare-failed message up to the reader's source line number.
std::string compareFailed(std::string const& line, std::string const& expected) {
  // p is the line found in the file, buffer the line that was due. The message goes on with a
  // number, so the cases that use it compare just the start of standard error.
  return "\n\t Error in fileIo:string Compare failed p=" + line + ", buffer=" + expected +
         " in fileIo.cc line ";
}

}  // namespace

// Options take effect in order, and -h or -v ends the run at once: -v -h prints the banner twice
// and no usage. -h, -v and an empty command line give 0, -c and -u give 2 with the usage, an
// unknown option or a missing value gives 1. -h shows -s 7 as it stands, while -s 3 in a run is
// refused once the structure file has been read.
TEST(CommandLine, OptionsUsageAndExitCodes) {
  std::map<std::string, std::string> bar = {{kS, join(barFile())}};
  runCases({
      {"no arguments", {}, {}, 0, kBanner + usage(), ""},
      {"-h", {"-h"}, {}, 0, kBanner + usage(), ""},
      {"-v", {"-v"}, {}, 0, kBanner + kBanner, ""},
      {"-v -h", {"-v", "-h"}, {}, 0, kBanner + kBanner, ""},
      {"-c 5", {"-c", "5"}, {}, 2, kBanner + usage(), ""},
      {"-u 1 after -i", {"-i", kS, "-u", "1"}, bar, 2, kBanner + usage(), ""},
      {"-x", {"-x"}, {}, 1, kBanner + kWrongOptions + usage(), ""},
      {"-b without value", {"-i", kS, "-b"}, bar, 1, kBanner + kWrongOptions + usage(), ""},
      {"-d 0 -h", {"-d", "0", "-h"}, {}, 0, kBanner + usage("MQS", "DIRECT"), ""},
      {"-d 1 -t 1 -w 1 -h", {"-d", "1", "-t", "1", "-w", "1", "-h"}, {}, 0,
       kBanner + usage("MQS", "ITERATIVE", 1, 1), ""},
      {"-t 0 -w 0 -s 2 -h", {"-t", "0", "-w", "0", "-s", "2", "-h"}, {}, 0,
       kBanner + usage("FULL_WAVE"), ""},
      {"-s 7 -h", {"-s", "7", "-h"}, {}, 0, kBanner + usage("7"), ""},
      {"-s -1 -h", {"-s", "-1", "-h"}, {}, 0, kBanner + usage("-1"), ""},
      // The sample is rebuilt after the loop: -h still shows the defaults.
      {"-b -e -n -h", {"-b", "1e6", "-e", "1e9", "-n", "4", "-m", "1", "-h"}, {}, 0,
       kBanner + usage(), ""},
      {"-d 0 run", {"-d", "0", "-i", kS}, bar, 0, kReadOk, "", false, true},
      {"sweep run", {"-b", "1e6", "-e", "1e9", "-n", "4", "-m", "1", "-i", kS, "-o", "m.mesh"}, bar, 0, kReadOk, "", false, true},
      {"unreadable -b", {"-b", "abc", "-i", kS, "-o", "m.mesh"}, bar, 1,
       kBanner + "\n\n\t Warning in surf:\n\t Illegal value \"abc\" of option -b: it should be a "
                 "finite number (Hz)\n\t please check.\n" + usage(),
       ""},
      {"-s 3", {"-s", "3", "-i", kS}, bar, 1,
       kReadOk + error("surfMain : checkCmdLineParameter",
                       "Illegal simulation type, Please check command line options!! "),
       ""},
      {"no -i", {"-d", "0"}, {}, 1, kBanner + condError("Fail to open input file!"), ""},
  });
}

// With no -b or -e the range is the single point 1e9, so -n -3 is reported as not matching the
// range; with a range of some width the count itself is named. The case of -m 2 also has -b above
// -e, and the method is what gets reported.
TEST(CommandLine, FrequencyOptions) {
  std::map<std::string, std::string> bar = {{kS, join(barFile())}};
  // Standard output carries the general message, standard error the exact reason. No opened line
  // precedes it, because the structure file hasn't been touched yet.
  std::string dataError =
      kBanner + error("frequencySample : frequencySample", "Illegal frequency sampling data");
  runCases({
      // Checked before the structure file is read.
      {"-n -3 with a range", {"-n", "-3", "-b", "1e6", "-e", "1e9", "-i", "missing.str"}, {}, 1,
       dataError, "Number of frequency sampling points should be positive!\n"},
      {"-n -3", {"-n", "-3", "-i", kS}, bar, 1, dataError,
       "Inconsistant frequency range and sampling number!\n"},
      {"-n huge negative", {"-n", "-99999999999", "-b", "1", "-e", "2", "-i", kS}, bar, 1,
       dataError, "Number of frequency sampling points should be positive!\n"},
      {"-b > -e", {"-b", "1e9", "-e", "1e6", "-n", "3", "-i", kS}, bar, 1, dataError,
       "Begin of the frequency range should be less than end of the frequency range!\n"},
      {"-m 2", {"-m", "2", "-b", "1e9", "-e", "1e6", "-i", kS}, bar, 1,
       kBanner + error("frequencySample : frequencySample", "Illegal frequency sampling method"),
       ""},
  });
}

// -l counts conductors from 0, grounded ones included: of three bars, 2 is the last valid index
// and 3 is too large. Index 1 is the grounded bar and is refused as such. A negative index stands
// for the whole matrix, and 99999999999, beyond a 32-bit int, is still reported as too large.
TEST(CommandLine, ColumnIndex) {
  std::map<std::string, std::string> three = {
      {kS, join(structure({barBlock(1, 0), barBlock(4, 20), barBlock(1, 40)}))}};
  // The grounded shape comes first here, so it has index 0 and the bar index 1. With -l 1 the
  // column check passes and the run gets as far as the mesher.
  std::map<std::string, std::string> shape6 = {
      {kS, join(structure({{"{c", "6", "5.8e7", "}c"}, barBlock(1)}))}};
  std::string grounded = error("surfMain : main()", "column index is that of a grounded conductor");
  std::string tooLarge = error("surfMain : main()", "column index of admmitance matrix is too large");
  runCases({
      {"-l 1 on type 4", {"-l", "1", "-i", kS}, three, 1, kReadOk + grounded, ""},
      {"-l 0 on type 6", {"-l", "0", "-i", kS}, shape6, 1, kReadOk + grounded, ""},
      // A grounded shape needs a mesh file: without -r the mesher rejects it.
      {"-l 1 next to type 6", {"-l", "1", "-i", kS}, shape6, 1,
       kReadOk + error("mesh::generateMesh", "Illegal condType in input file"), ""},
      {"-l 2 counts grounded ones", {"-l", "2", "-i", kS, "-o", "m.mesh"}, three, 0, kReadOk, "", false, true},
      {"-l 3 too large", {"-l", "3", "-i", kS}, three, 1, kReadOk + tooLarge, ""},
      {"-l beyond int", {"-l", "99999999999", "-i", kS}, three, 1, kReadOk + tooLarge, ""},
      {"-l -5 whole matrix", {"-l", "-5", "-i", kS, "-o", "m.mesh"}, three, 0, kReadOk, "", false, true},
      // The simulation type is checked first.
      {"-s 3 before -l", {"-s", "3", "-l", "9", "-i", kS}, three, 1,
       kReadOk + error("surfMain : checkCmdLineParameter",
                       "Illegal simulation type, Please check command line options!! "),
       ""},
  });
}

TEST(CommandLine, StructureFileOpenAndFrame) {
  Lines bar = barFile();
  std::string garbage;
  // 37 is odd, so i * 37 + 11 modulo 256 goes through all 256 byte values, twice in 512 steps. The
  // content is the same in each run and includes zero bytes and line breaks.
  for (int i = 0; i < 512; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  std::string openFail = condError("Fail to open input file!");
  // The comment in the long-line case has 1 + 297 + 6 = 304 characters and stands just before
  // nWidth. If it were split, "7 tail" could pass for data. The longest line accepted is 1048576 =
  // 2^20 characters, which /dev/zero, having no line ends, goes past.
  runCases({
      {"missing file", {"-i", "missing.str"}, {}, 1, kBanner + failOpen("missing.str") + openFail, ""},
      {"empty file", {"-i", kS}, {{kS, ""}}, 1, kBanner + failOpen(kS) + openFail, ""},
      {"comments only", {"-i", kS}, {{kS, "# nothing\n\n  * here\n"}}, 1,
       kBanner + failOpen(kS) + openFail, ""},
      {"a directory", {"-i", "d"}, {{"d/", ""}}, 1, kBanner + failOpen("d") + openFail, ""},
      {"endless zeros", {"-i", "/dev/zero"}, {}, 1, kBanner,
       "\n\t Error in fileIo:\t\n line 1 of file [/dev/zero] is longer than 1048576 characters\n"},
      {"binary garbage", {"-i", kS}, {{kS, garbage}}, 1, kBanner,
       "\n\t Error in fileIo:string Compare failed p=", true},
      {"blank in {File", {"-i", kS}, {{kS, withLine(bar, 1, "{ File")}}, 1, kBanner,
       compareFailed("{ File", "{File"), true},
      {"stray line before }File", {"-i", kS}, {{kS, withLine(bar, 31, "{extra\n}File")}}, 1,
       kBanner + opened(kS), compareFailed("{extra", "}File"), true},
      {"no }File", {"-i", kS, "-o", "m.mesh"}, {{kS, firstLines(bar, 30)}}, 0, kReadOk, kOpenBlock, false, true},
      {"no conductor end line", {"-i", kS, "-o", "m.mesh"}, {{kS, withoutLine(bar, 30)}}, 0, kReadOk, kOpenBlock, false, true},
      {"CRLF line ends", {"-i", kS, "-o", "m.mesh"}, {{kS, join(bar, "\r\n")}}, 0, kReadOk, "", false, true},
      {"long comment line", {"-i", kS, "-o", "m.mesh"},
       {{kS, withLine(bar, 25, "}p3\n#" + std::string(297, ' ') + "7 tail")}}, 0, kReadOk, "", false, true},
      // Both are read; only a mesh file can give an other shape, and a
      // rectangular spiral without segments cannot be meshed.
      {"other-shape file", {"-i", kS}, {{kS, join(structure({{"{c", "5", "1e7", "}c"}}))}}, 1,
       kReadOk + error("mesh::generateMesh", "Illegal condType in input file"), ""},
      {"rect-spiral file without segments", {"-i", kS},
       {{kS, withLine(rectSpiralFile(), 6, "0")}}, 1,
       kReadOk + error("mesh::generateMesh",
                       "Illegal rectangular spiral (conductor 0) in input file: the path has no "
                       "segment: numExtraSegments + 4 numFullTurns + 2 numHalfTurns is 0"),
       ""},
      {"rect-spiral file", {"-i", kS, "-o", "m.mesh"}, {{kS, join(rectSpiralFile())}}, 0,
       kReadOk, "", false, true},
  });
}

// A file cut after line n gives "ends after line n" for most fields, whereas a missing unit, count
// or type has a message of its own without a line number. A bad value is reported with the line it
// stands on.
TEST(CommandLine, StructureFileErrors) {
  Lines bar = barFile();
  Lines two = structure({barBlock(1), barBlock(1, 20)});
  Lines rect = rectSpiralFile();
  std::string at = " of file s.str";
  // message holds just the part that differs from case to case; the banner, the opened line and
  // the error frame are added below.
  struct Err {
    std::string name;
    std::string text;
    std::string message;
  } errs[] = {
      {"no unit", firstLines(bar, 1), "Fail to read unit defined in the input file!"},
      {"unit not a number", withLine(bar, 2, "micron"),
       "Fail to read unit: line 2" + at + " does not hold a number"},
      {"unit 0", withLine(bar, 2, "0"),
       "Illegal unit in input file: it should be positive (line 2" + at + ")"},
      {"unit negative", withLine(bar, 2, "-1e-6"),
       "Illegal unit in input file: it should be positive (line 2" + at + ")"},
      {"unit nan", withLine(bar, 2, "nan"),
       "Fail to read unit: line 2" + at + " holds a number that is not finite"},
      {"unit overflows", withLine(bar, 2, "1e999"),
       "Fail to read unit: line 2" + at + " holds a number that is not finite"},
      {"no count", firstLines(bar, 2), "Fail to read numCond defined in the input file!"},
      {"count not a number", withLine(bar, 3, "one"),
       "Fail to read number of conductors: line 3" + at + " does not hold a number"},
      {"count 0", withLine(bar, 3, "0"),
       "Illegal number of conductors in input file: it should be at least 1 (line 3" + at + ")"},
      {"count negative", withLine(bar, 3, "-2"),
       "Illegal number of conductors in input file: it should be at least 1 (line 3" + at + ")"},
      {"count beyond int", withLine(bar, 3, "99999999999"),
       "Fail to read number of conductors: line 3" + at + " holds an integer out of range"},
      // "}File" is taken as the next block's start line; the type is then missing.
      {"count huge", withLine(bar, 3, "2000000000"), "Fail to read condType defined in the input file!"},
      {"count too large", withLine(bar, 3, "2"), "Fail to read condType defined in the input file!"},
      {"no conductor block", firstLines(bar, 3),
       "Fail to read the start line of conductor 0: file s.str ends after line 3"},
      {"no type", firstLines(bar, 4), "Fail to read condType defined in the input file!"},
      {"type 0", withLine(bar, 5, "0"), "Illegal structure type in input file"},
      {"type -1", withLine(bar, 5, "-1"), "Illegal structure type in input file"},
      {"type 8", withLine(bar, 5, "8"), "Illegal structure type in input file"},
      {"type not a number", withLine(bar, 5, "bar"),
       "Fail to read condType of conductor 0: line 5" + at + " does not hold a number"},
      {"no point", firstLines(bar, 5),
       "Fail to read the start line of p0 of conductor 0: file s.str ends after line 5"},
      {"end inside a point", firstLines(bar, 12),
       "Fail to read p1.y of conductor 0: file s.str ends after line 12"},
      {"no point end", firstLines(bar, 14),
       "Fail to read the end line of p1 of conductor 0: file s.str ends after line 14"},
      {"coordinate not a number", withLine(bar, 13, "abc"),
       "Fail to read p1.y of conductor 0: line 13" + at + " does not hold a number"},
      {"coordinate inf", withLine(bar, 13, "-inf"),
       "Fail to read p1.y of conductor 0: line 13" + at + " holds a number that is not finite"},
      {"division not a number", withLine(bar, 26, "four"),
       "Fail to read nWidth of conductor 0: line 26" + at + " does not hold a number"},
      {"division 0", withLine(bar, 26, "0"),
       "Illegal nWidth of conductor 0 in input file: it should be at least 1 (line 26" + at + ")"},
      {"division beyond int", withLine(bar, 27, "3000000000"),
       "Fail to read nThickness of conductor 0: line 27" + at + " holds an integer out of range"},
      {"division negative", withLine(bar, 28, "-3"),
       "Illegal nLength of conductor 0 in input file: it should be at least 1 (line 28" + at + ")"},
      {"no conductivity", firstLines(bar, 28),
       "Fail to read conductivity of conductor 0: file s.str ends after line 28"},
      {"conductivity 0", withLine(bar, 29, "0"),
       "Illegal conductivity of conductor 0 in input file: it should be positive (line 29" + at + ")"},
      {"conductivity negative", withLine(bar, 29, "-5.8e7"),
       "Illegal conductivity of conductor 0 in input file: it should be positive (line 29" + at + ")"},
      {"conductivity nan", withLine(bar, 29, "NaN"),
       "Fail to read conductivity of conductor 0: line 29" + at + " holds a number that is not finite"},
      {"no conductor end", firstLines(bar, 29),
       "Fail to read the end line of conductor 0: file s.str ends after line 29"},
      {"second conductor", withLine(two, 3 + 27 + 23, "x"),
       "Fail to read nWidth of conductor 1: line 53" + at + " does not hold a number"},
      {"rect spiral negative turns", withLine(rect, 6, "-1"),
       "Illegal numFullTurns of conductor 0 in input file: it should be at least 0 (line 6" + at + ")"},
      {"rect spiral no width divisions", withLine(rect, 13, "0"),
       "Illegal nwinc of conductor 0 in input file: it should be at least 1 (line 13" + at + ")"},
      {"rect spiral end inside normal", firstLines(rect, 29),
       "Fail to read normal.z of conductor 0: file s.str ends after line 29"},
      {"other shape without conductivity", join({"{File", "1", "1", "{c", "5"}),
       "Fail to read conductivity of conductor 0: file s.str ends after line 5"},
  };
  // The expected output has opened but not closed, since these runs end while the file is being
  // read, and standard error must stay empty.
  std::vector<Case> cases;
  for (auto const& e : errs)
    cases.push_back({e.name, {"-i", kS}, {{kS, e.text}}, 1, kBanner + opened(kS) + condError(e.message), ""});
  runCases(cases);
}

// The examples are named by their path in the source tree, while the run starts in a scratch
// directory. m.mesh is written there, and the examples stay as they are.
TEST(CommandLine, ShippedExamplesRead) {
  // extra holds the options one example needs: cshape gets its mesh with -r, and its report then
  // speaks of reading panels, not of generating them.
  struct Example {
    const char* name;
    std::vector<std::string> extra;
    int exitCode;
    const char* report;
  } examples[] = {
      {"bar", {}, 0, "\t Panels and nodes have been generated\n"},
      {"twobars", {}, 0, "\t Panels and nodes have been generated\n"},
      {"grounded", {}, 0, "\t Panels and nodes have been generated\n"},
      {"ring", {}, 0, "\t Panels and nodes have been generated\n"},
      {"spiral", {}, 0, "\t Panels and nodes have been generated\n"},
      {"thickbar", {}, 0, "\t Panels and nodes have been generated\n"},
      {"rectspiral", {}, 0, "\t Panels and nodes have been generated\n"},
      {"cshape", {"-r", testutil::sourcePath("examples/cshape.mesh")}, 0,
       "\t Panels and nodes have been read from file  "},
  };
  for (auto const& e : examples) {
    std::string path = testutil::sourcePath(std::string("examples/") + e.name + ".str");
    // Writing the mesh ends the run after the structure and the mesh are read.
    std::vector<std::string> args = {"-i", path, "-o", "m.mesh"};
    args.insert(args.end(), e.extra.begin(), e.extra.end());
    auto r = testutil::runOmbrix(args, drivertest::scratchDir());
    EXPECT_EQ(r.exitCode, e.exitCode) << e.name;
    std::string start = kBanner + opened(path) + closed(path);
    EXPECT_EQ(r.out.substr(0, start.size()), start) << e.name;
    // The report may stand anywhere after the start checked above, so it is searched for and the
    // text in between is left open.
    EXPECT_NE(r.out.find(e.report), std::string::npos) << e.name << r.out;
    EXPECT_EQ(r.err, "") << e.name;
  }
}
