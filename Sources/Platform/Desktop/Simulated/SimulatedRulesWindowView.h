// The rules window of tests: it keeps the contents last pushed and lets a test act as the user:
// type into the new-word field, choose its action, press the buttons, change a row's picker,
// close the window. Each control reports its intent as the real window does and only when the
// real one could (the add button while the trimmed field is not empty, the journal's clear button
// while the journal is not empty, rows and choices that are shown).
#pragma once

#include "Platform/Desktop/ObserverList.h"
#include "Platform/Desktop/RulesWindowView.h"

#include <string>
#include <string_view>

namespace platform::desktop {

class SimulatedRulesWindowView final : public RulesWindowView {
public:
  void show(const RulesWindowContents& contents) override;
  void update(const RulesWindowContents& contents) override;
  bool isVisible() const override { return visible_; }
  Subscription observeIntents(std::function<void(const RulesWindowIntent&)> intent) override;

  // --- The test's side ---
  // Whether the window was made (by the first show()), and how often show() and update() ran.
  bool exists() const { return exists_; }
  int shows() const { return shows_; }
  int updates() const { return updates_; }
  // The contents as last pushed (empty before the first show()).
  const RulesWindowContents& contents() const { return contents_; }

  // The new-word row: the field's text and the action picker's value (the first choice until the
  // user picks another). Throws std::invalid_argument for a value that is not a choice.
  void typeNewWord(std::string_view text) { newWord_ = text; }
  const std::string& newWord() const { return newWord_; }
  void chooseNewAction(std::string_view value);
  const std::string& newAction() const { return newAction_; }
  bool canAdd() const;
  bool canClearJournal() const { return exists_ && !contents_.journal.empty(); }

  // The controls. Each throws std::invalid_argument when the real window offers no such control
  // now (no window, a disabled button, an unknown row or choice); addWord() then empties the field.
  void clickAdd();
  void chooseWordAction(std::string_view word, std::string_view value);
  void clickRemoveWord(std::string_view word);
  void chooseAppPolicy(std::string_view bundleID, std::string_view value);
  void clickRestoreApp(std::string_view bundleID);
  void clickClearJournal();
  // The user closes the window: it is hidden and kept.
  void close() { visible_ = false; }

  // Reports any intent, as if a control had.
  void fire(const RulesWindowIntent& intent) { intents_.notify(intent); }

private:
  void requireWindow() const;
  void take(const RulesWindowContents& contents);

  bool exists_ = false;
  bool visible_ = false;
  int shows_ = 0;
  int updates_ = 0;
  RulesWindowContents contents_;
  std::string newWord_;
  std::string newAction_;
  bool actionChosen_ = false;
  ObserverList<void(const RulesWindowIntent&)> intents_;
};

} // namespace platform::desktop
