// The inputs of tests/fuzz/findings run as their index states: every file
// named there with its "now" outcomes (exit code and texts of the standard
// output), and every structure file of the directory named.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/testUtil.h"

namespace {

std::string const kFindings = "tests/fuzz/findings";

struct Outcome {
  std::string file;
  std::vector<std::string> options;  // added to the file's command line
  int exitCode = -1;
  std::vector<std::string> texts;
};

std::vector<std::string> words(std::string const& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool isStructureFile(std::string const& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".str") == 0;
}

// An entry starts with its file name at the start of a line; its outcome
// lines read, indented by two blanks: now [options]: exit <code> ["text"]...
std::vector<Outcome> indexedOutcomes() {
  std::istringstream in(testutil::readFile(testutil::sourcePath(kFindings + "/index.txt")));
  std::vector<Outcome> out;
  std::string file;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    if (line[0] != ' ' && isStructureFile(w[0])) {
      file = w[0];
      continue;
    }
    if (line.compare(0, 5, "  now") != 0) continue;
    std::size_t colon = line.find(':');
    std::size_t exit = line.find("exit ", colon);
    EXPECT_FALSE(file.empty() || colon == std::string::npos || exit == std::string::npos)
        << line;
    if (file.empty() || colon == std::string::npos || exit == std::string::npos) continue;
    Outcome o;
    o.file = file;
    o.options = words(line.substr(line.find("now") + 3, colon - line.find("now") - 3));
    o.exitCode = std::stoi(line.substr(exit + 5));
    for (std::size_t q = line.find('"', exit); q != std::string::npos;) {
      std::size_t end = line.find('"', q + 1);
      EXPECT_NE(end, std::string::npos) << line;
      if (end == std::string::npos) break;
      o.texts.push_back(line.substr(q + 1, end - q - 1));
      q = line.find('"', end + 1);
    }
    out.push_back(o);
  }
  return out;
}

// The files of the directory (structure and mesh files, the index).
std::vector<std::string> findingFiles() {
  std::vector<std::string> out;
  DIR* dir = opendir(testutil::sourcePath(kFindings).c_str());
  if (dir == nullptr) return out;
  for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir))
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  closedir(dir);
  return out;
}

}  // namespace

TEST(FuzzFindings, RunAsTheIndexStates) {
  std::vector<Outcome> outcomes = indexedOutcomes();
  std::set<std::string> indexed;
  for (Outcome const& o : outcomes) indexed.insert(o.file);
  std::vector<std::string> files = findingFiles();
  for (std::string const& f : files)
    if (isStructureFile(f)) {
      EXPECT_EQ(indexed.count(f), 1u) << f << " has no outcome";
    }
  ASSERT_FALSE(outcomes.empty());

  std::string const source = testutil::sourcePath(kFindings);
  for (Outcome const& o : outcomes) {
    std::string options;
    for (std::string const& w : o.options) options += " " + w;
    SCOPED_TRACE(o.file + options);
    std::string const text = testutil::readFile(source + "/" + o.file);
    ASSERT_EQ(text.rfind("# ombrix ", 0), 0u) << "no command line";
    std::vector<std::string> args = words(text.substr(9, text.find('\n') - 9));
    args.insert(args.end(), o.options.begin(), o.options.end());
    // The command line names its files relative to the directory, and the
    // run writes its results where it runs.
    std::string dir = testutil::makeTempDir("ombrix-findings");
    for (std::string const& f : files)
      testutil::writeFile(dir + "/" + f, testutil::readFile(source + "/" + f));
    testutil::RunResult r = testutil::runOmbrix(args, dir);
    EXPECT_EQ(r.exitCode, o.exitCode)
        << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    for (std::string const& t : o.texts) EXPECT_NE(r.out.find(t), std::string::npos) << t;
  }
}
