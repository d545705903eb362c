#include "VelloquinApp/Retyper.h"

#include "Platform/Desktop/VirtualKeys.h"
#include "Text/Unicode.h"

#include <algorithm>

namespace velloquin {

namespace desktop = platform::desktop;
using std::chrono::milliseconds;

namespace {

milliseconds pause(std::int64_t ms) { return milliseconds(std::clamp<std::int64_t>(ms, 0, Retyper::kMaxPauseMs)); }

void pressKey(desktop::EventPoster& poster, std::uint16_t keyCode, std::uint64_t flags) {
  poster.postKey(keyCode, true, flags);
  poster.postKey(keyCode, false, flags);
}

class JobTask final : public desktop::SerialWorker::Task {
public:
  JobTask(Retyper::Job job, const zarn::Timings& timings, const LayoutService& layouts,
          std::function<void(bool)> completion, desktop::SerialWorker& worker, desktop::EventPoster& poster,
          desktop::MainLoop& mainLoop)
      : job_(std::move(job)), timings_(timings), layouts_(layouts), completion_(std::move(completion)),
        worker_(worker), poster_(poster), mainLoop_(mainLoop),
        retries_(std::clamp<std::int64_t>(timings.layoutSwitchRetries, 0, Retyper::kMaxRetries)) {}

  std::optional<milliseconds> step() override {
    if (phase_ != Phase::type && abandon_ && abandon_->load()) {
      finish(false);
      return std::nullopt;
    }
    switch (phase_) {
    case Phase::begin:
      released_ = poster_.releaseHeldModifiers();
      phase_ = job_.targetLanguage ? Phase::select : Phase::erase;
      return milliseconds(0);
    case Phase::select: return selectLayout();
    case Phase::erase:
      for (std::int64_t i = 0; i < job_.erase; ++i) pressKey(poster_, desktop::vk::backspace, 0);
      phase_ = Phase::type;
      return pause(timings_.delayBeforeRetypeMs);
    case Phase::type:
      if (job_.text) {
        zarn::unicode::forEachCharacter(*job_.text, [this](std::string_view character) {
          poster_.postText(character, true);
          poster_.postText(character, false);
        });
      }
      for (const zarn::Keystroke& key : job_.keys) {
        if (key.keyCode == desktop::kNoVirtualKey) {
          poster_.postText(key.character, true);
          poster_.postText(key.character, false);
        } else {
          pressKey(poster_, key.keyCode, key.shift ? desktop::flag::shift : 0);
        }
      }
      finish(true);
      return std::nullopt;
    }
    return std::nullopt;
  }

private:
  enum class Phase { begin, select, erase, type };

  std::optional<milliseconds> selectLayout() {
    const std::string& target = *job_.targetLanguage;
    bool selected = false;
    const bool hopped = worker_.callOnMainLoop([&] {
      if (std::optional<desktop::InputSource> source = layouts_.source(target)) layouts_.select(*source);
      selected = layouts_.currentLanguage() == target;
    });
    if (!hopped) {
      // The worker is shutting down with the process: no completion is waited for any more.
      poster_.restoreModifiers(released_);
      return std::nullopt;
    }
    if (selected) {
      phase_ = Phase::erase;
      return pause(timings_.delayAfterLayoutSwitchMs);
    }
    if (attempt_ < retries_) {
      ++attempt_;
      return pause(timings_.layoutSwitchRetryDelayMs);
    }
    finish(false);
    return std::nullopt;
  }

  void finish(bool done) {
    poster_.restoreModifiers(released_);
    if (completion_) mainLoop_.post([completion = std::move(completion_), done] { completion(done); });
  }

  Retyper::Job job_;
  zarn::Timings timings_;
  LayoutService layouts_;
  std::function<void(bool)> completion_;
  desktop::SerialWorker& worker_;
  desktop::EventPoster& poster_;
  desktop::MainLoop& mainLoop_;
  std::int64_t retries_;
  std::int64_t attempt_ = 0;
  Phase phase_ = Phase::begin;
  std::vector<std::uint16_t> released_;

public:
  std::shared_ptr<const std::atomic<bool>> abandon_;
};

class ShortcutTask final : public desktop::SerialWorker::Task {
public:
  ShortcutTask(std::uint16_t keyCode, std::uint64_t flags, std::int64_t waitMs, std::function<void()> completion,
               desktop::EventPoster& poster, desktop::MainLoop& mainLoop)
      : keyCode_(keyCode), flags_(flags), waitMs_(waitMs), completion_(std::move(completion)), poster_(poster),
        mainLoop_(mainLoop) {}

  std::optional<milliseconds> step() override {
    if (!pressed_) {
      pressed_ = true;
      const std::vector<std::uint16_t> released = poster_.releaseHeldModifiers();
      pressKey(poster_, keyCode_, flags_);
      poster_.restoreModifiers(released);
      return pause(waitMs_);
    }
    if (completion_) mainLoop_.post(std::move(completion_));
    return std::nullopt;
  }

private:
  std::uint16_t keyCode_;
  std::uint64_t flags_;
  std::int64_t waitMs_;
  std::function<void()> completion_;
  desktop::EventPoster& poster_;
  desktop::MainLoop& mainLoop_;
  bool pressed_ = false;
};

class ReplayTask final : public desktop::SerialWorker::Task {
public:
  ReplayTask(std::vector<desktop::DesktopEvent> events, desktop::EventPoster& poster)
      : events_(std::move(events)), poster_(poster) {}

  std::optional<milliseconds> step() override {
    for (const desktop::DesktopEvent& event : events_) poster_.repost(event);
    return std::nullopt;
  }

private:
  std::vector<desktop::DesktopEvent> events_;
  desktop::EventPoster& poster_;
};

} // namespace

Retyper::Retyper(std::unique_ptr<desktop::SerialWorker> worker, desktop::EventPoster& poster,
                 desktop::MainLoop& mainLoop)
    : poster_(poster), mainLoop_(mainLoop), worker_(std::move(worker)) {}

void Retyper::run(Job job, const zarn::Timings& timings, const LayoutService& layouts,
                  std::function<void(bool)> completion) {
  run(std::move(job), timings, layouts, std::move(completion), nullptr);
}

void Retyper::run(Job job, const zarn::Timings& timings, const LayoutService& layouts,
                  std::function<void(bool)> completion, std::shared_ptr<const std::atomic<bool>> abandon) {
  auto task = std::make_unique<JobTask>(std::move(job), timings, layouts, std::move(completion), *worker_, poster_,
                                        mainLoop_);
  task->abandon_ = std::move(abandon);
  worker_->submit(std::move(task));
}

void Retyper::shortcut(std::uint16_t keyCode, std::uint64_t flags, std::int64_t waitMs,
                       std::function<void()> completion) {
  worker_->submit(std::make_unique<ShortcutTask>(keyCode, flags, waitMs, std::move(completion), poster_, mainLoop_));
}

void Retyper::replay(std::vector<desktop::DesktopEvent> events) {
  worker_->submit(std::make_unique<ReplayTask>(std::move(events), poster_));
}

} // namespace velloquin
