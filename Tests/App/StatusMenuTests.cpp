#include "App/AppHarness.h"
#include "Text/Unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace platform::desktop;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing_support::AppHarness;
using velloquin::Settings;
using velloquin::StatusMenu;
using zarn::AppPolicy;

// An application that no built-in rule names, so its base policy is normal.
SimulatedApplication notes(std::optional<std::string> id = "org.example.Notes") {
  SimulatedApplication application;
  application.identity = {std::move(id), "/usr/bin/notes", "Notes"};
  return application;
}

struct StatusMenuTest : ::testing::Test {
  AppHarness app;

  void SetUp() override {
    app.desktop.addApplication(notes());
    app.desktop.focus("org.example.Notes");
  }
  void launch() { app.launch(); }
  const MenuRow& row(std::string_view idOrTitle) {
    app.item.open();
    const MenuRow* found = app.item.find(idOrTitle);
    if (!found) throw std::invalid_argument("no row " + std::string(idOrTitle));
    return *found;
  }
  bool checked(std::string_view id) { return row(id).checked.value_or(false); }
  void click(std::string_view id) {
    app.item.open();
    app.item.click(id);
  }
  Settings& settings() { return app.engine().settings(); }
};

TEST_F(StatusMenuTest, TheWholeMenuOfAFreshUser) {
  launch();
  EXPECT_EQ(app.openMenu(), "Velloquin — no model: spell-checker only (disabled)\n"
                            "---\n"
                            "[x] Автопереключение  (левый ⇧ + правый ⇧)\n"
                            "Исправить последнее слово: ⇧⇧ (disabled)\n"
                            "[ ] ⌥ — исправить выделение или последнее слово\n"
                            "[ ] Одиночный ⇧ — сменить раскладку\n"
                            "[ ] Раздельные ⇧: левый — EN, правый — RU\n"
                            "[x] Двойные заглавные: ПРивет → Привет\n"
                            "[ ] Ёфикатор: еще → ещё\n"
                            "[ ] Вставка без форматирования Ctrl⇧V\n"
                            "[x] EN при переходе в терминал\n"
                            "[x] Встроенные правила: без автопереключения в терминалах, IDE и т. п.\n"
                            "[ ] Звук при переключении\n"
                            "---\n"
                            "В «Notes»: всё включено >\n"
                            "  [ ] всё включено\n"
                            "  [ ] без автопереключения\n"
                            "  [ ] Velloquin выключен\n"
                            "  ---\n"
                            "  [x] Как в базе (всё включено)\n"
                            "  org.example.notes (disabled)\n"
                            "Правила и исключения…  Ctrl+,\n"
                            "Обучение на исправлениях >\n"
                            "  [x] Учиться на ⇧⇧ и откатах\n"
                            "  Записей в журнале: 0 (только на этом компьютере) (disabled)\n"
                            "  Очистить журнал\n"
                            "Исправлено: 0 авто, 0 вручную, ё: 0 · сэкономлено ≈ 0 с (disabled)\n"
                            "---\n"
                            "[ ] Запускать при входе в систему\n"
                            "Скопировать диагностику\n"
                            "Проверить обновления… (disabled)\n"
                            "---\n"
                            "Выйти из Velloquin  Ctrl+Q\n");
  EXPECT_EQ(app.item.toolTip(), "Velloquin — автопереключение включено");
}

