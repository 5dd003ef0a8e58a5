// The block-file layer beneath both readers: the input is a block file, and
// bytes taken from its end choose the reading calls (lines, numbers, block
// starts and ends with and without names, nested opens and closes). The
// numbers read are then written with the writer and must read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/fileIo.h"
#include "tests/fuzz/fuzzSupport.h"

namespace {

constexpr int kMaxCalls = 256;
constexpr std::size_t kMaxWritten = 64;

struct Numbers {
  std::vector<int> ints;
  std::vector<double> doubles;
};

// A name that matches the block line just read when that line was "{name".
std::string nameAfterBrace(std::string const& line) {
  return line.empty() ? std::string() : line.substr(1);
}

void readByCalls(std::string const& path, FuzzedDataProvider& calls, Numbers& numbers) {
  if (!Rd_OpenFile(path.c_str())) return;
  int depth = 1;
  std::string last;
  for (int step = 0; step < kMaxCalls && calls.remaining_bytes() > 0; ++step) {
    int value = 0, scanned = 0;
    double number = 0.0;
    switch (calls.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        if (char* line = Rd_NextLine()) last = line;
        break;
      case 1:
        Rd_Int(&value, &scanned);
        if (scanned == 1 && numbers.ints.size() < kMaxWritten) numbers.ints.push_back(value);
        break;
      case 2:
        Rd_Double(&number, &scanned);
        if (scanned == 1 && numbers.doubles.size() < kMaxWritten) numbers.doubles.push_back(number);
        break;
      case 3: Rd_BlockStart(""); break;
      case 4: Rd_BlockStart(nameAfterBrace(last).c_str()); break;
      case 5: Rd_BlockEnd(""); break;
      case 6: Rd_BlockEnd(nameAfterBrace(last).c_str()); break;
      case 7:
        // Nested opens run into the stack's limit, which is fatal.
        if (Rd_OpenFile(path.c_str())) ++depth;
        break;
      case 8:
        if (depth > 0) {
          Rd_CloseFile();
          --depth;
        }
        break;
      default:
        if ((depth > 0) != (Rd_FileName() != nullptr) || Rd_LineCount() < 0) __builtin_trap();
        break;
    }
  }
  while (depth-- > 0) Rd_CloseFile();
}

bool sameDouble(double written, double read) {
  if (std::isnan(written)) return std::isnan(read);
  if (std::isinf(written)) return read == written;
  // Written with six decimals.
  return std::fabs(read - written) <= 5e-7 + 4e-16 * std::fabs(written);
}

void writeAndReadBack(Numbers const& numbers) {
  if (numbers.ints.empty() && numbers.doubles.empty()) return;
  std::string path = fuzz::writeInput("written.txt", nullptr, 0);
  if (!Wr_OpenFile(path.c_str())) __builtin_trap();
  Wr_BlockStart("Numbers");
  for (int v : numbers.ints) Wr_Int(v, "an int");
  for (double v : numbers.doubles) Wr_Double(v, "a double");
  Wr_BlockEnd("Numbers");
  Wr_CloseFile();

  if (!Rd_OpenFile(path.c_str())) __builtin_trap();
  Rd_BlockStart("Numbers");
  for (int v : numbers.ints) {
    int read = 0, scanned = 0;
    if (!Rd_Int(&read, &scanned) || scanned != 1 || read != v) __builtin_trap();
  }
  for (double v : numbers.doubles) {
    double read = 0.0;
    int scanned = 0;
    if (!Rd_Double(&read, &scanned) || scanned != 1 || !sameDouble(v, read)) __builtin_trap();
  }
  Rd_BlockEnd("Numbers");
  Rd_CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = fuzz::writeInput("block.txt", data, size);
  FuzzedDataProvider calls(data, size);  // draws from the end of the input
  Numbers numbers;
  fuzz::runUntilFatal([&] { readByCalls(path, calls, numbers); });
  // What was read must read back, and the writer's own fatal paths must
  // leave nothing open either.
  if (!fuzz::runUntilFatal([&] { writeAndReadBack(numbers); })) __builtin_trap();
  return 0;
}
