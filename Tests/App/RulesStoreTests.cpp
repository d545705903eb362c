#include "App/AppHarness.h"
#include "VelloquinApp/RulesStore.h"
#include "VelloquinApp/RulesWindowController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

using namespace platform::desktop;
using testing::ElementsAre;
using testing_support::AppHarness;
using velloquin::RulesStore;
using zarn::AppPolicy;
using zarn::FeedbackEvent;
using Intent = RulesWindowIntent;

TEST(RulesStorePieces, TrimmingTakesSpacesAndTabsOnly) {
  struct Case {
    const char* word;
    const char* trimmed;
  };
  const Case cases[] = {
      {"  GhBdTn\t", "GhBdTn"},
      {"\t\t", ""},
      {"\u00a0слово\u2003", "слово"}, // no-break and em spaces are spaces
      {"two words", "two words"},
      {"\nword ", "\nword"}, // line breaks stay
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RulesStore::trimmed(c.word), c.trimmed) << c.word;
}

TEST(RulesStorePieces, DisplayNames) {
  struct Case {
    const char* id;
    std::optional<std::string> installed;
    const char* shown;
  };
  const Case cases[] = {
      {"org.mozilla.firefox", "Firefox", "Firefox"},
      {"com.example.tool", "Tool.app", "Tool"},                   // a trailing ".app" of a real name goes
      {"com.example.tool", "My.app Tool", "My.app Tool"},         // only a trailing one
      {"com.apple.terminal", std::nullopt, "com.apple.terminal"}, // not installed: the id unchanged
      {"org.example.app", std::nullopt, "org.example.app"},
      {"org.example.x", "", "org.example.x"},
  };
  for (const Case& c : cases) EXPECT_EQ(RulesStore::displayName(c.id, c.installed), c.shown) << c.id;
}

TEST(RulesStorePieces, JournalDatesAndLabels) {
  const char* zone = std::getenv("TZ");
  const std::optional<std::string> saved = zone ? std::optional<std::string>(zone) : std::nullopt;
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(RulesStore::journalDate(1714554000.75), "01.05 09:00");
  ::setenv("TZ", "Europe/Moscow", 1);
  ::tzset();
  EXPECT_EQ(RulesStore::journalDate(1714554000), "01.05 12:00");
  if (saved)
    ::setenv("TZ", saved->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();

  EXPECT_EQ(RulesStore::kindLabel(FeedbackEvent::Kind::undoAutoswitch), "отмена ⇧⇧");
  EXPECT_EQ(RulesStore::kindLabel(FeedbackEvent::Kind::backspaceAfterAutoswitch), "стёрто");
  EXPECT_EQ(RulesStore::kindLabel(FeedbackEvent::Kind::manualSwitch), "вручную ⇧⇧");
  EXPECT_EQ(RulesStore::expectedLabel(FeedbackEvent::Expected::keep), "не переключать");
  EXPECT_EQ(RulesStore::expectedLabel(FeedbackEvent::Expected::switch_), "переключать");
}

TEST(RulesStorePieces, NamesFromDesktopFilesWhateverTheirCase) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "applications");
  std::ofstream(dir / "applications" / "org.gnome.Terminal.desktop") << "[Desktop Entry]\nName=Terminal\n";
  std::ofstream(dir / "applications" / "firefox.desktop") << "[Desktop Entry]\nName=Firefox Web Browser\n";
  const RulesStore::NameLookup names = RulesStore::desktopFileNames(DesktopEntries({dir / "applications"}));
  EXPECT_EQ(names("org.gnome.terminal"), "Terminal");
  EXPECT_EQ(names("firefox"), "Firefox Web Browser");
  EXPECT_EQ(names("org.example.gone"), std::nullopt);
  EXPECT_EQ(names(""), std::nullopt);
}

struct RulesStoreTest : ::testing::Test {
  AppHarness app;
  testing_support::TempDir desktopFiles;

  RulesStore::NameLookup names() {
    return RulesStore::desktopFileNames(DesktopEntries({desktopFiles / "applications"}));
  }
  void installApp(const std::string& file, const std::string& name) {
    std::filesystem::create_directories(desktopFiles / "applications");
    std::ofstream(desktopFiles / "applications" / file) << "[Desktop Entry]\nName=" << name << "\n";
  }
};

