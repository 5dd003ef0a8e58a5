/*
 * Runs the ombrix binary, or a function, in a forked child and hands back its exit code and
 * captured output, next to helpers for files, temporary directories and meshes. The parent names
 * two output files, the child redirects its standard streams into them, and waitForChild reads and
 * removes them once the child has ended. Waiting comes before reading, so the captured text is
 * complete. A child that fails in its own setup leaves through _exit with 126 or 127, so the
 * caller sees that failure as an exit code and not as an exception.
 */
#include "tests/common/testUtil.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testutil {

namespace {

// Waits for the child and collects its exit code and its two output files,
// which are removed.
RunResult waitForChild(pid_t pid, std::string const& outPath, std::string const& errPath) {
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  // exitCode keeps its initial -1 when neither test holds. A child killed by SIGABRT (6) gives
  // 134, as a shell would report it.
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.exitCode = 128 + WTERMSIG(status);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

RunResult runOmbrixLimited(std::vector<std::string> const& args, std::string const& cwd,
                           std::size_t limitBytes) {
  // A directory made here is left in place after the run. For an existing cwd mkdir fails, which
  // is ignored; chdir in the child catches a directory that can't be entered.
  std::string dir = cwd.empty() ? makeTempDir() : cwd;
  mkdir(dir.c_str(), 0755);
  std::string outPath = dir + "/.stdout";
  std::string errPath = dir + "/.stderr";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    // Set between fork and execv, the limit binds the child and the program it turns into, but not
    // the test process. 0 means no limit.
    if (limitBytes > 0) {
      struct rlimit limit = {limitBytes, limitBytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    std::string bin = OMBRIX_BIN;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  return waitForChild(pid, outPath, errPath);
}

}  // namespace

bool addressSanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

RunResult runOmbrix(std::vector<std::string> const& args, std::string const& cwd) {
  return runOmbrixLimited(args, cwd, 0);
}

RunResult runOmbrixWithMemoryLimit(std::vector<std::string> const& args, std::size_t limitBytes,
                                   std::string const& cwd) {
  return runOmbrixLimited(args, cwd, addressSanitized() ? 0 : limitBytes);
}

RunResult runInChild(std::function<void()> const& fn) {
  std::string dir = makeTempDir("ombrix-child");
  std::string outPath = dir + "/stdout";
  std::string errPath = dir + "/stderr";
  // Text still buffered at the fork would be copied into the child and come out twice, once in its
  // captured output.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    fn();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // _exit skips static destructors and atexit handlers, which belong to the parent's test run;
    // hence the flushes by hand before it.
    _exit(0);
  }
  RunResult r = waitForChild(pid, outPath, errPath);
  rmdir(dir.c_str());
  return r;
}

RunResult runInChildIn(std::string const& dir, std::function<void()> const& fn) {
  return runInChild([&] {
    if (chdir(dir.c_str()) != 0) _exit(126);
    fn();
  });
}

std::string makeTempDir(std::string const& prefix) {
  char const* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  return std::string(buf.data());
}

void writeFile(std::string const& path, std::string const& text) {
  std::ofstream f(path, std::ios::out | std::ios::trunc | std::ios::binary);
  f << text;
}

std::string readFile(std::string const& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::string();
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string sourcePath(std::string const& relative) {
  return std::string(OMBRIX_SOURCE_DIR) + "/" + relative;
}

std::string exampleOnTestMesh(std::string const& name, std::string const& dir,
                              std::map<std::string, int> const& divisions) {
  std::istringstream in(readFile(sourcePath("examples/" + name)));
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    for (auto const& d : divisions) {
      // With the name nWidth the match must be "# nWidth" with no letter or digit after it, so "#
      // nWidth2" is passed over. Text before the # gives way to the new count.
      std::size_t c = line.find("# " + d.first);
      std::size_t end = c + 2 + d.first.size();
      if (c == std::string::npos || (end < line.size() && std::isalnum(line[end]))) continue;
      line = "   " + std::to_string(d.second) + "   " + line.substr(c);
      break;
    }
    out << line << "\n";
  }
  std::string path = dir + "/" + name;
  writeFile(path, out.str());
  return path;
}

std::map<double, ZMatrix> readZm(std::string const& text) {
  std::map<double, ZMatrix> z;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    double f, re, im;
    int i, j;
    // Lines that don't yield five values are skipped; a repeated f, i, j overwrites the earlier
    // entry.
    if (std::sscanf(line.c_str(), "%lf\t Zm[%d, %d] = (%lf,%lf)", &f, &i, &j, &re, &im) == 5)
      z[f][{i, j}] = std::complex<double>(re, im);
  }
  return z;
}

}  // namespace testutil
