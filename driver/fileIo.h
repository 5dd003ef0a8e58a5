// Line-oriented text files made of nested named blocks, one value per line.
//
// Reading: a line is cut at the first '#', '*' or newline, trimmed of white
// space, and skipped when empty. The whole file is the block "File"
// ("{File" ... "}File"); a block named "" accepts any line as its start or
// end line. One file is read (and one written) at a time; opening another
// saves the current one on a stack of 20.
#ifndef OMBRIX_DRIVER_FILEIO_H
#define OMBRIX_DRIVER_FILEIO_H

#include <cstdio>

// Opens the file and reads its "{File" line; null (with a message on
// standard output) when it cannot be opened or holds no non-empty line.
FILE* Rd_OpenFile(const char* fileName);

// Reads "}File" (a missing one is reported on standard error), closes the
// file and restores the previously open one.
void Rd_CloseFile();

// The next non-empty trimmed line, or null at end of file. The text stays
// valid until the next read. Each physical line is read whole; one longer
// than 1048576 characters ends the process (exit code 1).
char* Rd_NextLine();

// Read the next line and scan one number from its start; text after the
// number is ignored. Return 1 when a line was read and 0 at end of file;
// the target changes only when the scan succeeds. When scanned is given it
// receives 1 for a successful scan, 0 when the line does not start with a
// number (or at end of file), and -1 (Rd_Int only) for an integer outside
// the range of int.
int Rd_Int(int* value, int* scanned = nullptr);
int Rd_Double(double* value, int* scanned = nullptr);

// Read the next line, which must be "{" + name ("}" + name); an empty or
// null name accepts any line. A different line ends the process with exit
// code 1. Return 1 when a line was read, 0 at end of file.
int Rd_BlockStart(const char* name);
int Rd_BlockEnd(const char* name);

// Name and physical line count of the file being read (null and 0 when none).
const char* Rd_FileName();
int Rd_LineCount();

// Reports that too many files are open and ends the process (exit code 1).
[[noreturn]] void stackFull();

// Writing in the same format.
FILE* Wr_OpenFile(const char* fileName);
void Wr_CloseFile();
void Wr_RawLine(const char* text);
void Wr_IndentedLine(const char* text);
void Wr_Comment(const char* text);
void Wr_Int(int value, const char* comment);
void Wr_Double(double value, const char* comment);
void Wr_Space();
void Wr_BlockStart(const char* name);
void Wr_BlockEnd(const char* name);

// Reports a pop from an empty stack and ends the process (exit code 1).
[[noreturn]] void stackEmpty();

#ifdef OMBRIX_FUZZ
// Closes every file open for reading or writing, without its end line, and
// empties both stacks: a fuzz target calls it once a fatal error has handed
// control back to it.
void abandonOpenFiles();
#endif

#endif
