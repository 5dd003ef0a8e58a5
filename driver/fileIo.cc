/*
 * Reads and writes text files of nested blocks with one value per line. Each direction has its own
 * current descriptor and stack: opening a file pushes the current one and closing pops it back, so
 * nested files must be closed in reverse order. Number and block readers get their text from
 * Rd_NextLine, which strips comments and blank lines inside one shared buffer. Output passes
 * through writeLine, with indentation taken from the block level. Errors that cannot be reported
 * to the caller print to standard error and end the process.
 */
#include "driver/fileIo.h"

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "inc/constants.h"
#include "inc/fatalExit.h"

namespace {

struct FileDesc {
  // Borrowed, not copied: the caller's string must outlive the open file, because the closing
  // message and Rd_FileName still use it.
  const char* fileName = nullptr;
  // When reading, counts physical lines, skipped ones included; when writing, grows by one per
  // writeLine call.
  int lineCount = 0;
  FILE* stream = nullptr;
  // Number of blocks now open. For a file being written it also sets the indentation.
  int blockLevel = 0;
};

// Limits the saved descriptors only. With the current file on top of them, 21 files can be open in
// each direction.
const int kStackSize = 20;
const int kMaxIndentLevel = 33;

FileDesc currentRdFileDesc;
bool currentRdFileDescInUse = false;
FileDesc RdFileDescStack[kStackSize];
int topOfRdFileDescsStack = -1;

FileDesc currentWrFileDesc;
bool currentWrFileDescInUse = false;
FileDesc WrFileDescStack[kStackSize];
int topOfWrFileDescsStack = -1;

using rezu::kMaxLineLength;

// Holds the last physical line read, whole.
char* lineBfr = nullptr;
// Capacity in bytes, end mark included. It only grows and is kept from one file to the next.
size_t lineBfrSize = 0;

void pushDesc(FileDesc& current, bool& inUse, FileDesc* stack, int& top) {
  // With no current file there is nothing to save, so the first open leaves the stack empty.
  if (!inUse) return;
  if (top + 1 >= kStackSize) stackFull();
  stack[++top] = current;
}

void popDesc(FileDesc& current, bool& inUse, FileDesc* stack, int& top) {
  if (top < 0) {
    // The last file has been closed: clearing the descriptor and the flag makes later reads return
    // null and later writes do nothing.
    current = FileDesc();
    inUse = false;
  } else {
    current = stack[top--];
    inUse = true;
  }
}

// The console so far, then the report on standard error, then exit code 1.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fileIoFatal(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  rezu::fatalExit(1);
}

[[noreturn]] void compareFailed(const char* line, const std::string& expected, int sourceLine) {
  fileIoFatal("\n\t Error in fileIo:string Compare failed p=%s, buffer=%s in %s line %d\n", line,
              expected.c_str(), "fileIo.cc", sourceLine);
}

void reportOpenBlock() {
  std::fflush(stdout);
  std::fprintf(stderr, "\n\t Error in fileIo\n\t Opened Block in the file!  Closing the file anyway.\n");
}

// Reads the next block line and checks it against prefix + name.
int readBlockLine(const char* prefix, const char* name, int delta) {
  char* line = Rd_NextLine();
  if (!line) return 0;
  if (name && *name) {
    std::string expected = std::string(prefix) + name;
    // The match is exact after trimming: for the name "File", "{File" passes but "{ File" ends the
    // process.
    if (expected != line) compareFailed(line, expected, __LINE__);
  }
  // Reached only for an accepted line, so end of file leaves the level as it was.
  currentRdFileDesc.blockLevel += delta;
  return 1;
}

[[noreturn]] void lineTooLong() {
  fileIoFatal("\n\t Error in fileIo:\t\n line %d of file [%s] is longer than %zu characters\n",
              currentRdFileDesc.lineCount,
              currentRdFileDesc.fileName ? currentRdFileDesc.fileName : "", kMaxLineLength);
}

// Makes lineBfr hold at least size bytes.
void reserveLineBfr(size_t size) {
  if (size <= lineBfrSize) return;
  // Doubling keeps the copying small for long lines, as the caller asks for one more byte at a
  // time: a request for 257 bytes grows 256 to 512.
  size_t grown = lineBfrSize ? lineBfrSize : 256;
  while (grown < size) grown *= 2;
  // The block may move, which is one reason text returned by Rd_NextLine must not be used after
  // the next read.
  char* p = static_cast<char*>(std::realloc(lineBfr, grown));
  if (!p) fileIoFatal("\n\t Error in fileIo:\t\n out of memory\n");
  lineBfr = p;
  lineBfrSize = grown;
}

