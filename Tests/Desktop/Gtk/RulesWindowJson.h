// The rules window's contents and intents as JSON, the lines the test and the window's host
// program exchange.
#pragma once

#include "Platform/Desktop/RulesWindowView.h"

#include <nlohmann/json.hpp>

namespace platform::desktop {

inline void to_json(nlohmann::json& j, const RulesWindowContents::Word& w) {
  j = {{"word", w.word}, {"converted", w.converted}, {"action", w.action}};
}
inline void from_json(const nlohmann::json& j, RulesWindowContents::Word& w) {
  j.at("word").get_to(w.word);
  j.at("converted").get_to(w.converted);
  j.at("action").get_to(w.action);
}
inline void to_json(nlohmann::json& j, const RulesWindowContents::App& a) {
  j = {{"bundleID", a.bundleID}, {"name", a.name}, {"policy", a.policy}};
}
inline void from_json(const nlohmann::json& j, RulesWindowContents::App& a) {
  j.at("bundleID").get_to(a.bundleID);
  j.at("name").get_to(a.name);
  j.at("policy").get_to(a.policy);
}
inline void to_json(nlohmann::json& j, const RulesWindowContents::JournalEntry& e) {
  j = {{"date", e.date},
       {"word", e.word},
       {"converted", e.converted},
       {"kindLabel", e.kindLabel},
       {"expectedLabel", e.expectedLabel}};
}
inline void from_json(const nlohmann::json& j, RulesWindowContents::JournalEntry& e) {
  j.at("date").get_to(e.date);
  j.at("word").get_to(e.word);
  j.at("converted").get_to(e.converted);
  j.at("kindLabel").get_to(e.kindLabel);
  j.at("expectedLabel").get_to(e.expectedLabel);
}
inline void to_json(nlohmann::json& j, const RulesWindowContents::Choice& c) {
  j = {{"value", c.value}, {"label", c.label}};
}
inline void from_json(const nlohmann::json& j, RulesWindowContents::Choice& c) {
  j.at("value").get_to(c.value);
  j.at("label").get_to(c.label);
}

inline void to_json(nlohmann::json& j, const RulesWindowContents& c) {
  j = {{"title", c.title},
       {"tabTitles", c.tabTitles},
       {"words", c.words},
       {"apps", c.apps},
       {"journal", c.journal},
       {"wordActions", c.wordActions},
       {"policies", c.policies},
       {"wordsNote", c.wordsNote},
       {"appsNote", c.appsNote},
       {"journalNote", c.journalNote},
       {"newWordPlaceholder", c.newWordPlaceholder},
       {"addButton", c.addButton},
       {"deleteRuleHelp", c.deleteRuleHelp},
       {"restoreRuleHelp", c.restoreRuleHelp},
       {"clearJournalButton", c.clearJournalButton}};
}
inline void from_json(const nlohmann::json& j, RulesWindowContents& c) {
  j.at("title").get_to(c.title);
  j.at("tabTitles").get_to(c.tabTitles);
  j.at("words").get_to(c.words);
  j.at("apps").get_to(c.apps);
  j.at("journal").get_to(c.journal);
  j.at("wordActions").get_to(c.wordActions);
  j.at("policies").get_to(c.policies);
  j.at("wordsNote").get_to(c.wordsNote);
  j.at("appsNote").get_to(c.appsNote);
  j.at("journalNote").get_to(c.journalNote);
  j.at("newWordPlaceholder").get_to(c.newWordPlaceholder);
  j.at("addButton").get_to(c.addButton);
  j.at("deleteRuleHelp").get_to(c.deleteRuleHelp);
  j.at("restoreRuleHelp").get_to(c.restoreRuleHelp);
  j.at("clearJournalButton").get_to(c.clearJournalButton);
}

inline const char* kindName(RulesWindowIntent::Kind kind) {
  switch (kind) {
  case RulesWindowIntent::Kind::addWord: return "addWord";
  case RulesWindowIntent::Kind::setWordRule: return "setWordRule";
  case RulesWindowIntent::Kind::removeWord: return "removeWord";
  case RulesWindowIntent::Kind::setAppPolicy: return "setAppPolicy";
  case RulesWindowIntent::Kind::restoreApp: return "restoreApp";
  case RulesWindowIntent::Kind::clearJournal: return "clearJournal";
  }
  return "?";
}

inline void to_json(nlohmann::json& j, const RulesWindowIntent& i) {
  j = {{"kind", kindName(i.kind)}, {"word", i.word}, {"bundleID", i.bundleID}, {"value", i.value}};
}

} // namespace platform::desktop