TEST_F(RulesStoreTest, ListsSortedAsTheWindowShowsThem) {
  {
    zarn::ZarnDatabase store = app.store();
    for (const char* word : {"руддщ", "ghbdtn", "Zebra", "ёлка", "apple"}) store.setUserRule(word, "switch");
    store.setUserRule("apple", "keep");
    store.setAppException("org.gnome.terminal", AppPolicy::off);
    store.setAppException("com.apple.terminal", AppPolicy::manual);
    store.setAppException("org.b.gone", AppPolicy::manual);
    store.setAppException("org.a.gone", AppPolicy::normal);
    store.setAppException("org.mozilla.firefox", AppPolicy::manual);
  }
  installApp("org.gnome.Terminal.desktop", "Terminal");
  installApp("org.mozilla.firefox.desktop", "firefox.app");
  app.launch();
  RulesStore store(app.engine(), names());

  std::vector<std::string> words;
  for (const auto& rule : store.words()) words.push_back(rule.word + " " + rule.action);
  // Plain code-point order: Latin before Cyrillic, "ё" (U+0451) after "р" (U+0440).
  EXPECT_THAT(words,
              ElementsAre("apple keep", "ghbdtn switch", "zebra switch", "руддщ switch", "ёлка switch"));

  std::vector<std::string> apps;
  for (const auto& rule : store.apps())
    apps.push_back(rule.name + " | " + rule.bundleID + " | " + std::string(zarn::rawValue(rule.policy)));
  // By the shown name lower-cased; equal names by id.
  EXPECT_THAT(apps, ElementsAre("com.apple.terminal | com.apple.terminal | manual",
                                "firefox | org.mozilla.firefox | manual", "org.a.gone | org.a.gone | normal",
                                "org.b.gone | org.b.gone | manual", "Terminal | org.gnome.terminal | off"));

  const RulesWindowContents contents = store.contents();
  EXPECT_EQ(contents.title, "Velloquin — правила и исключения");
  EXPECT_THAT(contents.tabTitles, ElementsAre("Слова (5)", "Приложения (5)", "Журнал (0)"));
  EXPECT_EQ(contents.words[1], (RulesWindowContents::Word{"ghbdtn", "привет", "switch"}));
  EXPECT_EQ(contents.apps[4], (RulesWindowContents::App{"org.gnome.terminal", "Terminal", "off"}));
  EXPECT_THAT(contents.policies, ElementsAre(RulesWindowContents::Choice{"normal", "всё включено"},
                                             RulesWindowContents::Choice{"manual", "без автопереключения"},
                                             RulesWindowContents::Choice{"off", "Velloquin выключен"}));
  EXPECT_THAT(contents.wordActions, ElementsAre(RulesWindowContents::Choice{"keep", "не переключать"},
                                                RulesWindowContents::Choice{"switch", "всегда переключать"}));
  EXPECT_EQ(contents.journalNote,
            "Ваши исправления — из них Velloquin учится. Хранится только на этом компьютере.");
}

TEST_F(RulesStoreTest, TheJournalNewestFirstAndAtMostAThousand) {
  {
    zarn::ZarnDatabase store = app.store();
    store.exec("BEGIN");
    for (int i = 0; i < 1003; ++i)
      store.addFeedback(FeedbackEvent::make(i == 1002 ? FeedbackEvent::Kind::backspaceAfterAutoswitch
                                                      : FeedbackEvent::Kind::manualSwitch,
                                            "word" + std::to_string(i), "x", 1714554000.0 + i * 60));
    store.exec("COMMIT");
  }
  app.launch();
  RulesStore store(app.engine(), names());
  ASSERT_EQ(store.journal().size(), 1000u);
  EXPECT_EQ(store.journalCount(), 1003);
  EXPECT_EQ(store.journal().front().word, "word1002");
  EXPECT_EQ(store.journal().back().word, "word3");
  const RulesWindowContents contents = store.contents();
  EXPECT_EQ(contents.tabTitles[2], "Журнал (1003)");
  EXPECT_EQ(contents.journal.front().kindLabel, "стёрто");
  EXPECT_EQ(contents.journal.front().expectedLabel, "не переключать");
  EXPECT_EQ(contents.journal.back().kindLabel, "вручную ⇧⇧");
  EXPECT_EQ(contents.journal.back().expectedLabel, "переключать");
  store.clearJournal();
  EXPECT_TRUE(store.journal().empty());
  EXPECT_EQ(store.contents().tabTitles[2], "Журнал (0)");
}