// Reads one physical line, without its newline, into lineBfr; false at end
// of file. A read error (a directory, for one) counts as end of file.
bool readPhysicalLine(FILE* stream) {
  // Makes sure a buffer exists even when no character follows, since the end mark is written in
  // that case too.
  reserveLineBfr(256);
  size_t len = 0;
  bool any = false;
  // An int, not a char, so that EOF stays distinct from every byte value.
  int ch;
  while ((ch = getc_unlocked(stream)) != EOF) {
    // Counting at the first character, newline included, covers both an empty line and a last line
    // without a newline. At end of file nothing is counted.
    if (!any) {
      any = true;
      ++currentRdFileDesc.lineCount;
    }
    if (ch == '\n') break;
    // Tested after the newline, so a line of exactly kMaxLineLength characters is still accepted.
    if (len >= kMaxLineLength) lineTooLong();
    reserveLineBfr(len + 2);  // this character and the end mark
    lineBfr[len++] = static_cast<char>(ch);
  }
  lineBfr[len] = '\0';
  return any;
}

void writeLine(const char* text) {
  if (!currentWrFileDescInUse || !currentWrFileDesc.stream) return;
  std::fprintf(currentWrFileDesc.stream, "%s\n", text ? text : "");
  ++currentWrFileDesc.lineCount;
}

}  // namespace

// ---- reading ---------------------------------------------------------------

FILE* Rd_OpenFile(const char* fileName) {
  if (!fileName) return nullptr;
  pushDesc(currentRdFileDesc, currentRdFileDescInUse, RdFileDescStack, topOfRdFileDescsStack);
  currentRdFileDesc = FileDesc();
  currentRdFileDesc.fileName = fileName;
  currentRdFileDesc.stream = std::fopen(fileName, "r");
  // The new descriptor becomes current before success is known, because Rd_BlockStart reads from
  // the current file. On failure popDesc brings the previous one back.
  currentRdFileDescInUse = true;

  if (currentRdFileDesc.stream && Rd_BlockStart("File")) {
    std::printf("\n\tFile [%s] has been opened for read\n", fileName);
    return currentRdFileDesc.stream;
  }
  std::printf("\n\tFail to open File [%s] for read\n", fileName);
  if (currentRdFileDesc.stream) std::fclose(currentRdFileDesc.stream);
  popDesc(currentRdFileDesc, currentRdFileDescInUse, RdFileDescStack, topOfRdFileDescsStack);
  return nullptr;
}

void Rd_CloseFile() {
  if (!currentRdFileDescInUse) return;
  if (!Rd_BlockEnd("File")) reportOpenBlock();
  if (currentRdFileDesc.stream) std::fclose(currentRdFileDesc.stream);
  std::printf("\n\tFile [%s] has been closed for read\n",
              currentRdFileDesc.fileName ? currentRdFileDesc.fileName : "");
  popDesc(currentRdFileDesc, currentRdFileDescInUse, RdFileDescStack, topOfRdFileDescsStack);
}

// The result points into lineBfr, just past the leading blanks. From "  3.5  # width" the cut
// leaves "  3.5  " and the trim returns "3.5".
char* Rd_NextLine() {
  if (!currentRdFileDescInUse || !currentRdFileDesc.stream) return nullptr;
  for (;;) {
    if (!readPhysicalLine(currentRdFileDesc.stream)) return nullptr;

    // Cut at the comment; an embedded zero byte ends the text too.
    size_t len = std::strcspn(lineBfr, "#*");
    lineBfr[len] = '\0';
    char* p = lineBfr;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    char* end = p + std::strlen(p);
    while (end > p && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    *end = '\0';
    // A line left empty by the cut and the trim is skipped, and the loop reads on.
    if (*p) return p;
  }
}

int Rd_Int(int* value, int* scanned) {
  char* line = Rd_NextLine();
  if (scanned) *scanned = 0;
  if (!line) return 0;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number look out of range.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(line, &end, 10);
  // No digits were consumed. The line still counts as read, so the result is 1 with scanned at 0.
  if (end == line) return 1;
  // Both tests are needed: 3000000000 fits a 64-bit long without ERANGE and is caught by INT_MAX,
  // while a 32-bit long reports it through ERANGE.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    if (scanned) *scanned = -1;
  } else {
    *value = static_cast<int>(v);
    if (scanned) *scanned = 1;
  }
  return 1;
}

int Rd_Double(double* value, int* scanned) {
  char* line = Rd_NextLine();
  if (scanned) *scanned = 0;
  if (!line) return 0;
  double v = 0.0;
  if (std::sscanf(line, "%lf", &v) == 1) {
    *value = v;
    if (scanned) *scanned = 1;
  }
  return 1;
}

int Rd_BlockStart(const char* name) { return readBlockLine("{", name, 1); }

int Rd_BlockEnd(const char* name) { return readBlockLine("}", name, -1); }

const char* Rd_FileName() { return currentRdFileDescInUse ? currentRdFileDesc.fileName : nullptr; }

int Rd_LineCount() { return currentRdFileDescInUse ? currentRdFileDesc.lineCount : 0; }

void stackFull() {
  fileIoFatal(
      "\n\t Error in fileIo:\t\n number of files to be written or read exceeds the "
      "internal limitation\n");
}