TEST_F(StatusMenuTest, TitleOverAutoswitchPolicyAndSecureInput) {
  struct Case {
    bool autoswitch;
    AppPolicy policy;
    bool secureInput;
    const char* title;
  };
  const Case cases[] = {
      {true, AppPolicy::normal, false, "EN"},
      {false, AppPolicy::normal, false, "EN·"},
      {true, AppPolicy::manual, false, "EN·"},
      {false, AppPolicy::manual, false, "EN·"},
      {true, AppPolicy::off, false, "EN·"},
      {true, AppPolicy::normal, true, "EN ⚠︎"},
      {false, AppPolicy::normal, true, "EN· ⚠︎"},
      {true, AppPolicy::manual, true, "EN· ⚠︎"},
  };
  for (const Case& c : cases) {
    AppHarness app;
    app.desktop.addApplication(notes());
    app.desktop.focus("org.example.Notes");
    app.launch();
    app.item.open();
    if (!c.autoswitch) app.item.click("toggle.autoswitch");
    app.item.open();
    if (c.policy != AppPolicy::normal) app.item.click("policy." + std::string(zarn::rawValue(c.policy)));
    if (c.secureInput) {
      app.desktop.setSecureInput(true, "KeePassXC");
      app.desktop.advance(StatusMenu::kSecureInputInterval);
    }
    const std::string what = std::string("autoswitch ") + (c.autoswitch ? "on" : "off") + ", policy " +
                             std::string(zarn::rawValue(c.policy)) + (c.secureInput ? ", secure input" : "");
    EXPECT_EQ(app.item.title(), c.title) << what;
    EXPECT_EQ(app.item.iconText(), c.title) << what;
    // The tooltip looks at the setting alone.
    EXPECT_EQ(app.item.toolTip(), c.autoswitch ? "Velloquin — автопереключение включено"
                                               : "Velloquin — автопереключение выключено")
        << what;
  }
}

TEST_F(StatusMenuTest, TheTitleFollowsTheLayoutAndNoLanguageShowsAQuestionMark) {
  launch();
  app.desktop.setGroup(1);
  EXPECT_EQ(app.item.title(), "RU");
  EXPECT_EQ(StatusMenu::title(std::nullopt, true, AppPolicy::normal, false), "?");
}

TEST_F(StatusMenuTest, TheTitleFollowsWhatTheEngineChanges) {
  launch();
  // Both Shifts turn automatic switching off; the engine reports it and the menu follows.
  app.desktop.keyDown(vk::shift);
  app.desktop.keyDown(vk::rightShift);
  app.desktop.keyUp(vk::rightShift);
  app.desktop.keyUp(vk::shift);
  app.desktop.advance(1.0);
  EXPECT_FALSE(settings().isOn(Settings::Key::autoswitch));
  EXPECT_EQ(app.item.title(), "EN·");
  EXPECT_EQ(app.item.toolTip(), "Velloquin — автопереключение выключено");
  EXPECT_THAT(app.sounds.played(), ElementsAre("Bottle"));
  // Published without the menu being opened, in the next turn of the loop.
  EXPECT_EQ(app.item.find("toggle.autoswitch")->checked, false);
}

TEST_F(StatusMenuTest, SecureInputComesAndGoesWithinTwoSeconds) {
  launch();
  app.desktop.setSecureInput(true, "KeePassXC");
  app.desktop.advance(1.9);
  EXPECT_EQ(app.item.title(), "EN") << "not before the check";
  app.desktop.advance(0.1);
  EXPECT_EQ(app.item.title(), "EN ⚠︎");
  EXPECT_THAT(
      app.openMenu(),
      HasSubstr("⚠︎ Secure input включён (KeePassXC) — ввод не виден (disabled)\n"));
  app.desktop.setSecureInput(true); // an owner nobody can name
  app.desktop.advance(2.0);
  EXPECT_THAT(app.openMenu(),
              HasSubstr("⚠︎ Secure input включён (?) — ввод не виден"));
  app.desktop.setSecureInput(false);
  app.desktop.advance(2.0);
  EXPECT_EQ(app.item.title(), "EN");
  EXPECT_THAT(app.openMenu(), Not(HasSubstr("Secure input")));
}

TEST(StatusMenuTexts, StatisticsLine) {
  struct Case {
    std::int64_t chars;
    const char* saved;
  };
  const Case cases[] = {{0, "0 с"}, {149, "59 с"}, {150, "1 мин"}, {299, "1 мин"}, {300, "2 мин"}};
  for (const Case& c : cases)
    EXPECT_EQ(StatusMenu::statsLine(3, 2, 1, c.chars),
              std::string("Исправлено: 3 авто, 2 вручную, ё: 1 · сэкономлено ≈ ") + c.saved)
        << c.chars;
}

