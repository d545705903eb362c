// The rules window's data: the user's word rules, the user's application exceptions and the
// correction journal, read from the engine's store, and every change made in the window, which
// goes through the engine (it writes the store and updates the live classifier and policy)
// before the lists are read again. Without a store the lists are empty and the changes reach
// the engine alone.
//
// Words sort by plain code-point order; applications by their display name lower-cased, then by
// id. An application shows the Name of its desktop file when one is installed, else its id as
// it stands. The journal holds the newest kJournalLimit events, newest first, and its count is
// the whole journal's, counted in the store.
//
// Main loop's thread only. Nothing throws: a failed read gives an empty list (count 0).
#pragma once

#include "Feedback/FeedbackEvent.h"
#include "Platform/Desktop/ApplicationIdentity.h"
#include "Platform/Desktop/RulesWindowView.h"
#include "Rules/AppPolicy.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin {

class Engine;

class RulesStore {
public:
  static constexpr std::int64_t kJournalLimit = 1000;

  struct WordRule {
    std::string word;   // as stored
    std::string action; // "keep" or "switch"
    friend bool operator==(const WordRule&, const WordRule&) = default;
  };
  struct AppRule {
    std::string bundleID; // as stored
    std::string name;     // for display
    zarn::AppPolicy policy = zarn::AppPolicy::normal;
    friend bool operator==(const AppRule&, const AppRule&) = default;
  };

  // `names` gives an application's display name (none when it is not installed).
  using NameLookup = std::function<std::optional<std::string>(std::string_view bundleID)>;

  RulesStore(Engine& engine, NameLookup names);

  const std::vector<WordRule>& words() const { return words_; }
  const std::vector<AppRule>& apps() const { return apps_; }
  const std::vector<zarn::FeedbackEvent>& journal() const { return journal_; }
  std::int64_t journalCount() const { return journalCount_; }

  void reload();
  // The word trimmed of spaces and tabs at both ends; nothing happens when that leaves nothing.
  // An action of none removes the word's rule.
  void setRule(std::string_view word, const std::optional<std::string>& action);
  // An exception for the application, or none to return it to the built-in rules.
  void setPolicy(std::string_view bundleID, std::optional<zarn::AppPolicy> policy);
  void clearJournal();

  // The window's contents; dates in the local time zone.
  platform::desktop::RulesWindowContents contents() const;

  // --- Pieces, for the store and its tests ---
  // Spaces (the Unicode space separators) and tabs off both ends; line breaks stay.
  static std::string trimmed(std::string_view word);
  // The installed application's name without a trailing ".app", else the id unchanged.
  static std::string displayName(std::string_view bundleID, const std::optional<std::string>& installedName);
  // "dd.MM HH:mm" in the local time zone.
  static std::string journalDate(double date);
  static std::string kindLabel(zarn::FeedbackEvent::Kind kind);
  static std::string expectedLabel(zarn::FeedbackEvent::Expected expected);
  // Display names from the desktop files of the XDG data folders.
  static NameLookup desktopFileNames(platform::desktop::DesktopEntries entries);

private:
  Engine& engine_;
  NameLookup names_;
  std::vector<WordRule> words_;
  std::vector<AppRule> apps_;
  std::vector<zarn::FeedbackEvent> journal_;
  std::int64_t journalCount_ = 0;
};

} // namespace velloquin
