#include "VelloquinApp/StatusMenu.h"

#include "Rules/AppRules.h"
#include "Text/Unicode.h"
#include "VelloquinApp/Diagnostics.h"
#include "VelloquinApp/Engine.h"

#include <cstdio>
#include <exception>

namespace velloquin {

namespace {

using platform::desktop::MenuRow;
using zarn::AppPolicy;

MenuRow action(std::string id, std::string title, bool enabled = true) {
  MenuRow row;
  row.id = std::move(id);
  row.title = std::move(title);
  row.enabled = enabled;
  return row;
}

MenuRow note(std::string title) { return action("", std::move(title), false); }

const MenuRow* findRow(const std::vector<MenuRow>& rows, std::string_view id) {
  for (const MenuRow& row : rows) {
    if (row.id == id) return &row;
    if (const MenuRow* inner = findRow(row.children, id)) return inner;
  }
  return nullptr;
}

} // namespace

StatusMenu::StatusMenu(Engine& engine, const zarn::ModelManager::Loaded& model, Updater& updater,
                       Services services)
    : engine_(engine), model_(model), updater_(updater), services_(std::move(services)) {
  aboutToShow_ = services_.item.observeAboutToShow([this] { publish(); });
  activation_ = services_.item.observeActivation([this](const std::string& id) { activate(id); });
  engine_.onChange = [this] { refreshTitle(); };
  layoutChanges_ = services_.desktop.inputSources().observeChanges([this] { refreshTitle(); });
  secureInputTimer_ =
      services_.desktop.mainLoop().repeat(kSecureInputInterval, [this] { checkSecureInput(); });
  checkSecureInput();
  refreshTitle();
}

StatusMenu::~StatusMenu() {
  services_.desktop.mainLoop().cancel(secureInputTimer_);
  engine_.onChange = nullptr;
}

RulesWindowController& StatusMenu::rulesWindow() {
  if (!rulesWindow_)
    rulesWindow_ = std::make_unique<RulesWindowController>(
        engine_, services_.makeRulesView,
        RulesStore::desktopFileNames(
            platform::desktop::DesktopEntries::fromEnvironment(services_.environment)));
  return *rulesWindow_;
}

// --- Texts ---

std::string StatusMenu::policyTitle(AppPolicy policy) {
  switch (policy) {
  case AppPolicy::normal: return "всё включено";
  case AppPolicy::manual: return "без автопереключения";
  case AppPolicy::off: return "Velloquin выключен";
  }
  return "";
}

std::string StatusMenu::title(const std::optional<std::string>& language, bool autoswitch, AppPolicy policy,
                              bool secureInput) {
  std::string title = language ? zarn::unicode::upper(*language) : "?";
  if (!autoswitch || policy != AppPolicy::normal) title += "·";
  if (secureInput) title += " ⚠︎";
  return title;
}

std::string StatusMenu::toolTip(bool autoswitch) {
  return std::string("Velloquin — ") +
         (autoswitch ? "автопереключение включено" : "автопереключение выключено");
}

std::string StatusMenu::statsLine(std::int64_t autoswitch, std::int64_t manual, std::int64_t yo,
                                  std::int64_t chars) {
  const std::string saved =
      chars >= 150 ? std::to_string(chars / 150) + " мин" : std::to_string((2 * chars) / 5) + " с";
  return "Исправлено: " + std::to_string(autoswitch) + " авто, " + std::to_string(manual) +
         " вручную, ё: " + std::to_string(yo) + " · сэкономлено ≈ " + saved;
}

// --- The title and the rows ---

void StatusMenu::refreshTitle() {
  const bool autoswitch = engine_.settings().isOn(Settings::Key::autoswitch);
  const std::string text =
      title(engine_.layouts().currentLanguage(), autoswitch, engine_.policy(), secureInputOwner_.has_value());
  services_.item.setTitle(text);
  // Hosts that show no title show the icon: it carries the same text.
  services_.item.setIconText(text);
  services_.item.setToolTip(toolTip(autoswitch));
  schedulePublish();
}

void StatusMenu::publish() {
  std::vector<MenuRow> fresh = rows();
  // With debug lines on, each new menu is written out as the tests see it.
  if (engine_.debug() && fresh != published_) {
    std::string text = platform::desktop::describeMenu(fresh);
    std::fprintf(stderr, "velloquin: menu\n");
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      std::fprintf(stderr, "velloquin:   %s\n", text.substr(start, end - start).c_str());
  }
  published_ = std::move(fresh);
  services_.item.setMenu(published_);
}

void StatusMenu::schedulePublish() {
  if (publishScheduled_) return;
  publishScheduled_ = true;
  services_.desktop.mainLoop().post([weak = std::weak_ptr<StatusMenu*>(self_)] {
    if (auto self = weak.lock()) {
      (*self)->publishScheduled_ = false;
      (*self)->publish();
    }
  });
}

MenuRow StatusMenu::toggle(const std::string& title, Settings::Key key) const {
  MenuRow row = action(kRowTogglePrefix + std::string(Settings::rawValue(key)), title);
  row.checked = engine_.settings().isOn(key);
  return row;
}

std::int64_t StatusMenu::journalCount() const {
  zarn::ZarnDatabase* db = engine_.db().get();
  if (!db) return 0;
  try {
    return db->feedbackCount();
  } catch (const std::exception&) {
    return 0;
  }
}

MenuRow StatusMenu::appMenu() const {
  const zarn::AppIdentity& current = engine_.apps().current();
  MenuRow menu = action("app", "В «" + engine_.apps().currentName() + "»: " + policyTitle(engine_.policy()));
  // An application without an id gets no policy of its own: stored under "" it would hold for
  // every application without one.
  if (!current.bundleID.empty()) {
    const auto& exceptions = engine_.rules().exceptions;
    const auto own = exceptions.find(current.bundleID);
    for (AppPolicy policy : zarn::kAllAppPolicies) {
      MenuRow row = action(kRowPolicyPrefix + std::string(zarn::rawValue(policy)), policyTitle(policy));
      row.checked = own != exceptions.end() && own->second == policy;
      menu.children.push_back(std::move(row));
    }
    menu.children.push_back(MenuRow::separatorRow());
    MenuRow asBase = action(kRowPolicyBase, "Как в базе (" + policyTitle(engine_.basePolicy(current)) + ")");
    asBase.checked = own == exceptions.end();
    menu.children.push_back(std::move(asBase));
  }
  menu.children.push_back(note(current.bundleID));
  return menu;
}

MenuRow StatusMenu::learningMenu() const {
  MenuRow menu = action("learning", "Обучение на исправлениях");
  menu.children.push_back(toggle("Учиться на ⇧⇧ и откатах", Settings::Key::learn));
  menu.children.push_back(
      note("Записей в журнале: " + std::to_string(journalCount()) + " (только на этом компьютере)"));
  menu.children.push_back(action(kRowClearJournal, "Очистить журнал"));
  return menu;
}

std::vector<MenuRow> StatusMenu::rows() const {
  using Key = Settings::Key;
  std::vector<MenuRow> rows;
  rows.push_back(note("Velloquin — " + model_.detail));
  if (!engine_.tapRunning())
    rows.push_back(action(kRowKeyboard, "⚠︎ Клавиатура не читается: X-серверу нужно расширение "
                                        "XInput "
                                        "2.2 "
                                        "— "
                                        "войдите в сеанс Xorg…"));
  if (secureInputOwner_)
    rows.push_back(note("⚠︎ Secure input включён (" + *secureInputOwner_ + ") — ввод не виден"));
  if (std::optional<std::string> warning = accessibilityWarning(gap_, engine_.apps().currentName()))
    rows.push_back(note(*warning));
  rows.push_back(MenuRow::separatorRow());
  rows.push_back(toggle("Автопереключение  (левый ⇧ + правый ⇧)", Key::autoswitch));
  rows.push_back(note("Исправить последнее слово: ⇧⇧"));
  rows.push_back(toggle("⌥ — исправить выделение или последнее слово", Key::optionFix));
  rows.push_back(toggle("Одиночный ⇧ — сменить раскладку", Key::singleShift));
  rows.push_back(toggle("Раздельные ⇧: левый — EN, правый — RU", Key::splitShift));
  rows.push_back(toggle("Двойные заглавные: ПРивет → Привет", Key::doubleCaps));
  rows.push_back(toggle("Ёфикатор: еще → ещё", Key::yofikator));
  // A tap that only observes cannot replace the application's own paste.
  MenuRow pastePlain = toggle("Вставка без форматирования Ctrl⇧V", Key::pastePlain);
  pastePlain.enabled = engine_.plainPasteAvailable();
  rows.push_back(std::move(pastePlain));
  rows.push_back(toggle("EN при переходе в терминал", Key::englishInTerminals));
  rows.push_back(
      toggle("Встроенные правила: без автопереключения в терминалах, IDE и т. п.", Key::builtInAppRules));
  rows.push_back(toggle("Звук при переключении", Key::sound));
  rows.push_back(MenuRow::separatorRow());
  rows.push_back(appMenu());
  if (const auto& last = engine_.lastDecision()) {
    const auto& rules = engine_.classifier().rules;
    const auto rule = rules.find(zarn::unicode::lower(last->typed));
    const std::optional<std::string> current =
        rule == rules.end() ? std::nullopt : std::optional<std::string>(rule->second);
    MenuRow row;
    row.id = kRowLastWord;
    if (last->switched) {
      row.title = "Не переключать «" + last->typed + "» (стало «" + last->converted + "»)";
      row.checked = current == "keep";
    } else {
      row.title = "Всегда переключать «" + last->typed + "» → «" + last->converted + "»";
      row.checked = current == "switch";
    }
    rows.push_back(std::move(row));
  }
  MenuRow rules = action(kRowRules, "Правила и исключения…");
  rules.keyHint = "Ctrl+,";
  rows.push_back(std::move(rules));
  rows.push_back(learningMenu());
  const Settings& settings = engine_.settings();
  rows.push_back(
      note(statsLine(settings.count(Settings::autoswitchCount), settings.count(Settings::manualCount),
                     settings.count(Settings::yoCount), settings.count(Settings::charsCount))));
  rows.push_back(MenuRow::separatorRow());
  MenuRow login = action(kRowLogin, "Запускать при входе в систему");
  login.checked = services_.loginItem.isEnabled();
  rows.push_back(std::move(login));
  rows.push_back(action(kRowDiagnostics, "Скопировать диагностику"));
  rows.push_back(action(kRowUpdates, "Проверить обновления…", updater_.hasController()));
  rows.push_back(MenuRow::separatorRow());
  MenuRow quit = action(kRowQuit, "Выйти из Velloquin");
  quit.keyHint = "Ctrl+Q";
  rows.push_back(std::move(quit));
  return rows;
}

// --- Actions ---

const MenuRow* StatusMenu::publishedRow(std::string_view id) const { return findRow(published_, id); }

void StatusMenu::activate(const std::string& id) {
  const std::string_view view(id);
  if (view.starts_with(kRowTogglePrefix)) {
    toggleSetting(view.substr(std::string_view(kRowTogglePrefix).size()));
  } else if (id == kRowPolicyBase) {
    setAppPolicy(std::nullopt);
  } else if (view.starts_with(kRowPolicyPrefix)) {
    if (auto policy = zarn::appPolicyFromRawValue(view.substr(std::string_view(kRowPolicyPrefix).size())))
      setAppPolicy(policy);
  } else if (id == kRowLastWord) {
    const MenuRow* row = publishedRow(kRowLastWord);
    lastWord(row && row->checked.value_or(false));
  } else if (id == kRowRules) {
    rulesWindow().show();
  } else if (id == kRowClearJournal) {
    clearFeedback();
  } else if (id == kRowLogin) {
    toggleLogin();
  } else if (id == kRowKeyboard) {
    services_.desktop.accessibility().requestTrust();
  } else if (id == kRowDiagnostics) {
    copyDiagnostics();
  } else if (id == kRowUpdates) {
    if (updater_.hasController()) updater_.checkForUpdates();
  } else if (id == kRowQuit) {
    services_.desktop.mainLoop().quit();
  }
}

void StatusMenu::toggleSetting(std::string_view rawKey) {
  const std::optional<Settings::Key> key = Settings::key(rawKey);
  if (!key) return;
  Settings& settings = engine_.settings();
  const bool on = !settings.isOn(*key);
  settings.set(*key, on);
  // The two Shift modes never stay on together.
  if (*key == Settings::Key::singleShift && on) settings.set(Settings::Key::splitShift, false);
  if (*key == Settings::Key::splitShift && on) settings.set(Settings::Key::singleShift, false);
  if (*key == Settings::Key::builtInAppRules) engine_.applyBuiltInRulesSetting();
  refreshTitle();
}

void StatusMenu::setAppPolicy(std::optional<AppPolicy> policy) {
  const zarn::AppIdentity current = engine_.apps().current();
  if (current.bundleID.empty()) return;
  engine_.setPolicy(policy, current);
  refreshTitle();
}

void StatusMenu::clearFeedback() {
  if (zarn::ZarnDatabase* db = engine_.db().get()) {
    try {
      db->clearFeedback();
    } catch (const std::exception&) {
    }
  }
  refreshTitle();
}

void StatusMenu::lastWord(bool wasChecked) {
  const auto& last = engine_.lastDecision();
  if (!last) return;
  // Choosing the checked item again removes the rule; the rule only governs later decisions.
  const std::string typed = last->typed;
  if (wasChecked)
    engine_.setRule(typed, std::nullopt);
  else
    engine_.setRule(typed, last->switched ? "keep" : "switch");
  refreshTitle();
}

void StatusMenu::toggleLogin() {
  platform::desktop::LoginItem& login = services_.loginItem;
  const std::optional<std::string> failure = login.isEnabled() ? login.disable() : login.enable();
  if (failure) services_.alerts.show("Не удалось изменить автозапуск", *failure);
  schedulePublish();
}

void StatusMenu::copyDiagnostics() {
  const std::string text =
      Diagnostics::report(engine_, model_, secureInputOwner_, services_.system, services_.desktop);
  platform::desktop::Clipboard& clipboard = services_.desktop.clipboard();
  clipboard.clear();
  clipboard.writeText(text, {});
  services_.out << text << '\n' << std::flush;
}

void StatusMenu::checkSecureInput() {
  platform::desktop::SecureInput& secure = services_.desktop.secureInput();
  secure.poll();
  std::optional<std::string> owner;
  if (secure.isSecureInputOn()) owner = Diagnostics::secureInputOwner(secure).value_or("?");
  const platform::desktop::SecureInput::Gap gap = secure.gap();
  if (owner == secureInputOwner_ && gap == gap_) return;
  secureInputOwner_ = std::move(owner);
  gap_ = gap;
  refreshTitle();
}

std::optional<std::string> StatusMenu::accessibilityWarning(platform::desktop::SecureInput::Gap gap,
                                                            const std::string& application) {
  using Gap = platform::desktop::SecureInput::Gap;
  switch (gap) {
  case Gap::none: return std::nullopt;
  case Gap::noAccessibilityBus: return "⚠︎ Поля паролей не распознаются: нет шины специальных возможностей (AT-SPI)";
  case Gap::accessibilityBusLost:
    return "⚠︎ Поля паролей не распознаются: шина специальных возможностей (AT-SPI) перезапущена — "
           "перезапустите Velloquin";
  case Gap::frontmostNotOnBus:
    return "⚠︎ Поля паролей в «" + application + "» не распознаются: программа не видна через AT-SPI";
  }
  return std::nullopt;
}

} // namespace velloquin
