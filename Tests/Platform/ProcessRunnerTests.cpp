#include "Platform/ProcessRunner.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::ProcessResult;
using platform::SystemProcessRunner;

namespace {

ProcessResult shell(const std::string& script, std::size_t limit = std::size_t(1) << 30) {
  return SystemProcessRunner::shared().run("/bin/sh", {"-c", script}, limit);
}

std::string text(const ProcessResult& result) { return {result.output.begin(), result.output.end()}; }

} // namespace

TEST(ProcessRunner, ReportsOutputAndExitStatusWithStandardErrorDiscarded) {
  struct Case {
    std::string script;
    std::string output;
    int status;
  };
  const std::vector<Case> cases = {
      {"printf hello", "hello", 0},
      {"echo noise >&2; printf out; exit 3", "out", 3},
      {"printf partial; kill -TERM $$", "partial", 128 + 15},
      {"kill -KILL $$", "", 128 + 9},
  };
  for (const auto& c : cases) {
    ProcessResult result = shell(c.script);
    EXPECT_EQ(text(result), c.output) << c.script;
    EXPECT_EQ(result.status, c.status) << c.script;
    EXPECT_FALSE(result.outputLimitExceeded);
  }
}

TEST(ProcessRunner, ReadsOutputLargerThanThePipeBeforeWaiting) {
  ProcessResult result = shell("head -c 3000000 /dev/zero");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.size(), 3000000u);
}

TEST(ProcessRunner, OutputPastTheCapKillsAndReapsTheChild) {
  auto start = std::chrono::steady_clock::now();
  ProcessResult result = shell("exec yes", 1 << 20);
  EXPECT_TRUE(result.outputLimitExceeded);
  EXPECT_LE(result.output.size(), std::size_t(1) << 20);
  EXPECT_EQ(result.status, 128 + 9);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  ProcessResult exact = shell("printf 12345", 5);
  EXPECT_FALSE(exact.outputLimitExceeded);
  EXPECT_EQ(text(exact), "12345");
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  testing_support::TempDir dir;
  std::string marker = (dir / "made").string();
  ProcessResult result =
      SystemProcessRunner::shared().run("/bin/echo", {"$(touch " + marker + ")", "a b", ";", "*"}, 1 << 20);
  EXPECT_EQ(text(result), "$(touch " + marker + ") a b ; *\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessRunner, AProgramThatCannotStartThrows) {
  EXPECT_THROW(SystemProcessRunner::shared().run("/nonexistent/zstd", {}, 1 << 20), std::system_error);
}
