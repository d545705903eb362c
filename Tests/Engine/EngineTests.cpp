// The engine's surface beyond the typing scripts: its debug lines, starting the tap, what the menu
// reads and is told, and its life with callbacks still queued. A classifier that decides by word
// rules alone keeps these independent of the dictionaries.
#include "VelloquinApp/Engine.h"

#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/Desktop/Simulated/SimulatedSoundPlayer.h"

#include "Support/FakeEnvironment.h"
#include "Support/FakeSpelling.h"

#include <gtest/gtest.h>

namespace {

namespace desktop = platform::desktop;
using desktop::SimulatedDesktop;
using testing_support::FakeEnvironment;
using velloquin::Engine;
using velloquin::Settings;

zarn::VelloquinClassifier ruleClassifier() {
  zarn::EnsembleClassifier ensemble(
      zarn::NGramClassifier(nullptr, "ru-en", 2),
      std::make_shared<testing_support::FakeValidator>(std::map<std::string, std::set<std::string>>{}),
      nullptr, 2);
  return zarn::VelloquinClassifier(std::move(ensemble), {{"ghbdtn", "switch"}});
}

struct EngineTest : ::testing::Test {
  SimulatedDesktop desktop;
  desktop::SimulatedSoundPlayer sounds;
  Settings settings{std::make_unique<Settings::MemoryStore>(), desktop.mainLoop()};
  std::vector<std::string> lines;

  std::unique_ptr<Engine> makeEngine(const platform::Environment& environment) {
    velloquin::EngineOptions options;
    options.environment = &environment;
    options.debugLog = [this](std::string_view line) { lines.emplace_back(line); };
    return std::make_unique<Engine>(desktop, &sounds, ruleClassifier(), zarn::Lexicon::empty(), settings,
                                    nullptr, options);
  }

  FakeEnvironment debugOn{{"VELLOQUIN_DEBUG", ""}};
};

TEST_F(EngineTest, DebugLinesOnlyWithTheVariableAndInTheirFormat) {
  FakeEnvironment none;
  auto quiet = makeEngine(none);
  ASSERT_TRUE(quiet->start());
  desktop.type("ghbdtn ");
  desktop.scheduler().runUntilIdle();
  EXPECT_FALSE(quiet->debug());
  EXPECT_TRUE(lines.empty());
  quiet.reset();

  desktop.field().setText("");
  desktop.setGroup(0);
  auto engine = makeEngine(debugOn); // an empty value counts
  ASSERT_TRUE(engine->start());
  desktop.keyDown(desktop::vk::shift);
  desktop.press(5);
  desktop.keyUp(desktop::vk::shift);
  desktop.type("hbdtn ");
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.field().text(), "Привет ");
  const std::vector<std::string> expected = {
      "flagsChanged code=56 down=[\"leftShift\"]",
      "keyDown code=5 flags=131074",
      "flagsChanged code=56 down=[]",
      "keyDown code=4 flags=0",
      "keyDown code=11 flags=0",
      "keyDown code=2 flags=0",
      "keyDown code=17 flags=0",
      "keyDown code=45 flags=0",
      "keyDown code=49 flags=0",
      "boundary 'Ghbdtn' ctx=- → switchLayout src=rule typed=0 conv=0",
      "fix 'Ghbdtn' → 'Привет' layout=ru",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);

  lines.clear();
  desktop.keyDown(desktop::vk::rightShift);
  desktop.keyDown(desktop::vk::option);
  desktop.keyUp(desktop::vk::option);
  desktop.keyUp(desktop::vk::rightShift);
  EXPECT_EQ(lines, (std::vector<std::string>{"flagsChanged code=60 down=[\"rightShift\"]",
                                             "flagsChanged code=58 down=[\"option\", \"rightShift\"]",
                                             "flagsChanged code=58 down=[\"rightShift\"]",
                                             "flagsChanged code=60 down=[]"}));
  lines.clear();
  desktop.chord({desktop::vk::shift}, desktop::vk::rightShift);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "gesture bothShifts"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "autoswitch off"), lines.end());
}

