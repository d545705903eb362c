// The harness of the tool's command-line tests: runs the real velloquin-cli binary against a
// scratch database, configuration folder and home, and compares what it printed.
#pragma once

#include "Database/ZarnDatabase.h"
#include "Import/BaseWriter.h"
#include "Model/Features.h"
#include "Model/LearnedWeights.h"
#include "Support/ChildProcess.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace cli_testing {

using testing_support::ChildResult;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline zarn::Bytes bytes(std::string_view text) { return zarn::Bytes(text.begin(), text.end()); }

// A small base dictionary: two language pairs given out of id order, three terminals out of order,
// non-default timings, and autocorrect rules of which only two give Russian sample words.
inline zarn::ImportedBase testBase() {
  zarn::ImportedBase base;
  base.version = "test-1";
  base.languages = {{2, "b"}, {1, "a"}};
  base.terminals = {"xterm", "Alacritty", "kitty"};
  base.browsers = {"firefox"};
  base.timings = zarn::Timings{200, 90, 3, 30, 120, false};
  base.autocorrect = {{bytes("\x02ещё\x03"), {"ещё", false, false}},
                      {bytes("\x02дом\x03"), {"дом", false, false}},
                      {bytes("\x02както\x03"), {"как-то", false, false}},
                      {bytes("тоже\x03"), {"тоже", false, false}}};
  return base;
}

// Lines of `actual` against `expected`, where a "*" in an expected line stands for any text (one
// "*" per line at most).
inline ::testing::AssertionResult linesMatch(const std::string& expected, const std::string& actual) {
  auto split = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  std::vector<std::string> want = split(expected), got = split(actual);
  bool same = want.size() == got.size() && (actual.empty() || actual.back() == '\n');
  for (std::size_t i = 0; same && i < want.size(); ++i) {
    const std::string& w = want[i];
    const std::string& g = got[i];
    std::size_t star = w.find('*');
    if (star == std::string::npos) {
      same = g == w;
      continue;
    }
    std::size_t tail = w.size() - star - 1;
    same = g.size() >= w.size() - 1 && g.compare(0, star, w, 0, star) == 0 &&
           g.compare(g.size() - tail, tail, w, star + 1, tail) == 0;
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected:\n" << expected << "\nactual:\n" << actual;
}

// The names in `folder` that begin with a dot: temporary files that a run should not leave.
inline std::vector<std::string> hidden(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string readText(const std::filesystem::path& path) {
  std::vector<unsigned char> bytes = testing_support::readFile(path);
  return {bytes.begin(), bytes.end()};
}

// Learned weights that are all zero: every judged word gets the probability 0.5, so a threshold
// above 1 never switches one and a threshold of 0.5 switches every one.
inline zarn::LearnedWeights zeroWeights(double threshold) {
  zarn::LearnedWeights weights;
  weights.names = zarn::Features::names();
  weights.weights.assign(weights.names.size(), 0.0);
  weights.threshold = threshold;
  return weights;
}

// Whether `text` has the shape of `pattern`: "*" stands for any run of bytes (none included), "#"
// for one decimal digit, "?" for any one byte; every other byte stands for itself.
inline bool shaped(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*')
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
      if (shaped(text.substr(skip), pattern.substr(1))) return true;
  if (pattern.front() == '*' || text.empty()) return false;
  const char c = text.front();
  const bool same =
      pattern.front() == '#' ? c >= '0' && c <= '9' : pattern.front() == '?' || pattern.front() == c;
  return same && shaped(text.substr(1), pattern.substr(1));
}

class CommandLineTest : public ::testing::Test {
protected:
  Env environment(const Env& extra = {}) const {
    Env env{{"VELLOQUIN_DB", db.string()},
            {"XDG_CONFIG_HOME", (dir / "config").string()},
            {"HOME", (dir / "home").string()},
            {"PATH", "/usr/local/bin:/usr/bin:/bin"},
            {"TZ", "UTC"}};
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
  }

  // In `workingDirectory` when given, else in the test's own.
  ChildResult run(const Args& args, const Env& extra = {},
                  const std::filesystem::path& workingDirectory = {}) const {
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, environment(extra), workingDirectory);
  }

  struct Case {
    Args args;
    std::string out;
    std::string err;
    int status = 0;
    Env env = {};
  };

  void expectAll(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      ChildResult result = run(c.args, c.env);
      std::string shown;
      for (const std::string& arg : c.args) shown += " [" + arg + "]";
      EXPECT_TRUE(linesMatch(c.out, result.out)) << "args:" << shown;
      EXPECT_EQ(result.err, c.err) << "args:" << shown;
      EXPECT_EQ(result.status, c.status) << "args:" << shown;
    }
  }

  // Runs the tool without the right to override file permissions, so that a folder without write
  // permission stops it as it would stop any user (root would otherwise write anyway).
  ChildResult runWithoutOverride(const Args& args) const {
    if (::geteuid() != 0) return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, environment());
    Args wrapped{"--bounding-set=-dac_override,-dac_read_search", "--", VELLOQUIN_CLI_EXECUTABLE};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return testing_support::runChild("/usr/bin/setpriv", wrapped, environment());
  }
  static bool canDropOverride() { return ::geteuid() != 0 || std::filesystem::exists("/usr/bin/setpriv"); }
  // Takes the write permission away; returns the permissions to restore.
  static std::filesystem::perms makeReadOnly(const std::filesystem::path& folder) {
    using std::filesystem::perms;
    const perms before = std::filesystem::status(folder).permissions();
    std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read |
                                             perms::group_exec | perms::others_read | perms::others_exec);
    return before;
  }

  void importBase(const zarn::ImportedBase& base = testBase()) {
    zarn::Bytes file = zarn::BaseWriter::write(base);
    writeText(baseFile, std::string(file.begin(), file.end()));
    ChildResult result = run({"import-base", baseFile.string()});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  std::unique_ptr<zarn::ZarnDatabase> store() const {
    return std::make_unique<zarn::ZarnDatabase>(db, false, zarn::ZarnDatabase::toolBusyTimeout);
  }

  std::string notFound() const {
    return "error: database not found: " + db.string() + " (run `velloquin-cli import-base <file>`)\n";
  }

  testing_support::TempDir dir;
  std::filesystem::path db = dir / "data" / "velloquin.sqlite";
  std::filesystem::path baseFile = dir / "base.vbase";
};

} // namespace cli_testing
