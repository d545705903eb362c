// The rules window as the application sees it: a passive view of three lists (word rules,
// application exceptions, the correction journal) in three tabs, with the controls that change
// them. The application owns the data (its rules store) and pushes every list whole with show()
// or update(); the view never reads the store and never changes a list by itself: each control
// reports an intent through the observer, and the application answers with fresh contents.
//
// Texts arrive ready to display (titles, labels, the converted word, the formatted date); the
// view only lays them out. Closing the window hides it; the next show() brings back the same
// window, at the size and place the user left it.
//
// Main loop's thread only; the observer is called there. Nothing throws.
#pragma once

#include "Platform/Desktop/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

struct RulesWindowContents {
  struct Word {
    std::string word;       // as stored
    std::string converted;  // the word in the other layout, shown after "→ "
    std::string action;     // "keep" or "switch"
    friend bool operator==(const Word&, const Word&) = default;
  };
  struct App {
    std::string bundleID;   // as stored
    std::string name;       // for display
    std::string policy;     // "normal", "manual" or "off"
    friend bool operator==(const App&, const App&) = default;
  };
  struct JournalEntry {
    std::string date;       // already formatted ("dd.MM HH:mm")
    std::string word;
    std::string converted;
    std::string kindLabel;     // e.g. "стёрто"
    std::string expectedLabel; // e.g. "не переключать"
    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
  };
  // A choice of a picker: the stored value and its label.
  struct Choice {
    std::string value;
    std::string label;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  std::string title;                 // the window's title
  std::vector<std::string> tabTitles; // three labels with their counts, in tab order
  std::vector<Word> words;
  std::vector<App> apps;
  std::vector<JournalEntry> journal; // newest first
  std::vector<Choice> wordActions;   // the word pickers' choices, in order
  std::vector<Choice> policies;      // the application pickers' choices, in order
  // The explanatory texts of the three tabs, the placeholder, button and help texts.
  std::string wordsNote, appsNote, journalNote;
  std::string newWordPlaceholder, addButton, deleteRuleHelp, restoreRuleHelp, clearJournalButton;

  friend bool operator==(const RulesWindowContents&, const RulesWindowContents&) = default;
};

// What the user asked for in the window.
struct RulesWindowIntent {
  enum class Kind {
    addWord,      // word (as typed in the field, untrimmed) with action
    setWordRule,  // word with the newly chosen action
    removeWord,   // word
    setAppPolicy, // bundleID with the newly chosen policy
    restoreApp,   // bundleID: back to the built-in rule
    clearJournal,
  };
  Kind kind;
  std::string word;
  std::string bundleID;
  std::string value; // the action or the policy
};

class RulesWindowView {
public:
  virtual ~RulesWindowView() = default;
  // Shows the window with these contents (creating it the first time, raising it after), and
  // makes it the active window.
  virtual void show(const RulesWindowContents& contents) = 0;
  // Replaces the contents of the window if it exists, shown or hidden. The view's own state
  // stays: the new-word field and its action picker keep what the user set. After it reports
  // addWord the view empties the field (the picker keeps its choice). The add button is disabled
  // while the field, trimmed of spaces and tabs, is empty; the journal's clear button while the
  // journal is empty.
  virtual void update(const RulesWindowContents& contents) = 0;
  virtual bool isVisible() const = 0;
  virtual Subscription observeIntents(std::function<void(const RulesWindowIntent&)> intent) = 0;
};

} // namespace platform::desktop
