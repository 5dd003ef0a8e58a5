// Block-structured text files: line cleaning, blocks, errors, nesting and the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/fileIo.h"
#include "tests/common/testUtil.h"
#include "tests/driver/scratch.h"

namespace {

// Returns the full path, since the tests compare it with Rd_FileName() and with the reader's
// messages.
std::string writeTemp(std::string const& name, std::string const& text) {
  std::string path = drivertest::scratchDir() + "/" + name;
  testutil::writeFile(path, text);
  return path;
}

const char* const kCompareFailed = "\n\t Error in fileIo:string Compare failed ";
const char* const kOpenBlock =
    "\n\t Error in fileIo\n\t Opened Block in the file!  Closing the file anyway.\n";

// err is the compare-failed message for the line read and the expected
// text, ending with the reader's source line number.
bool isCompareFailed(std::string const& err, std::string const& line, std::string const& expected) {
  // The source line number is left open, so edits to fileIo.cc that shift its lines don't break
  // the tests.
  std::string head = std::string(kCompareFailed) + "p=" + line + ", buffer=" + expected +
                     " in fileIo.cc line ";
  if (err.compare(0, head.size(), head) != 0) return false;
  // The tail must be digits and one newline. For "57\n" the first non-digit is at index 2, which
  // is size() - 1; the minimum size of 2 rules out a tail with no digit.
  std::string tail = err.substr(head.size());
  return tail.size() >= 2 && tail.back() == '\n' &&
         tail.find_first_not_of("0123456789") == tail.size() - 1;
}

}  // namespace

TEST(FileIo, CommentsBlanksAndBlocks) {
  std::string path = writeTemp("a.txt",
                               "\n"
                               "  # a comment line\n"
                               "{File\n"
                               "   12      # twelve\n"
                               "* a star comment line\n"
                               "    \t  \n"
                               "3.5*text after a star\n"
                               "\t{blk   \r\n"
                               "  }blk\n"
                               "anything at all\n"
                               "7abc\n"
                               "  -4\r\n"
                               "}File\n");
  // Opening already consumes the "{File" line. The blank line and the comment before it count as
  // lines, so the counter stands at 3.
  ASSERT_NE(Rd_OpenFile(path.c_str()), nullptr);
  EXPECT_EQ(Rd_LineCount(), 3);
  int i = 0;
  int scanned = -5;
  // The return value tells whether a line was read; the optional second argument receives the scan
  // result separately.
  EXPECT_EQ(Rd_Int(&i, &scanned), 1);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(scanned, 1);
  double d = 0.0;
  EXPECT_EQ(Rd_Double(&d), 1);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(Rd_LineCount(), 7);
  // The leading tab, the trailing spaces and the carriage return are stripped before the
  // comparison, so files with CRLF endings match too.
  EXPECT_EQ(Rd_BlockStart("blk"), 1);
  EXPECT_EQ(Rd_BlockEnd("blk"), 1);
  EXPECT_EQ(Rd_BlockStart(""), 1);  // any line
  EXPECT_EQ(Rd_Int(&i), 1);         // text after the number is ignored
  EXPECT_EQ(i, 7);
  EXPECT_EQ(Rd_Int(&i), 1);
  EXPECT_EQ(i, -4);
  EXPECT_STREQ(Rd_FileName(), path.c_str());
  Rd_CloseFile();
  EXPECT_EQ(Rd_FileName(), nullptr);
  EXPECT_EQ(Rd_LineCount(), 0);
}