TEST_F(StatusMenuTest, TheStatisticsRowReadsTheCounters) {
  launch();
  settings().increment(Settings::autoswitchCount, 4);
  settings().increment(Settings::manualCount, 2);
  settings().increment(Settings::yoCount, 1);
  settings().increment(Settings::doubleCapsCount, 9); // not shown
  settings().increment(Settings::charsCount, 149);
  EXPECT_THAT(app.openMenu(),
              HasSubstr("Исправлено: 4 авто, 2 вручную, ё: 1 · сэкономлено ≈ 59 с (disabled)\n"));
}

TEST_F(StatusMenuTest, TheTwoShiftModesNeverStayOnTogether) {
  struct Case {
    bool single, split; // before
    const char* toggled;
    bool singleAfter, splitAfter;
  };
  const Case cases[] = {
      {true, false, "splitShift", false, true},   {false, true, "singleShift", true, false},
      {false, false, "singleShift", true, false}, {false, false, "splitShift", false, true},
      {true, false, "singleShift", false, false}, // turning a mode off touches nothing else
      {false, true, "splitShift", false, false},
  };
  launch();
  for (const Case& c : cases) {
    settings().set(Settings::Key::singleShift, c.single);
    settings().set(Settings::Key::splitShift, c.split);
    click("toggle." + std::string(c.toggled));
    EXPECT_EQ(settings().isOn(Settings::Key::singleShift), c.singleAfter) << c.toggled;
    EXPECT_EQ(settings().isOn(Settings::Key::splitShift), c.splitAfter) << c.toggled;
    EXPECT_EQ(checked("toggle.singleShift"), c.singleAfter);
    EXPECT_EQ(checked("toggle.splitShift"), c.splitAfter);
  }
}

TEST_F(StatusMenuTest, EveryToggleFlipsItsSetting) {
  launch();
  for (Settings::Key key : Settings::allKeys) {
    if (key == Settings::Key::singleShift || key == Settings::Key::splitShift) continue;
    const std::string id = "toggle." + std::string(Settings::rawValue(key));
    const bool before = settings().isOn(key);
    EXPECT_EQ(checked(id), before) << id;
    click(id);
    EXPECT_EQ(settings().isOn(key), !before) << id;
    EXPECT_EQ(checked(id), !before) << id;
  }
}

TEST_F(StatusMenuTest, BuiltInRulesToggleReachesTheEngine) {
  SimulatedApplication terminal;
  terminal.identity = {"org.gnome.Terminal", "/usr/libexec/gnome-terminal-server", "Terminal"};
  app.desktop.addApplication(std::move(terminal));
  launch();
  app.desktop.focus("org.gnome.Terminal");
  EXPECT_EQ(app.item.title(), "EN·") << "terminals are manual by the built-in rules";
  click("toggle.builtInAppRules");
  EXPECT_EQ(app.engine().policy(), AppPolicy::normal);
  EXPECT_EQ(app.item.title(), "EN");
}