// ---- writing ---------------------------------------------------------------

FILE* Wr_OpenFile(const char* fileName) {
  if (!fileName) return nullptr;
  // Opened before the descriptors are touched, so a failure leaves the file now being written as
  // the current one.
  FILE* stream = std::fopen(fileName, "w");
  if (!stream) return nullptr;
  if (currentWrFileDescInUse && topOfWrFileDescsStack + 1 >= kStackSize) {
    std::fclose(stream);  // not left open by the fatal error
    stackFull();
  }
  pushDesc(currentWrFileDesc, currentWrFileDescInUse, WrFileDescStack, topOfWrFileDescsStack);
  currentWrFileDesc = FileDesc();
  currentWrFileDesc.fileName = fileName;
  currentWrFileDesc.stream = stream;
  currentWrFileDescInUse = true;
  std::printf("\n\tFile [%s] has been opened for write\n", fileName);

  const char* user = std::getenv("LOGNAME");
  std::string who = std::string("This file was generated by  ") + (user && *user ? user : "unknown");
  Wr_Comment(who.c_str());
  std::time_t now = std::time(nullptr);
  const char* date = std::ctime(&now);
  // ctime ends its text with a newline, so a blank line follows this comment; the fallback text
  // keeps the same layout.
  std::string when = std::string("date:  ") + (date ? date : "\n");
  Wr_Comment(when.c_str());
  // Comes after the comments, which the reader skips, so "{File" is the first line Rd_OpenFile
  // sees.
  Wr_BlockStart("File");
  return stream;
}

void Wr_CloseFile() {
  if (!currentWrFileDescInUse) return;
  Wr_BlockEnd("File");
  Wr_Space();
  Wr_Comment("--- End of file");
  // Wr_BlockEnd has just taken off the level of the "File" block, so anything but 0 means the
  // other blocks were not balanced.
  if (currentWrFileDesc.blockLevel != 0) reportOpenBlock();
  std::fclose(currentWrFileDesc.stream);
  std::printf("\n\tFile [%s] has been closed for write\n", currentWrFileDesc.fileName);
  popDesc(currentWrFileDesc, currentWrFileDescInUse, WrFileDescStack, topOfWrFileDescsStack);
}

void Wr_RawLine(const char* text) { writeLine(text); }

void Wr_IndentedLine(const char* text) {
  int level = currentWrFileDesc.blockLevel;
  if (level < 0) level = 0;
  if (level > kMaxIndentLevel) level = kMaxIndentLevel;
  // Three blanks per level, so level 2 indents by 6; the clamp above limits the indent to 99.
  std::string line(static_cast<size_t>(3 * level), ' ');
  line += text ? text : "";
  writeLine(line.c_str());
}

void Wr_Comment(const char* text) {
  if (!text) return;
  Wr_IndentedLine((std::string("   #") + text).c_str());
}

void Wr_Int(int value, const char* comment) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-9d         ", value);
  Wr_IndentedLine((std::string(buf) + (comment ? comment : "")).c_str());
}

void Wr_Double(double value, const char* comment) {
  // %f of a huge value is long: size the text first.
  int n = std::snprintf(nullptr, 0, "%12.6f        ", value);
  // One extra byte for the end mark that snprintf writes; the resize below drops it again so the
  // comment follows the number directly.
  std::string buf(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  std::snprintf(&buf[0], buf.size(), "%12.6f        ", value);
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  Wr_IndentedLine((buf + (comment ? comment : "")).c_str());
}

void Wr_Space() { writeLine(""); }

void Wr_BlockStart(const char* name) {
  Wr_IndentedLine((std::string("{") + (name ? name : "")).c_str());
  // Raised after the start line is written, and lowered before the end line in Wr_BlockEnd, so
  // both braces stand at the same indentation with the contents one level deeper.
  ++currentWrFileDesc.blockLevel;
}

void Wr_BlockEnd(const char* name) {
  --currentWrFileDesc.blockLevel;
  Wr_IndentedLine((std::string("}") + (name ? name : "")).c_str());
}

void stackEmpty() { fileIoFatal("\n\t Error in fileIo:\t\n No more elements in the stack\n"); }

#ifdef OMBRIX_FUZZ
namespace {

void abandon(FileDesc& current, bool& inUse, FileDesc* stack, int& top) {
  for (;;) {
    if (inUse && current.stream) std::fclose(current.stream);
    // Tested after the close, so the current file is closed even when no others are saved below
    // it.
    if (top < 0) break;
    current = stack[top--];
    inUse = true;
  }
  current = FileDesc();
  inUse = false;
}

}  // namespace

void abandonOpenFiles() {
  abandon(currentRdFileDesc, currentRdFileDescInUse, RdFileDescStack, topOfRdFileDescsStack);
  abandon(currentWrFileDesc, currentWrFileDescInUse, WrFileDescStack, topOfWrFileDescsStack);
}
#endif