TEST(FileIo, ScanResults) {
  std::string path = writeTemp("b.txt",
                               "{File\nabc\n99999999999\n-99999999999\n2147483647\nxyz\nnan\n}File\n");
  ASSERT_NE(Rd_OpenFile(path.c_str()), nullptr);
  int i = 5;
  int scanned = 7;
  EXPECT_EQ(Rd_Int(&i, &scanned), 1);  // a line was read, but no number
  EXPECT_EQ(scanned, 0);
  EXPECT_EQ(i, 5);
  // 99999999999 doesn't fit an int. The line is consumed, the result is -1 rather than 0, and the
  // target keeps its old value.
  EXPECT_EQ(Rd_Int(&i, &scanned), 1);
  EXPECT_EQ(scanned, -1);  // beyond the range of int
  EXPECT_EQ(i, 5);
  EXPECT_EQ(Rd_Int(&i, &scanned), 1);
  EXPECT_EQ(scanned, -1);
  // The largest int itself is still in range, so the limit is inclusive.
  EXPECT_EQ(Rd_Int(&i, &scanned), 1);
  EXPECT_EQ(scanned, 1);
  EXPECT_EQ(i, 2147483647);
  double d = 1.25;
  EXPECT_EQ(Rd_Double(&d, &scanned), 1);
  EXPECT_EQ(scanned, 0);
  EXPECT_EQ(d, 1.25);
  EXPECT_EQ(Rd_Double(&d, &scanned), 1);  // scans; whether it is usable is the caller's call
  EXPECT_EQ(scanned, 1);
  EXPECT_TRUE(std::isnan(d));
  // Reading the end mark by hand uses up the line that Rd_CloseFile() looks for, which is why the
  // close below reports an opened block.
  EXPECT_EQ(Rd_BlockEnd("File"), 1);
  // End of file: 0, target unchanged.
  i = 3;
  EXPECT_EQ(Rd_Int(&i, &scanned), 0);
  EXPECT_EQ(scanned, 0);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(Rd_Double(&d), 0);
  EXPECT_EQ(Rd_BlockStart(""), 0);
  EXPECT_EQ(Rd_NextLine(), nullptr);
  // The child closes its own copy of the reader state so that its stderr can be captured. The file
  // is still open in this process and needs the second close.
  auto r = testutil::runInChild([] { Rd_CloseFile(); });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, kOpenBlock);
  Rd_CloseFile();
}

TEST(FileIo, LongPhysicalLinesAreOneLine) {
  // Read in 298-character pieces, the tail of each long line would become a value.
  std::string longComment = "#" + std::string(297, ' ') + "5 tail of the comment";
  // The 9 lies past the # and belongs to the comment, so the next value must be 8.
  std::string longValue = "3" + std::string(5000, ' ') + "# " + std::string(3000, 'x') + " 9";
  std::string path = writeTemp("c.txt", "{File\n" + longComment + "\n" + longValue + "\n8\n}File\n");
  ASSERT_NE(Rd_OpenFile(path.c_str()), nullptr);
  int i = 0;
  int scanned = 0;
  EXPECT_EQ(Rd_Int(&i, &scanned), 1);
  EXPECT_EQ(i, 3);
  // Physical lines are counted, not pieces: "{File" is 1, the long comment 2 and the long value 3.
  EXPECT_EQ(Rd_LineCount(), 3);
  EXPECT_EQ(Rd_Int(&i, &scanned), 1);
  EXPECT_EQ(i, 8);
  EXPECT_EQ(Rd_LineCount(), 4);
  EXPECT_EQ(Rd_BlockEnd("File"), 1);
  EXPECT_EQ(Rd_NextLine(), nullptr);
  Rd_CloseFile();
}

TEST(FileIo, OpenFailures) {
  std::string dir = drivertest::scratchDir();
  testutil::writeFile(dir + "/empty.txt", "");
  testutil::writeFile(dir + "/blank.txt", "\n  \n# only a comment\n*\n");
  // The explicit length 4 keeps the zero bytes; built from the literal alone, the string would
  // stop at the first one and be empty.
  testutil::writeFile(dir + "/zeros.txt", std::string("\0\0\0\n", 4));
  // The last entry is the directory itself. On Linux fopen can open a directory for reading and
  // only the read fails, so a successful fopen isn't enough to report the file as open.
  std::vector<std::string> names = {dir + "/empty.txt", dir + "/blank.txt", dir + "/zeros.txt",
                                    dir + "/missing.txt", dir};
  for (auto const& name : names) {
    auto r = testutil::runInChild([&] {
      FILE* f = Rd_OpenFile(name.c_str());
      std::printf("[%s]", f ? "open" : "null");
      Rd_CloseFile();  // nothing is open: nothing to do
    });
    // A failed open is reported on stdout and control returns to the caller, whereas a failed text
    // comparison goes to stderr and ends the process.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "\n\tFail to open File [" + name + "] for read\n[null]") << name;
    EXPECT_EQ(r.err, "");
  }
  // A null name gives a null result without any message. "(nil)" is how glibc prints a null
  // pointer with %p.
  auto r = testutil::runInChild([] { std::printf("[%p]", static_cast<void*>(Rd_OpenFile(nullptr))); });
  EXPECT_EQ(r.out, "[(nil)]");
}

