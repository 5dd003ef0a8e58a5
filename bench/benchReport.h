// What the benchmarks read from the program's console reports.
#ifndef OMBRIX_BENCH_BENCHREPORT_H
#define OMBRIX_BENCH_BENCHREPORT_H

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Console reports go to a string while a case runs.
struct Quiet {
  std::ostringstream sink;
  std::streambuf* old;
  Quiet() : old(std::cout.rdbuf(sink.rdbuf())) {}
  ~Quiet() { std::cout.rdbuf(old); }
  Quiet(Quiet const&) = delete;
  Quiet& operator=(Quiet const&) = delete;
};

// The GMRES iteration counts that a run printed.
inline std::vector<int> gmresIterations(std::string const& out) {
  std::vector<int> n;
  std::string const label = "Number of Gmres iterations := ";
  for (std::size_t p = out.find(label); p != std::string::npos; p = out.find(label, p + 1))
    n.push_back(std::atoi(out.c_str() + p + label.size()));
  return n;
}

// Initializes Google Benchmark with CSV output unless a format is asked for.
inline void initializeWithCsv(int argc, char** argv) {
  static std::vector<char*> args;
  args.assign(argv, argv + argc);
  bool format = false;
  for (int i = 1; i < argc; ++i)
    format |= std::string(argv[i]).rfind("--benchmark_format", 0) == 0;
  static char csv[] = "--benchmark_format=csv";
  if (!format) args.push_back(csv);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
}

}  // namespace bench

#endif