TEST_F(EngineTest, StartsWhenTheTapCanBeMadeAndFollowsApplicationsFromThen) {
  SimulatedDesktop::Options options;
  options.trusted = false;
  SimulatedDesktop untrusted(options);
  Settings local(std::make_unique<Settings::MemoryStore>(), untrusted.mainLoop());
  desktop::SimulatedApplication chat;
  chat.identity = {"org.example.Chat", "/usr/bin/chat", "Chat"};
  untrusted.addApplication(chat);
  velloquin::EngineOptions quiet;
  quiet.debug = false;
  Engine engine(untrusted, nullptr, ruleClassifier(), zarn::Lexicon::empty(), local, nullptr, quiet);
  int changes = 0;
  engine.onChange = [&] { ++changes; };
  EXPECT_FALSE(engine.start());
  EXPECT_FALSE(engine.hasTap());
  EXPECT_FALSE(engine.tapRunning());
  untrusted.focus("org.example.Chat");
  EXPECT_EQ(changes, 0) << "applications followed before the tap started";
  EXPECT_EQ(engine.apps().current().bundleID, "org.example.editor");

  untrusted.setTrusted(true);
  EXPECT_TRUE(engine.start());
  EXPECT_TRUE(engine.start());
  EXPECT_TRUE(engine.tapRunning());
  EXPECT_TRUE(engine.canSwallow());
  EXPECT_TRUE(engine.plainPasteAvailable());
  untrusted.focus("org.example.Chat");
  EXPECT_EQ(changes, 1) << "one observation, however often start() ran";
  EXPECT_EQ(engine.apps().current().bundleID, "org.example.chat");

  untrusted.disableTap();
  EXPECT_TRUE(engine.tapRunning()) << "enabled again at the notice";
}

TEST_F(EngineTest, WordRulesActOnlyFromTheClassifier) {
  auto lexicon = std::make_shared<zarn::Lexicon>(zarn::Lexicon::empty());
  lexicon->userRules = {{"ghbdtn", "switch"}};
  zarn::EnsembleClassifier ensemble(
      zarn::NGramClassifier(lexicon, "ru-en", 2),
      std::make_shared<testing_support::FakeValidator>(std::map<std::string, std::set<std::string>>{}),
      nullptr, 2);
  zarn::VelloquinClassifier classifier(std::move(ensemble));
  ASSERT_TRUE(classifier.decide("ghbdtn", {}).shouldSwitch()) << "the lexicon's copy acts";
  Engine engine(desktop, nullptr, std::move(classifier), *lexicon, settings, nullptr);
  ASSERT_TRUE(engine.start());
  EXPECT_TRUE(engine.classifier().base.ngram.lexicon().userRules.empty());
  desktop.type("ghbdtn ");
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.field().text(), "ghbdtn ");
  engine.setRule("ghbdtn", "switch");
  desktop.type("ghbdtn ");
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.field().text(), "ghbdtn привет ");
}

TEST_F(EngineTest, ASwitchToANeutralTextIsNotCarriedOut) {
  // "ёё" converts to "``", neither Latin nor Cyrillic: there is no layout to switch to.
  auto engine = makeEngine(debugOn);
  engine->setRule("ёё", "switch");
  ASSERT_TRUE(engine->start());
  desktop.setGroup(1);
  desktop.type("ёё ");
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.field().text(), "ёё ");
  EXPECT_EQ(engine->lastDecision(), (Engine::LastDecision{"ёё", "``", false}));
  ASSERT_TRUE(engine->context().has_value());
  EXPECT_EQ(engine->context()->script, zarn::LayoutMap::Script::cyrillic) << "the word as typed stays on screen";
  EXPECT_EQ(settings.count(Settings::autoswitchCount), 0);
}

TEST_F(EngineTest, AnObserveOnlyTapHasNoPlainPaste) {
  SimulatedDesktop::Options options;
  options.canSwallow = false;
  SimulatedDesktop observing(options);
  Settings local(std::make_unique<Settings::MemoryStore>(), observing.mainLoop());
  Engine engine(observing, nullptr, ruleClassifier(), zarn::Lexicon::empty(), local, nullptr);
  ASSERT_TRUE(engine.start());
  EXPECT_FALSE(engine.canSwallow());
  EXPECT_FALSE(engine.plainPasteAvailable());
}