TEST(FileIo, CompareFailures) {
  struct Case {
    std::string text;
    // The line as cleaned by the reader, which the message shows next to the expected text.
    std::string readLine;
    std::string expected;
    bool readBlock;  // read "{blk" after opening
  } cases[] = {
      {"{ File\n}File\n", "{ File", "{File", false},
      {"File\n}File\n", "File", "{File", false},
      {"{File\n{other\n}File\n", "{other", "{blk", true},
      {"{File\n{blk\n}blk\n{stray\n}File\n", "{stray", "}File", true},
  };
  for (auto const& c : cases) {
    std::string path = writeTemp("d.txt", c.text);
    auto r = testutil::runInChild([&] {
      // The first two cases exit inside this call. "{ File" fails because blanks within a line are
      // kept; only those at its ends are stripped.
      if (!Rd_OpenFile(path.c_str())) return;
      if (c.readBlock) {
        Rd_BlockStart("blk");
        Rd_BlockEnd("blk");
      }
      // Reached by the last case alone: closing expects "}File" but finds "{stray", which is
      // fatal. Running out of file at this point is merely reported.
      Rd_CloseFile();
    });
    EXPECT_EQ(r.exitCode, 1) << c.text;
    EXPECT_TRUE(isCompareFailed(r.err, c.readLine, c.expected)) << r.err;
  }
}