// Keep or switch the last word: the rule is stored lower-cased, and choosing the checked item
// again removes it.
TEST_F(StatusMenuTest, KeepOrSwitchTheLastWord) {
  struct Case {
    const char* rule; // before typing, so the decision goes one way
    const char* typed;
    const char* title;
    const char* action;
  };
  const Case cases[] = {
      {"switch", "Ghbdtn", "Не переключать «Ghbdtn» (стало «Привет»)", "keep"},
      {"keep", "Ruddo", "Всегда переключать «Ruddo» → «Кгввщ»", "switch"},
  };
  for (const Case& c : cases) {
    AppHarness app;
    app.store().setUserRule(zarn::unicode::lower(c.typed), c.rule);
    app.launch();
    const std::string key = zarn::unicode::lower(c.typed);
    app.desktop.type(std::string(c.typed) + " ");
    app.desktop.advance(2.0);
    app.item.open();
    const MenuRow* item = app.item.find("lastWord");
    ASSERT_NE(item, nullptr) << c.typed;
    EXPECT_EQ(item->title, c.title);
    EXPECT_EQ(item->checked, false);

    app.item.click("lastWord");
    EXPECT_EQ(app.engine().classifier().rules.at(key), c.action);
    EXPECT_EQ(app.store().userRules().at(key), c.action);
    app.item.open();
    EXPECT_EQ(app.item.find("lastWord")->checked, true);

    app.item.click("lastWord");
    EXPECT_EQ(app.engine().classifier().rules.count(key), 0u) << c.typed;
    EXPECT_EQ(app.store().userRules().count(key), 0u);
    app.item.open();
    EXPECT_EQ(app.item.find("lastWord")->checked, false);
  }
}

TEST_F(StatusMenuTest, NoLastWordItemBeforeAWordIsTyped) {
  launch();
  app.item.open();
  EXPECT_EQ(app.item.find("lastWord"), nullptr);
}

TEST_F(StatusMenuTest, TheApplicationSubmenu) {
  launch();
  const auto submenu = [this] {
    app.item.open();
    const MenuRow* menu = app.item.find("app");
    return menu->title + "\n" + describeMenu(menu->children);
  };
  EXPECT_EQ(submenu(), "В «Notes»: всё включено\n"
                       "[ ] всё включено\n[ ] без автопереключения\n[ ] Velloquin выключен\n---\n"
                       "[x] Как в базе (всё включено)\norg.example.notes (disabled)\n");

  click("policy.manual");
  EXPECT_EQ(app.item.title(), "EN·");
  EXPECT_EQ(app.store().appExceptions().at("org.example.notes"), AppPolicy::manual);
  EXPECT_EQ(submenu(), "В «Notes»: без автопереключения\n"
                       "[ ] всё включено\n[x] без автопереключения\n[ ] Velloquin выключен\n---\n"
                       "[ ] Как в базе (всё включено)\norg.example.notes (disabled)\n");

  click("policy.base");
  EXPECT_EQ(app.item.title(), "EN");
  EXPECT_TRUE(app.store().appExceptions().empty());

  // An application without an id can have no exception of its own.
  SimulatedApplication& nameless = app.desktop.addApplication(notes(std::nullopt));
  app.desktop.focus(nameless);
  EXPECT_EQ(submenu(), "В «Notes»: всё включено\n (disabled)\n");
  EXPECT_THROW(app.item.click("policy.off"), std::invalid_argument);
  app.engine().setPolicy(std::nullopt, app.engine().apps().current());
  EXPECT_TRUE(app.store().appExceptions().empty());
}

TEST_F(StatusMenuTest, TheJournalCountAndItsClearing) {
  {
    zarn::ZarnDatabase store = app.store();
    for (const char* word : {"ghbdtn", "ntrcn", "vbh"})
      store.addFeedback(zarn::FeedbackEvent::make(zarn::FeedbackEvent::Kind::manualSwitch, word, "x", 1.0));
  }
  launch();
  EXPECT_THAT(app.openMenu(), HasSubstr("Записей в журнале: 3 (только на этом компьютере)"));
  click("clearJournal");
  EXPECT_TRUE(app.store().feedback().empty());
  EXPECT_THAT(app.openMenu(), HasSubstr("Записей в журнале: 0 (только на этом компьютере)"));
}

TEST_F(StatusMenuTest, LoginItemAndItsFailure) {
  launch();
  click("login");
  EXPECT_TRUE(app.loginItem.isEnabled());
  EXPECT_TRUE(checked("login"));
  app.loginItem.failWith("cannot write /home/user/.config/autostart: Permission denied");
  click("login");
  EXPECT_TRUE(app.loginItem.isEnabled()) << "a failed change changes nothing";
  EXPECT_THAT(app.alerts.shown(),
              ElementsAre("Не удалось изменить автозапуск\ncannot write /home/user/.config/autostart: "
                          "Permission denied"));
  app.loginItem.failWith(std::nullopt);
  click("login");
  EXPECT_FALSE(app.loginItem.isEnabled());
  EXPECT_FALSE(checked("login"));
}