TEST_F(EngineTest, TheMenusChangesAreLiveAndAnnounced) {
  auto engine = makeEngine(debugOn);
  ASSERT_TRUE(engine->start());
  int changes = 0;
  engine->onChange = [&] { ++changes; };
  const zarn::AppIdentity editor = engine->apps().current();

  engine->setRule("Привет", "keep");
  EXPECT_EQ(engine->classifier().rules.at("привет"), "keep");
  engine->setRule("ПРИВЕТ", std::nullopt);
  EXPECT_EQ(engine->classifier().rules.count("привет"), 0u);

  engine->setPolicy(zarn::AppPolicy::off, editor);
  EXPECT_EQ(engine->policy(), zarn::AppPolicy::off);
  EXPECT_EQ(engine->rules().exceptions.at("org.example.editor"), zarn::AppPolicy::off);
  EXPECT_EQ(engine->basePolicy(editor), zarn::AppPolicy::normal);
  engine->setPolicy(zarn::AppPolicy::manual,
                    zarn::AppIdentity(std::string("org.example.other"), std::nullopt));
  EXPECT_EQ(engine->policy(), zarn::AppPolicy::off) << "another application's exception";
  engine->setPolicy(std::nullopt, editor);
  EXPECT_EQ(engine->policy(), zarn::AppPolicy::normal);

  settings.set(Settings::Key::builtInAppRules, false);
  engine->applyBuiltInRulesSetting();
  EXPECT_FALSE(engine->rules().useBuiltInManual);
  EXPECT_EQ(changes, 6);

  desktop.type("ghbdtn ");
  EXPECT_EQ(changes, 7) << "the automatic switch";
  EXPECT_EQ(engine->lastDecision(), (Engine::LastDecision{"ghbdtn", "привет", true}));
  EXPECT_TRUE(engine->retypeInFlight());
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(changes, 8) << "the job's end";
  EXPECT_FALSE(engine->retypeInFlight());
}

TEST_F(EngineTest, SelectionIsLikelyAfterSelectAllShiftArrowsDragsAndDoubleClicks) {
  auto engine = makeEngine(debugOn);
  ASSERT_TRUE(engine->start());
  desktop.chord({desktop::vk::command}, desktop::vk::a);
  EXPECT_TRUE(engine->selectionLikely());
  desktop.type("x");
  EXPECT_FALSE(engine->selectionLikely());
  desktop.chord({desktop::vk::shift}, desktop::vk::left);
  EXPECT_TRUE(engine->selectionLikely());
  desktop.press(desktop::vk::left);
  EXPECT_FALSE(engine->selectionLikely());
  desktop.drag({0, 0}, {2.4, 3.2});
  EXPECT_FALSE(engine->selectionLikely()) << "4.0 points is no selection";
  desktop.drag({0, 0}, {4.01, 0});
  EXPECT_TRUE(engine->selectionLikely());
  desktop.click({0, 0});
  EXPECT_FALSE(engine->selectionLikely());
  desktop.click({0, 0}, 2);
  EXPECT_TRUE(engine->selectionLikely());
}

TEST_F(EngineTest, HeldKeysKeepTheirOrderAndTheirReleasesPass) {
  auto engine = makeEngine(debugOn);
  ASSERT_TRUE(engine->start());
  desktop.type("ghbdtn ");
  desktop.toolPoster().postKey(11, true, 0); // the tool's keys count as the user's
  desktop.toolPoster().postKey(11, false, 0);
  desktop.keyDown(4);
  EXPECT_EQ(engine->heldKeys(), 2u);
  desktop.keyUp(4);
  EXPECT_EQ(engine->heldKeys(), 2u);
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.field().text(), "привет ир");
  EXPECT_EQ(engine->heldKeys(), 0u);
}

TEST_F(EngineTest, GoneWithAJobATickAndAFixStillQueued) {
  auto engine = makeEngine(debugOn);
  ASSERT_TRUE(engine->start());
  settings.set(Settings::Key::singleShift, true);
  desktop.type("ghbdtn ");
  desktop.press(desktop::vk::shift); // a tap pending: a tick is queued
  engine->fixSelectionOrWord();
  engine.reset();
  desktop.scheduler().runUntilIdle();
  // The worker went with the engine: the job's steps not yet run are dropped, and nothing else
  // happens; the desktop's keys reach the field as they are.
  EXPECT_EQ(desktop.field().text().rfind("ghbdtn", 0), 0u);
  desktop.press(7);
  EXPECT_FALSE(desktop.field().text().empty());
}

} // namespace
