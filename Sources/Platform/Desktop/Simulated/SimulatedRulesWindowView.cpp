#include "Platform/Desktop/Simulated/SimulatedRulesWindowView.h"

#include "Platform/Desktop/Utf8.h"

#include <algorithm>
#include <stdexcept>

namespace platform::desktop {

namespace {

using Kind = RulesWindowIntent::Kind;

bool offers(const std::vector<RulesWindowContents::Choice>& choices, std::string_view value) {
  return std::any_of(choices.begin(), choices.end(),
                     [&](const auto& choice) { return choice.value == value; });
}

// Spaces (Unicode's space separators) and tabs only, as the real field is trimmed; line breaks
// count as text.
bool blank(const std::string& text) {
  for (char32_t c : utf8::decode(text)) {
    const bool space = c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                       c == 0x202F || c == 0x205F || c == 0x3000;
    if (!space) return false;
  }
  return true;
}

std::invalid_argument refused(const std::string& what) {
  return std::invalid_argument("the rules window has no " + what);
}

} // namespace

void SimulatedRulesWindowView::show(const RulesWindowContents& contents) {
  exists_ = true;
  visible_ = true;
  ++shows_;
  take(contents);
}

void SimulatedRulesWindowView::update(const RulesWindowContents& contents) {
  if (!exists_) return;
  ++updates_;
  take(contents);
}

void SimulatedRulesWindowView::take(const RulesWindowContents& contents) {
  contents_ = contents;
  // The picker keeps the user's choice while it is offered, as the real one does.
  if (!actionChosen_ || !offers(contents_.wordActions, newAction_)) {
    newAction_ = contents_.wordActions.empty() ? std::string() : contents_.wordActions.front().value;
    actionChosen_ = false;
  }
}

Subscription SimulatedRulesWindowView::observeIntents(std::function<void(const RulesWindowIntent&)> intent) {
  return intents_.add(std::move(intent));
}

void SimulatedRulesWindowView::requireWindow() const {
  if (!exists_) throw refused("window yet");
}

void SimulatedRulesWindowView::chooseNewAction(std::string_view value) {
  requireWindow();
  if (!offers(contents_.wordActions, value)) throw refused("action \"" + std::string(value) + "\"");
  newAction_ = value;
  actionChosen_ = true;
}

bool SimulatedRulesWindowView::canAdd() const { return exists_ && !blank(newWord_); }

void SimulatedRulesWindowView::clickAdd() {
  if (!canAdd()) throw refused("enabled add button");
  const std::string word = newWord_;
  intents_.notify(RulesWindowIntent{Kind::addWord, word, "", newAction_});
  newWord_.clear();
}

void SimulatedRulesWindowView::chooseWordAction(std::string_view word, std::string_view value) {
  requireWindow();
  const auto& words = contents_.words;
  if (std::none_of(words.begin(), words.end(), [&](const auto& rule) { return rule.word == word; }))
    throw refused("row for the word \"" + std::string(word) + "\"");
  if (!offers(contents_.wordActions, value)) throw refused("action \"" + std::string(value) + "\"");
  intents_.notify(RulesWindowIntent{Kind::setWordRule, std::string(word), "", std::string(value)});
}

void SimulatedRulesWindowView::clickRemoveWord(std::string_view word) {
  requireWindow();
  const auto& words = contents_.words;
  if (std::none_of(words.begin(), words.end(), [&](const auto& rule) { return rule.word == word; }))
    throw refused("row for the word \"" + std::string(word) + "\"");
  intents_.notify(RulesWindowIntent{Kind::removeWord, std::string(word), "", ""});
}

void SimulatedRulesWindowView::chooseAppPolicy(std::string_view bundleID, std::string_view value) {
  requireWindow();
  const auto& apps = contents_.apps;
  if (std::none_of(apps.begin(), apps.end(), [&](const auto& app) { return app.bundleID == bundleID; }))
    throw refused("row for the application \"" + std::string(bundleID) + "\"");
  if (!offers(contents_.policies, value)) throw refused("policy \"" + std::string(value) + "\"");
  intents_.notify(RulesWindowIntent{Kind::setAppPolicy, "", std::string(bundleID), std::string(value)});
}

void SimulatedRulesWindowView::clickRestoreApp(std::string_view bundleID) {
  requireWindow();
  const auto& apps = contents_.apps;
  if (std::none_of(apps.begin(), apps.end(), [&](const auto& app) { return app.bundleID == bundleID; }))
    throw refused("row for the application \"" + std::string(bundleID) + "\"");
  intents_.notify(RulesWindowIntent{Kind::restoreApp, "", std::string(bundleID), ""});
}

void SimulatedRulesWindowView::clickClearJournal() {
  if (!canClearJournal()) throw refused("enabled clear button");
  intents_.notify(RulesWindowIntent{Kind::clearJournal, "", "", ""});
}

} // namespace platform::desktop
