#include "App/AppHarness.h"
#include "VelloquinApp/Diagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace platform::desktop;
using testing::ElementsAre;
using testing_support::AppHarness;
using velloquin::Diagnostics;

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

struct DiagnosticsTest : ::testing::Test {
  AppHarness app;
  void SetUp() override {
    SimulatedApplication notes;
    notes.identity = {"org.example.Notes", "/usr/bin/Notes", "Notes"};
    app.desktop.addApplication(std::move(notes));
    app.desktop.focus("org.example.Notes");
  }
  std::string report() {
    return Diagnostics::report(app.engine(), app.app->model(), app.menu().secureInputOwner(), app.system,
                               app.desktop);
  }
};

TEST_F(DiagnosticsTest, ElevenLinesOfABareBinary) {
  app.store().addFeedback(
      zarn::FeedbackEvent::make(zarn::FeedbackEvent::Kind::manualSwitch, "ghbdtn", "x", 1.0));
  app.store().setAppException("org.example.notes", zarn::AppPolicy::manual);
  app.launch();
  app.engine().settings().increment(velloquin::Settings::charsCount, 12);
  app.engine().settings().increment(velloquin::Settings::doubleCapsCount, 1);
  const std::string text = report();
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_THAT(split(text),
              ElementsAre("Velloquin dev (bare binary)", "Linux Test OS (6.1.0-test)",
                          "model: empty — no model: spell-checker only, loaded in 0.00 s",
                          "event tap running: true, can swallow keys: true", "secure input: off",
                          "layouts: English (US) [en], Russian [ru]; current: en",
                          "frontmost: org.example.notes /usr/bin/notes → manual (base: normal)",
                          "own app exceptions: 1",
                          "settings: autoswitch=true singleShift=false splitShift=false optionFix=false "
                          "doubleCaps=true yofikator=false pastePlain=false sound=false learn=true "
                          "englishInTerminals=true builtInAppRules=true",
                          "stats: auto=0 manual=0 yo=0 doubleCaps=1 chars=12",
                          "feedback journal: 1 entries"));
}

TEST_F(DiagnosticsTest, SecureInputAndTheTap) {
  struct Case {
    bool on;
    std::optional<std::string> owner;
    bool checked; // the menu's check has run since
    const char* line;
  };
  const Case cases[] = {
      {false, std::nullopt, true, "secure input: off"},
      {true, "KeePassXC", true, "secure input: ON (KeePassXC)"},
      {true, "KeePassXC", false, "secure input: ON (?)"}, // the owner not seen yet
      {true, std::nullopt, true, "secure input: ON (?)"},
  };
  for (const Case& c : cases) {
    AppHarness app({.canSwallow = false});
    app.launch();
    app.desktop.setSecureInput(c.on, c.owner);
    if (c.checked) app.desktop.advance(velloquin::StatusMenu::kSecureInputInterval);
    const std::vector<std::string> lines = split(Diagnostics::report(
        app.engine(), app.app->model(), app.menu().secureInputOwner(), app.system, app.desktop));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[3], "event tap running: true, can swallow keys: false");
    EXPECT_EQ(lines[4], c.line);
  }
}

TEST_F(DiagnosticsTest, WithoutADatabaseAndBeforeTheTapStarts) {
  AppHarness app({.trusted = false});
  std::filesystem::create_directories(app.scratch.path() / "data");
  std::ofstream(app.scratch.path() / "data" / "Velloquin") << "not a folder";
  app.launch();
  const std::vector<std::string> lines =
      split(Diagnostics::report(app.engine(), app.app->model(), std::nullopt, app.system, app.desktop));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[3], "event tap running: false, can swallow keys: true");
  EXPECT_EQ(lines[10], "feedback journal: 0 entries");
  EXPECT_EQ(lines[7], "own app exceptions: 0");
}

TEST(DiagnosticsOwner, OnlyWhileSecureInputIsOn) {
  SimulatedDesktop desktop;
  EXPECT_EQ(Diagnostics::secureInputOwner(desktop.secureInput()), std::nullopt);
  desktop.setSecureInput(true, "pinentry");
  EXPECT_EQ(Diagnostics::secureInputOwner(desktop.secureInput()), "pinentry");
  desktop.setSecureInput(true);
  EXPECT_EQ(Diagnostics::secureInputOwner(desktop.secureInput()), std::nullopt);
}

} // namespace

namespace {

TEST_F(DiagnosticsTest, ALineWherePasswordFieldsCannotBeSeen) {
  using Gap = platform::desktop::SecureInput::Gap;
  app.launch();
  EXPECT_EQ(split(report()).size(), 11u);
  app.desktop.setAccessibilityGap(Gap::noAccessibilityBus);
  EXPECT_EQ(split(report()).back(), "accessibility: unavailable — password fields cannot be recognised (no "
                                    "accessibility bus; keyboard grabs still count)");
  app.desktop.setAccessibilityGap(Gap::accessibilityBusLost);
  EXPECT_EQ(split(report()).back(), "accessibility: unavailable — password fields cannot be recognised (the "
                                    "accessibility bus went away; restart Velloquin to use the new one; "
                                    "keyboard grabs still count)");
  app.desktop.setAccessibilityGap(Gap::frontmostNotOnBus);
  const std::vector<std::string> lines = split(report());
  EXPECT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.back(),
            "accessibility: unavailable — password fields cannot be recognised in "
            "org.example.notes (it is not on the accessibility bus; keyboard grabs still count)");
}

} // namespace
