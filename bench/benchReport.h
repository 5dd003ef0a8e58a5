// What the benchmarks read from the program's console reports.
#ifndef OMBRIX_BENCH_BENCHREPORT_H
#define OMBRIX_BENCH_BENCHREPORT_H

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

}  // namespace bench

#endif
