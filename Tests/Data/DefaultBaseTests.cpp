// The default base dictionary that the build writes: it must read back, import into a fresh
// database and give the lexicon a fresh installation starts from.
#include "Database/ZarnDatabase.h"
#include "Import/BaseImporter.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace zarn;
using testing::ElementsAre;
using testing::Pair;

namespace {

const std::filesystem::path kDefaultBase = VELLOQUIN_DEFAULT_BASE;

class DefaultBaseTest : public testing::Test {
protected:
  static void SetUpTestSuite() { base = new ImportedBase(BaseImporter::read(kDefaultBase)); }
  static void TearDownTestSuite() {
    delete base;
    base = nullptr;
  }

  DefaultBaseTest() : db(dir / "v.sqlite", true, ZarnDatabase::toolBusyTimeout) {}

  static ImportedBase* base;
  testing_support::TempDir dir;
  ZarnDatabase db;
};

ImportedBase* DefaultBaseTest::base = nullptr;

// No pauses around the layout switch on X11; the retries as everywhere.
Timings linuxTimings() {
  Timings timings;
  timings.delayAfterLayoutSwitchMs = 0;
  timings.delayBeforeRetypeMs = 0;
  timings.layoutSwitchRetries = 2;
  timings.layoutSwitchRetryDelayMs = 25;
  timings.splitShiftDelayMs = 100;
  timings.switchToEnglishOnFocus = true;
  return timings;
}

bool isLowerCaseName(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || c == ' ' || c >= 0x80;
  });
}

} // namespace

TEST_F(DefaultBaseTest, ReadsAsTheLanguagePairTimingsAndApplicationNamesAlone) {
  EXPECT_EQ(base->version, "velloquin-default-1");
  EXPECT_THAT(base->languages, ElementsAre(ImportedBase::Language{1, "ru-en"}));
  EXPECT_EQ(base->timings, linuxTimings());
  EXPECT_TRUE(base->ngrams.empty());
  EXPECT_TRUE(base->features.empty());
  EXPECT_TRUE(base->autocorrect.empty());
  EXPECT_TRUE(base->appPatterns.empty());
  EXPECT_TRUE(base->appTags.empty());
  EXPECT_GE(base->terminals.size(), 12u);
  EXPECT_GE(base->browsers.size(), 5u);
}

TEST_F(DefaultBaseTest, ImportsIntoAFreshDatabaseWithoutLosingAName) {
  db.importBase(*base);

  EXPECT_THAT(db.counts(), ElementsAre(Pair("ngram", 0), Pair("feature", 0), Pair("autocorrect", 0),
                                       Pair("app_pattern", 0), Pair("word", 0), Pair("user_rule", 0),
                                       Pair("app_exception", 0), Pair("feedback", 0)));
  EXPECT_EQ(db.meta("base_version"), "velloquin-default-1");

  Lexicon lexicon = db.loadLexicon(true);
  EXPECT_EQ(lexicon.version, "velloquin-default-1");
  EXPECT_EQ(lexicon.langID("ru-en"), 1u);
  EXPECT_EQ(lexicon.timings, linuxTimings());
  EXPECT_EQ(lexicon.maxNgramLength, 0);
  // The store keeps one row per name and files a name of both lists as a terminal, so equal lists
  // mean no name is repeated or listed twice.
  EXPECT_EQ(lexicon.terminals, base->terminals);
  EXPECT_EQ(lexicon.browsers, base->browsers);

  auto statement = db.prepare("SELECT count(*) FROM app_profile WHERE source='base'");
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.integer(0), static_cast<std::int64_t>(base->terminals.size() + base->browsers.size()));
}

TEST_F(DefaultBaseTest, NamesAreStoredLowerCase) {
  std::set<std::string> seen;
  for (const auto* list : {&base->terminals, &base->browsers})
    for (const std::string& name : *list) {
      EXPECT_TRUE(isLowerCaseName(name)) << name;
      EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
    }
}

TEST_F(DefaultBaseTest, TerminalNamesMatchTerminalsAndNothingElse) {
  db.importBase(*base);
  Lexicon lexicon = db.loadLexicon(true);

  // Application ids as desktops report them; the lexicon lower-cases before matching.
  for (const char* id :
       {"org.gnome.Terminal", "org.gnome.Console", "org.gnome.Ptyxis", "org.kde.konsole", "Alacritty",
        "kitty", "com.mitchellh.ghostty", "org.wezfurlong.wezterm", "com.gexperts.Tilix", "xfce4-terminal",
        "terminator", "foot", "footclient", "XTerm", "UXTerm", "urxvt", "mate-terminal", "lxterminal"})
    EXPECT_TRUE(lexicon.isTerminal(id)) << id;

  // A terminal entry is a substring: one that is too short would catch browsers and other tools.
  for (const std::string& browser : base->browsers) EXPECT_FALSE(lexicon.isTerminal(browser)) << browser;
  for (const char* id : {"org.gnome.Nautilus", "org.gnome.TextEditor", "code", "org.telegram.desktop",
                         "thunderbird", "libreoffice-writer", "org.kde.dolphin", "org.kde.kate", "gimp",
                         "org.keepassxc.KeePassXC", "steam", "slack", "discord", "obsidian"})
    EXPECT_FALSE(lexicon.isTerminal(id)) << id;
}
