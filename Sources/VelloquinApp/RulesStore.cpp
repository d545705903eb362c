#include "VelloquinApp/RulesStore.h"

#include "Database/ZarnDatabase.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "VelloquinApp/Engine.h"
#include "VelloquinApp/StatusMenu.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <fstream>
#include <system_error>

namespace velloquin {

namespace {

namespace desktop = platform::desktop;
using zarn::FeedbackEvent;

constexpr std::size_t kMaxDesktopFileBytes = 64 * 1024;

bool isTrimmed(char32_t scalar) { return scalar == U'\t' || zarn::unicode::isSpaceSeparator(scalar); }

std::optional<std::string> readDesktopFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(kMaxDesktopFileBytes, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

} // namespace

RulesStore::RulesStore(Engine& engine, NameLookup names) : engine_(engine), names_(std::move(names)) {
  reload();
}

std::string RulesStore::trimmed(std::string_view word) {
  const std::vector<char32_t> scalars = zarn::unicode::scalars(word);
  std::size_t begin = 0, end = scalars.size();
  while (begin < end && isTrimmed(scalars[begin])) ++begin;
  while (end > begin && isTrimmed(scalars[end - 1])) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) zarn::unicode::appendScalar(out, scalars[i]);
  return out;
}

std::string RulesStore::displayName(std::string_view bundleID,
                                    const std::optional<std::string>& installedName) {
  if (!installedName || installedName->empty()) return std::string(bundleID);
  std::string name = *installedName;
  if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
  return name;
}

std::string RulesStore::journalDate(double date) {
  const auto seconds = static_cast<std::time_t>(std::floor(date));
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return "";
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%d.%m %H:%M", &local);
  return std::string(text, length);
}

std::string RulesStore::kindLabel(FeedbackEvent::Kind kind) {
  switch (kind) {
  case FeedbackEvent::Kind::undoAutoswitch: return "отмена ⇧⇧";
  case FeedbackEvent::Kind::backspaceAfterAutoswitch: return "стёрто";
  case FeedbackEvent::Kind::manualSwitch: return "вручную ⇧⇧";
  }
  return "";
}

std::string RulesStore::expectedLabel(FeedbackEvent::Expected expected) {
  return expected == FeedbackEvent::Expected::keep ? "не переключать" : "переключать";
}

RulesStore::NameLookup RulesStore::desktopFileNames(desktop::DesktopEntries entries) {
  return [entries = std::move(entries)](std::string_view bundleID) -> std::optional<std::string> {
    if (bundleID.empty()) return std::nullopt;
    if (std::optional<std::string> name = entries.name(bundleID)) return name;
    // Ids are stored lower-cased, desktop files keep their case ("org.gnome.Terminal.desktop").
    const std::string wanted = std::string(bundleID) + ".desktop";
    for (const std::filesystem::path& folder : entries.folders()) {
      std::error_code error;
      for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
           it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (file.size() != wanted.size() || zarn::unicode::lower(file) != wanted) continue;
        if (std::optional<std::string> text = readDesktopFile(it->path()))
          if (std::optional<std::string> name = desktop::DesktopEntries::parseName(*text)) return name;
      }
    }
    return std::nullopt;
  };
}

void RulesStore::reload() {
  words_.clear();
  apps_.clear();
  journal_.clear();
  journalCount_ = 0;
  zarn::ZarnDatabase* db = engine_.db().get();
  if (!db) return;
  try {
    for (auto& [word, action] : db->userRules()) words_.push_back({word, action});
  } catch (const std::exception&) {
    words_.clear();
  }
  std::sort(words_.begin(), words_.end(),
            [](const WordRule& a, const WordRule& b) { return a.word < b.word; });

  try {
    for (auto& [bundleID, policy] : db->appExceptions())
      apps_.push_back({bundleID, displayName(bundleID, names_ ? names_(bundleID) : std::nullopt), policy});
  } catch (const std::exception&) {
    apps_.clear();
  }
  std::vector<std::pair<std::string, AppRule>> keyed;
  for (AppRule& app : apps_) keyed.emplace_back(zarn::unicode::lower(app.name), std::move(app));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.bundleID < b.second.bundleID;
  });
  apps_.clear();
  for (auto& entry : keyed) apps_.push_back(std::move(entry.second));

  try {
    journal_ = db->recentFeedback(kJournalLimit);
    journalCount_ = db->feedbackCount();
  } catch (const std::exception&) {
    journal_.clear();
    journalCount_ = 0;
  }
}

void RulesStore::setRule(std::string_view word, const std::optional<std::string>& action) {
  const std::string trimmedWord = trimmed(word);
  if (trimmedWord.empty()) return;
  engine_.setRule(trimmedWord, action);
  reload();
}

void RulesStore::setPolicy(std::string_view bundleID, std::optional<zarn::AppPolicy> policy) {
  // The window gives no path: a policy for the application in front applies to it at once.
  const zarn::AppIdentity& current = engine_.apps().current();
  const zarn::AppIdentity identity =
      current.bundleID == bundleID ? current : zarn::AppIdentity(std::string(bundleID), std::nullopt);
  engine_.setPolicy(policy, identity);
  reload();
}

void RulesStore::clearJournal() {
  if (zarn::ZarnDatabase* db = engine_.db().get()) {
    try {
      db->clearFeedback();
    } catch (const std::exception&) {
    }
  }
  reload();
}

desktop::RulesWindowContents RulesStore::contents() const {
  desktop::RulesWindowContents contents;
  contents.title = "Velloquin — правила и исключения";
  contents.tabTitles = {"Слова (" + std::to_string(words_.size()) + ")",
                        "Приложения (" + std::to_string(apps_.size()) + ")",
                        "Журнал (" + std::to_string(journalCount_) + ")"};
  for (const WordRule& rule : words_)
    contents.words.push_back({rule.word, zarn::LayoutMap::convert(rule.word), rule.action});
  for (const AppRule& app : apps_)
    contents.apps.push_back({app.bundleID, app.name, std::string(zarn::rawValue(app.policy))});
  for (const FeedbackEvent& event : journal_)
    contents.journal.push_back({journalDate(event.date), event.word, event.converted, kindLabel(event.kind),
                                expectedLabel(event.expected)});
  contents.wordActions = {{"keep", "не переключать"}, {"switch", "всегда переключать"}};
  for (zarn::AppPolicy policy : zarn::kAllAppPolicies)
    contents.policies.push_back({std::string(zarn::rawValue(policy)), StatusMenu::policyTitle(policy)});
  contents.wordsNote = "Слово записывается так, как его набирают (например `ghbdtn` или `руддщ`). Правило "
                       "действует сразу.";
  contents.appsNote = "Свои исключения поверх встроенных правил. Добавить текущее приложение — в меню "
                      "Velloquin › «В „…“».";
  contents.journalNote = "Ваши исправления — из них Velloquin учится. Хранится только на этом компьютере.";
  contents.newWordPlaceholder = "слово";
  contents.addButton = "Добавить";
  contents.deleteRuleHelp = "Удалить правило";
  contents.restoreRuleHelp = "Вернуть встроенное правило";
  contents.clearJournalButton = "Очистить журнал";
  return contents;
}

} // namespace velloquin
