// A rules window view for tests: it keeps the contents last pushed, counts the shows, and lets
// the test act as the user by sending intents. Visible from the first show() on.
#pragma once

#include "Platform/Desktop/ObserverList.h"
#include "Platform/Desktop/RulesWindowView.h"

namespace testing_support {

class FakeRulesWindowView final : public platform::desktop::RulesWindowView {
public:
  void show(const platform::desktop::RulesWindowContents& contents) override {
    contents_ = contents;
    visible_ = true;
    ++shows_;
  }
  void update(const platform::desktop::RulesWindowContents& contents) override {
    contents_ = contents;
    ++updates_;
  }
  bool isVisible() const override { return visible_; }
  platform::desktop::Subscription
  observeIntents(std::function<void(const platform::desktop::RulesWindowIntent&)> intent) override {
    return intents_.add(std::move(intent));
  }

  // --- The test's side ---
  const platform::desktop::RulesWindowContents& contents() const { return contents_; }
  int shows() const { return shows_; }
  int updates() const { return updates_; }
  void close() { visible_ = false; }
  void send(const platform::desktop::RulesWindowIntent& intent) { intents_.notify(intent); }

private:
  platform::desktop::RulesWindowContents contents_;
  bool visible_ = false;
  int shows_ = 0;
  int updates_ = 0;
  platform::desktop::ObserverList<void(const platform::desktop::RulesWindowIntent&)> intents_;
};

} // namespace testing_support