TEST_F(RulesStoreTest, WithoutADatabaseEverythingIsEmptyAndChangesReachTheEngine) {
  std::filesystem::create_directories(app.scratch.path() / "data");
  std::ofstream(app.scratch.path() / "data" / "Velloquin") << "not a folder";
  app.launch();
  RulesStore store(app.engine(), names());
  EXPECT_THAT(store.contents().tabTitles, ElementsAre("Слова (0)", "Приложения (0)", "Журнал (0)"));
  store.setRule(" Ghbdtn ", "switch");
  EXPECT_EQ(app.engine().classifier().rules.at("ghbdtn"), "switch");
  EXPECT_TRUE(store.words().empty());
  store.clearJournal();
}

TEST_F(RulesStoreTest, WithoutAViewTheWindowDoesNotOpen) {
  app.launch();
  velloquin::RulesWindowController none(app.engine(), {}, names());
  none.show();
  EXPECT_EQ(none.store(), nullptr);
  velloquin::RulesWindowController failing(
      app.engine(), [] { return std::unique_ptr<RulesWindowView>(); }, names());
  failing.show();
  EXPECT_EQ(failing.view(), nullptr);
}

// The window as the user works with it, opened from the menu.
TEST_F(RulesStoreTest, TheWindowsIntents) {
  SimulatedApplication notes;
  notes.identity = {"org.example.Notes", "/usr/bin/notes", "Notes"};
  app.desktop.addApplication(std::move(notes));
  app.desktop.focus("org.example.Notes");
  app.launch();
  app.item.open();
  app.item.click("rules");
  ASSERT_NE(app.view, nullptr);
  testing_support::FakeRulesWindowView& view = *app.view;
  EXPECT_THAT(view.contents().tabTitles, ElementsAre("Слова (0)", "Приложения (0)", "Журнал (0)"));

  view.send({Intent::Kind::addWord, "  GhBdTn\t", "", "switch"});
  EXPECT_EQ(app.store().userRules().at("ghbdtn"), "switch");
  EXPECT_EQ(app.engine().classifier().rules.at("ghbdtn"), "switch");
  EXPECT_THAT(view.contents().words, ElementsAre(RulesWindowContents::Word{"ghbdtn", "привет", "switch"}));
  EXPECT_EQ(view.contents().tabTitles[0], "Слова (1)");
  EXPECT_EQ(view.updates(), 1);

  view.send({Intent::Kind::addWord, " \t ", "", "keep"});
  view.send({Intent::Kind::addWord, "word", "", "sometimes"}); // not an action
  EXPECT_EQ(view.contents().words.size(), 1u);

  view.send({Intent::Kind::setWordRule, "ghbdtn", "", "keep"});
  EXPECT_EQ(app.store().userRules().at("ghbdtn"), "keep");
  view.send({Intent::Kind::removeWord, "ghbdtn", "", ""});
  EXPECT_TRUE(app.store().userRules().empty());
  EXPECT_EQ(app.engine().classifier().rules.count("ghbdtn"), 0u);

  // A policy chosen in the window for the application in front applies to it at once.
  app.engine().setPolicy(AppPolicy::normal, app.engine().apps().current());
  view.send({Intent::Kind::setAppPolicy, "", "org.example.notes", "off"});
  EXPECT_EQ(app.store().appExceptions().at("org.example.notes"), AppPolicy::off);
  EXPECT_EQ(app.engine().policy(), AppPolicy::off);
  EXPECT_EQ(app.item.title(), "EN·");
  EXPECT_THAT(view.contents().apps,
              ElementsAre(RulesWindowContents::App{"org.example.notes", "org.example.notes", "off"}));
  view.send({Intent::Kind::restoreApp, "", "org.example.notes", ""});
  EXPECT_TRUE(app.store().appExceptions().empty());
  EXPECT_EQ(app.engine().policy(), AppPolicy::normal);
  EXPECT_TRUE(view.contents().apps.empty());

  app.store().addFeedback(FeedbackEvent::make(FeedbackEvent::Kind::undoAutoswitch, "ghbdtn", "x", 1.0));
  view.close();
  app.item.open();
  app.item.click("rules");
  EXPECT_EQ(view.contents().tabTitles[2], "Журнал (1)") << "reloaded when shown again";
  view.send({Intent::Kind::clearJournal, "", "", ""});
  EXPECT_TRUE(app.store().feedback().empty());
  EXPECT_EQ(view.contents().tabTitles[2], "Журнал (0)");
}

} // namespace