TEST_F(StatusMenuTest, DiagnosticsGoToTheClipboardAndStandardOutput) {
  launch();
  app.out.str("");
  click("diagnostics");
  const std::optional<std::string> copied = app.desktop.clipboard().plainString();
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->starts_with("Velloquin dev (bare binary)\n")) << *copied;
  EXPECT_EQ(app.out.str(), *copied + "\n");
}

TEST_F(StatusMenuTest, TheMenuIsRebuiltBeforeItIsShown) {
  launch();
  settings().set(Settings::Key::sound, true); // not through the menu
  EXPECT_TRUE(checked("toggle.sound"));
  EXPECT_FALSE(row("updates").enabled) << "no update framework";
  EXPECT_FALSE(row("updates").isChoosable());
}

TEST(StatusMenuPlainPaste, OnlyWhereTheTapCanSwallow) {
  for (bool canSwallow : {true, false}) {
    AppHarness app({.canSwallow = canSwallow});
    app.launch();
    app.item.open();
    EXPECT_EQ(app.item.find("toggle.pastePlain")->enabled, canSwallow);
  }
}

TEST_F(StatusMenuTest, TheRulesItemOpensOneWindow) {
  launch();
  click("rules");
  ASSERT_NE(app.view, nullptr);
  testing_support::FakeRulesWindowView* first = app.view;
  EXPECT_EQ(first->shows(), 1);
  first->close();
  click("rules");
  EXPECT_EQ(app.view, first);
  EXPECT_EQ(first->shows(), 2);
  EXPECT_TRUE(first->isVisible());
}

TEST_F(StatusMenuTest, QuitEndsTheMainLoop) {
  launch();
  bool after = false;
  app.desktop.mainLoop().postAfter(10, [&] { after = true; });
  app.desktop.mainLoop().post([this] { click("quit"); });
  app.desktop.scheduler().run();
  EXPECT_FALSE(after) << "the loop ended at the quit";
}

} // namespace

namespace {

TEST_F(StatusMenuTest, AKeyboardGrabIsSeenAtTheCheckWithItsOwner) {
  launch();
  app.desktop.grabKeyboard("Pinentry");
  app.desktop.advance(StatusMenu::kSecureInputInterval);
  EXPECT_EQ(app.item.title(), "EN ⚠︎");
  EXPECT_THAT(app.openMenu(),
              HasSubstr("⚠︎ Secure input включён (Pinentry) — ввод не виден"));
  app.desktop.releaseKeyboard();
  app.desktop.advance(StatusMenu::kSecureInputInterval);
  EXPECT_EQ(app.item.title(), "EN");
}

TEST_F(StatusMenuTest, AWarningWherePasswordFieldsCannotBeSeen) {
  using Gap = platform::desktop::SecureInput::Gap;
  app.desktop.setAccessibilityGap(Gap::noAccessibilityBus);
  launch();
  // Seen at start-up, not only two seconds later.
  EXPECT_THAT(app.openMenu(), HasSubstr("⚠︎ Поля паролей не распознаются: нет шины специальных "
                                        "возможностей (AT-SPI) (disabled)\n"));
  app.desktop.setAccessibilityGap(Gap::frontmostNotOnBus);
  app.desktop.advance(StatusMenu::kSecureInputInterval);
  EXPECT_THAT(app.openMenu(), HasSubstr("⚠︎ Поля паролей в «Notes» не распознаются: программа не видна "
                                        "через AT-SPI"));
  app.desktop.setAccessibilityGap(Gap::none);
  app.desktop.advance(StatusMenu::kSecureInputInterval);
  EXPECT_THAT(app.openMenu(), Not(HasSubstr("Поля паролей")));
}

} // namespace