TEST(FileIo, MissingFileEndIsReportedAndClosed) {
  std::string path = writeTemp("e.txt", "{File\n1\n");
  auto r = testutil::runInChild([&] {
    ASSERT_NE(Rd_OpenFile(path.c_str()), nullptr);
    int i = 0;
    Rd_Int(&i);
    // The next read finds the end of the file instead of "}File". The message goes to stderr, the
    // file is closed all the same, and the child carries on to print.
    Rd_CloseFile();
    std::printf("after %d", i);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, kOpenBlock);
  EXPECT_EQ(r.out, "\n\tFile [" + path + "] has been opened for read\n\n\tFile [" + path +
                       "] has been closed for read\nafter 1");
}

TEST(FileIo, NestedFilesAndStackLimit) {
  std::string dir = drivertest::scratchDir();
  std::vector<std::string> names;
  // Each file holds 100 + k and 200 + k, so a value shows both which file it came from and how far
  // that file has been read. 22 files are one more than the limit.
  for (int k = 0; k < 22; ++k) {
    names.push_back(dir + "/f" + std::to_string(k) + ".txt");
    testutil::writeFile(names.back(), "{File\n" + std::to_string(100 + k) + "\n" +
                                          std::to_string(200 + k) + "\n}File\n");
  }
  // Two files: the outer one resumes where it was.
  ASSERT_NE(Rd_OpenFile(names[0].c_str()), nullptr);
  int i = 0;
  Rd_Int(&i);
  EXPECT_EQ(i, 100);
  ASSERT_NE(Rd_OpenFile(names[1].c_str()), nullptr);
  Rd_Int(&i);
  EXPECT_EQ(i, 101);
  Rd_Int(&i);
  EXPECT_EQ(i, 201);
  // Both values of the inner file have been read, so its "}File" is next. Closing brings back the
  // outer file's name, position and line count, which is 2 for "{File" and 100.
  Rd_CloseFile();
  EXPECT_STREQ(Rd_FileName(), names[0].c_str());
  EXPECT_EQ(Rd_LineCount(), 2);
  Rd_Int(&i);
  EXPECT_EQ(i, 200);
  Rd_CloseFile();
  EXPECT_EQ(Rd_FileName(), nullptr);

  // 21 files may be open at once (one current, 20 saved); the 22nd is refused.
  auto r = testutil::runInChild([&] {
    for (int k = 0; k < 22; ++k) {
      if (!Rd_OpenFile(names[static_cast<size_t>(k)].c_str())) return;
      // Printed to stderr after each successful open, so the numbers and the final error arrive in
      // one stream and in order; the open messages go to stdout.
      std::fprintf(stderr, "%d ", k);
    }
  });
  EXPECT_EQ(r.exitCode, 1);
  std::string opened;
  for (int k = 0; k < 21; ++k) opened += std::to_string(k) + " ";
  EXPECT_EQ(r.err, opened +
                       "\n\t Error in fileIo:\t\n number of files to be written or read exceeds "
                       "the internal limitation\n");
}

TEST(FileIo, WriterOutputReadsBack) {
  std::string dir = drivertest::scratchDir();
  std::string path = dir + "/w.txt";
  auto r = testutil::runInChild([&] {
    ASSERT_NE(Wr_OpenFile(path.c_str()), nullptr);
    Wr_Int(5, "count");
    Wr_Double(2.5, "size");
    // A null comment writes nothing: the expected body has no line between size and note.
    Wr_Comment(nullptr);
    Wr_Comment("note");
    Wr_BlockStart("blk");
    // A null label still gets the padding after the number, so this line ends in blanks.
    Wr_Int(-7, nullptr);
    Wr_Space();
    Wr_BlockEnd("blk");
    Wr_RawLine("42");
    Wr_CloseFile();
  });
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "\n\tFile [" + path + "] has been opened for write\n\n\tFile [" + path +
                       "] has been closed for write\n");
  std::string text = testutil::readFile(path);
  // Head: two comments (the date line ends with its own newline), then the block.
  EXPECT_EQ(text.rfind("   #This file was generated by  ", 0), 0u) << text;
  // The date changes from run to run, so the head is checked by its landmarks and only the body is
  // compared in full.
  size_t date = text.find("\n   #date:  ");
  ASSERT_NE(date, std::string::npos) << text;
  size_t bodyStart = text.find("\n\n{File\n", date);
  ASSERT_NE(bodyStart, std::string::npos) << text;
  // date points at the newline before the date line, so the search starts one further on. The next
  // newline must be the one that ends that line.
  EXPECT_EQ(text.find('\n', date + 1), bodyStart);  // the date line, then an empty line
  std::string body = text.substr(bodyStart + 2);
  // Within blk, lines are indented by three more: a label would start after 3 + 1 + 17 = 21
  // characters outside it and after 6 + 2 + 16 = 24 inside. The raw line gets no indent.
  EXPECT_EQ(body, "{File\n" +
                      std::string(3, ' ') + "5" + std::string(17, ' ') + "count\n" +
                      std::string(7, ' ') + "2.500000" + std::string(8, ' ') + "size\n" +
                      "      #note\n"
                      "   {blk\n" +
                      std::string(6, ' ') + "-7" + std::string(16, ' ') + "\n" +
                      "\n"
                      "   }blk\n"
                      "42\n"
                      "}File\n"
                      "\n"
                      "   #--- End of file\n");

  // The generated comments ahead of "{File" are skipped on opening, so written files can be read
  // without editing.
  ASSERT_NE(Rd_OpenFile(path.c_str()), nullptr);
  int i = 0;
  double d = 0.0;
  Rd_Int(&i);
  EXPECT_EQ(i, 5);
  // The label "size" after the number is ignored, as is any text after a value.
  Rd_Double(&d);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(Rd_BlockStart("blk"), 1);
  Rd_Int(&i);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(Rd_BlockEnd("blk"), 1);
  Rd_Int(&i);
  EXPECT_EQ(i, 42);
  // Every line up to "}File" has been read, so this close must stay silent on stderr. It runs in a
  // child for the capture; the parent closes its own copy afterwards.
  auto c = testutil::runInChild([] { Rd_CloseFile(); });
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_EQ(c.err, "");
  Rd_CloseFile();
}

TEST(FileIo, LineLengthLimit) {
  const size_t limit = 1048576;
  std::string path = writeTemp("g.txt", "{File\n5" + std::string(limit - 1, ' ') + "\n6" +
                                            std::string(limit, ' ') + "\n}File\n");
  auto r = testutil::runInChild([&] {
    if (!Rd_OpenFile(path.c_str())) return;
    int i = 0;
    Rd_Int(&i);
    std::printf("%d\n", i);
    // The process ends inside the next read, so the 5 is flushed first.
    std::fflush(stdout);
    // The length is measured before trailing blanks are stripped; otherwise this line would shrink
    // to "6" and pass.
    Rd_Int(&i);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "\n\tFile [" + path + "] has been opened for read\n5\n");
  EXPECT_EQ(r.err, "\n\t Error in fileIo:\t\n line 3 of file [" + path +
                       "] is longer than 1048576 characters\n");
}
