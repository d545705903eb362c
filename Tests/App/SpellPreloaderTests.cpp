#include "VelloquinApp/SpellPreloader.h"

#include "Model/SystemSpellValidator.h"
#include "Platform/Desktop/Simulated/VirtualScheduler.h"
#include "Platform/Desktop/Simulated/VirtualWorker.h"
#include "Platform/Desktop/ThreadWorker.h"
#include "Support/FakeSpelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using platform::desktop::ThreadWorker;
using platform::desktop::VirtualScheduler;
using platform::desktop::VirtualWorker;
using velloquin::SpellPreloader;

// A checker whose loading is slow: each preload is recorded with the thread it ran on and, while
// the test holds the gate shut, waits for it to open.
class SlowLoadingChecker final : public testing_support::FakeSpellChecker {
public:
  SlowLoadingChecker() : FakeSpellChecker({"ru_RU", "en_US"}, {{"ru", {"дом"}}, {"en", {"house"}}}) {}

  void preload(std::string_view language) const override {
    std::unique_lock lock(mutex_);
    loads_.emplace_back(std::string(language), std::this_thread::get_id());
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    ++finished_;
    changed_.notify_all();
  }

  void shut() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits (with a generous limit) until `count` loads have begun / ended.
  bool waitForLoads(std::size_t count, bool ended) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return (ended ? finished_ : loads_.size()) >= count; });
  }
  std::vector<std::pair<std::string, std::thread::id>> loads() const {
    std::lock_guard lock(mutex_);
    return loads_;
  }

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::pair<std::string, std::thread::id>> loads_;
  mutable std::size_t finished_ = 0;
  bool open_ = true;
};

std::vector<std::string> languages(const std::vector<std::pair<std::string, std::thread::id>>& loads) {
  std::vector<std::string> out;
  for (const auto& load : loads) out.push_back(load.first);
  std::sort(out.begin(), out.end());
  return out;
}

// Start-up hands the loading over and goes on; it happens when the worker runs, in every
// language the checker offers.
TEST(SpellPreloader, LoadsOnTheWorkerNotAtStartUp) {
  VirtualScheduler scheduler;
  auto checker = std::make_shared<SlowLoadingChecker>();
  auto validator = std::make_shared<const zarn::SystemSpellValidator>(checker);
  SpellPreloader preloader(validator, std::make_unique<VirtualWorker>(scheduler));
  EXPECT_TRUE(checker->loads().empty());
  scheduler.runDue();
  EXPECT_EQ(languages(checker->loads()), (std::vector<std::string>{"en", "ru"}));
  EXPECT_TRUE(checker->questions().empty()) << "loading asks about no word and caches nothing";
  EXPECT_EQ(validator->isValid("дом", "ru"), true);
}

TEST(SpellPreloader, DestroyedBeforeTheWorkerRunsLoadsNothing) {
  VirtualScheduler scheduler;
  auto checker = std::make_shared<SlowLoadingChecker>();
  {
    SpellPreloader preloader(std::make_shared<const zarn::SystemSpellValidator>(checker),
                             std::make_unique<VirtualWorker>(scheduler));
  }
  scheduler.runUntilIdle();
  EXPECT_TRUE(checker->loads().empty());
}

// On a thread of its own: the main thread is not held while a load takes its time, the
// validator answers meanwhile, and the validator outlives the caller's last reference.
TEST(SpellPreloader, ValidatorAnswersWhileAThreadLoads) {
  VirtualScheduler mainLoop; // the worker never hops to it
  auto checker = std::make_shared<SlowLoadingChecker>();
  checker->shut();
  auto validator = std::make_shared<const zarn::SystemSpellValidator>(checker);
  SpellPreloader preloader(validator, std::make_unique<ThreadWorker>(mainLoop, "velloquin.spell"));
  ASSERT_TRUE(checker->waitForLoads(1, false));
  EXPECT_NE(checker->loads().front().second, std::this_thread::get_id());
  EXPECT_EQ(validator->isValid("house", "en"), true);
  EXPECT_EQ(validator->isValid("дом", "ru"), true);
  EXPECT_EQ(validator->isValid("ghbdtn", "en"), false);
  validator.reset();
  checker->open();
  ASSERT_TRUE(checker->waitForLoads(2, true));
  EXPECT_EQ(languages(checker->loads()), (std::vector<std::string>{"en", "ru"}));
}

} // namespace
