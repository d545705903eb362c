// Two writers on one file, as the application and the tool are: a write that meets the other's
// lock waits within its busy timeout instead of failing at once.
#include "Database/ZarnDatabase.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace zarn;
using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

class ConcurrentWriteTest : public testing::Test {
protected:
  std::filesystem::path file() const { return dir / "shared.sqlite"; }
  testing_support::TempDir dir;
};

ImportedBase smallBase() {
  ImportedBase base;
  base.version = "v";
  base.languages = {{1, "ru-en"}};
  base.ngrams = {{{0x02, 'a'}, 1}};
  return base;
}

} // namespace

TEST_F(ConcurrentWriteTest, AWriterWaitsForTheOtherConnectionsTransaction) {
  ZarnDatabase holder(file(), true, ZarnDatabase::applicationBusyTimeout);
  ZarnDatabase waiter(file(), true, ZarnDatabase::toolBusyTimeout);

  holder.exec("BEGIN IMMEDIATE");
  holder.setUserRule("held", "keep");
  std::atomic<bool> committed{false};
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    committed = true;
    holder.exec("COMMIT");
  });

  // A reader is never blocked by the writer.
  EXPECT_TRUE(waiter.userRules().empty());
  waiter.setUserRule("waited", "switch");
  EXPECT_TRUE(committed) << "the write went through only after the other transaction ended";
  waiter.importBase(smallBase());
  release.join();

  EXPECT_EQ(waiter.userRules().size(), 2u);
  EXPECT_EQ(holder.loadLexicon(true).ngrams.size(), 1u);
}

TEST_F(ConcurrentWriteTest, WithoutATimeoutTheLockedWriteFailsAndChangesNothing) {
  ZarnDatabase holder(file(), true, ZarnDatabase::toolBusyTimeout);
  ZarnDatabase impatient(file(), true, 0ms);
  holder.exec("BEGIN IMMEDIATE");
  holder.setUserRule("held", "keep");
  try {
    impatient.addWords({"lost"}, "en", 1);
    FAIL() << "expected the lock to refuse the write";
  } catch (const DatabaseError& error) {
    EXPECT_THAT(error.what(), HasSubstr("sqlite: database is locked"));
  }
  holder.exec("COMMIT");
  EXPECT_TRUE(impatient.loadLexicon(false).words.empty());
  impatient.addWords({"later"}, "en", 1); // nothing was left half-open
  EXPECT_EQ(impatient.loadLexicon(false).words.size(), 1u);
}

TEST_F(ConcurrentWriteTest, TwoProcessesWriteTheSameFile) {
  { ZarnDatabase create(file(), true, ZarnDatabase::toolBusyTimeout); }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other process: holds the write lock for a while, then commits its own rows.
    int status = 0;
    try {
      ZarnDatabase other(file(), false, ZarnDatabase::applicationBusyTimeout);
      other.exec("BEGIN IMMEDIATE");
      for (int i = 0; i < 50; ++i)
        other.addFeedback(FeedbackEvent(i, "w" + std::to_string(i), "x", "app",
                                        FeedbackEvent::Kind::manualSwitch, FeedbackEvent::Expected::switch_));
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) status = 2;
      std::this_thread::sleep_for(400ms);
      other.exec("COMMIT");
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);

  ZarnDatabase tool(file(), false, ZarnDatabase::toolBusyTimeout);
  tool.importBase(smallBase());
  tool.addWords({"mine"}, "en", 1);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(tool.feedback().size(), 50u);
  EXPECT_EQ(tool.loadLexicon(true).words.size(), 1u);
  EXPECT_EQ(tool.loadLexicon(true).version, "v");
}
