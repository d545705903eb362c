// The simulated rules window offers the controls the real one does, and only while it does.
#include "Platform/Desktop/Simulated/SimulatedRulesWindowView.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace platform::desktop;
using Kind = RulesWindowIntent::Kind;

RulesWindowContents contents() {
  RulesWindowContents c;
  c.title = "Velloquin — правила и исключения";
  c.tabTitles = {"Слова (1)", "Приложения (1)", "Журнал (1)"};
  c.words = {{"ghbdtn", "привет", "switch"}};
  c.apps = {{"org.gnome.terminal", "Terminal", "manual"}};
  c.journal = {{"19.12 10:02", "ntcn", "тест", "стёрто", "не переключать"}};
  c.wordActions = {{"keep", "не переключать"}, {"switch", "всегда переключать"}};
  c.policies = {
      {"normal", "всё включено"}, {"manual", "без автопереключения"}, {"off", "Velloquin выключен"}};
  return c;
}

struct Reported {
  Kind kind;
  std::string word, bundleID, value;
  bool operator==(const Reported&) const = default;
};

class SimulatedRulesWindowViewTest : public ::testing::Test {
protected:
  SimulatedRulesWindowViewTest() {
    subscription_ = view_.observeIntents([this](const RulesWindowIntent& intent) {
      reported_.push_back({intent.kind, intent.word, intent.bundleID, intent.value});
    });
  }
  SimulatedRulesWindowView view_;
  Subscription subscription_;
  std::vector<Reported> reported_;
};

TEST_F(SimulatedRulesWindowViewTest, KeepsTheWindowAndItsFieldAcrossUpdatesAndCloses) {
  view_.update(contents());
  EXPECT_FALSE(view_.exists()) << "update() makes no window";
  EXPECT_EQ(view_.updates(), 0);
  EXPECT_THROW(view_.clickAdd(), std::invalid_argument);

  view_.show(contents());
  EXPECT_TRUE(view_.isVisible());
  EXPECT_EQ(view_.newAction(), "keep");
  view_.typeNewWord("  GhBdTn\t");
  view_.chooseNewAction("switch");
  RulesWindowContents fewer = contents();
  fewer.words.clear();
  view_.update(fewer);
  EXPECT_EQ(view_.contents(), fewer);
  EXPECT_EQ(view_.newWord(), "  GhBdTn\t");
  EXPECT_EQ(view_.newAction(), "switch");

  view_.close();
  EXPECT_FALSE(view_.isVisible());
  view_.show(contents());
  EXPECT_TRUE(view_.isVisible());
  EXPECT_EQ(view_.shows(), 2);
  EXPECT_EQ(view_.updates(), 1);
  EXPECT_EQ(view_.newWord(), "  GhBdTn\t");

  view_.clickAdd();
  EXPECT_EQ(reported_, (std::vector<Reported>{{Kind::addWord, "  GhBdTn\t", "", "switch"}}));
  EXPECT_EQ(view_.newWord(), "");
  EXPECT_EQ(view_.newAction(), "switch");
  EXPECT_FALSE(view_.canAdd());
}

TEST_F(SimulatedRulesWindowViewTest, ControlsReportIntentsOnlyWhereTheWindowHasThem) {
  view_.show(contents());
  view_.chooseWordAction("ghbdtn", "keep");
  view_.clickRemoveWord("ghbdtn");
  view_.chooseAppPolicy("org.gnome.terminal", "off");
  view_.clickRestoreApp("org.gnome.terminal");
  view_.clickClearJournal();
  EXPECT_EQ(reported_, (std::vector<Reported>{{Kind::setWordRule, "ghbdtn", "", "keep"},
                                              {Kind::removeWord, "ghbdtn", "", ""},
                                              {Kind::setAppPolicy, "", "org.gnome.terminal", "off"},
                                              {Kind::restoreApp, "", "org.gnome.terminal", ""},
                                              {Kind::clearJournal, "", "", ""}}));
  reported_.clear();

  for (const char* blank : {"", " \t ", "\xC2\xA0"}) {
    view_.typeNewWord(blank);
    EXPECT_FALSE(view_.canAdd()) << "[" << blank << "]";
    EXPECT_THROW(view_.clickAdd(), std::invalid_argument);
  }
  EXPECT_THROW(view_.chooseNewAction("always"), std::invalid_argument);
  EXPECT_THROW(view_.chooseWordAction("nope", "keep"), std::invalid_argument);
  EXPECT_THROW(view_.chooseWordAction("ghbdtn", "normal"), std::invalid_argument);
  EXPECT_THROW(view_.clickRemoveWord("nope"), std::invalid_argument);
  EXPECT_THROW(view_.chooseAppPolicy("org.other", "off"), std::invalid_argument);
  EXPECT_THROW(view_.chooseAppPolicy("org.gnome.terminal", "switch"), std::invalid_argument);
  EXPECT_THROW(view_.clickRestoreApp("org.other"), std::invalid_argument);
  RulesWindowContents empty = contents();
  empty.journal.clear();
  view_.update(empty);
  EXPECT_FALSE(view_.canClearJournal());
  EXPECT_THROW(view_.clickClearJournal(), std::invalid_argument);
  EXPECT_TRUE(reported_.empty());

  subscription_.cancel();
  view_.fire({Kind::clearJournal, "", "", ""});
  EXPECT_TRUE(reported_.empty());
}

} // namespace
