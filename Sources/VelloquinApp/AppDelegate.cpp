#include "VelloquinApp/AppDelegate.h"

#include "Database/ZarnDatabase.h"
#include "Model/ClassifierRecipe.h"
#include "Platform/HunspellSpellChecker.h"
#include "Text/Format.h"
#include "VelloquinApp/Engine.h"
#include "VelloquinApp/Settings.h"
#include "VelloquinApp/SpellPreloader.h"
#include "VelloquinApp/StatusMenu.h"

#include <exception>

namespace velloquin {

AppDelegate::AppDelegate(AppShell shell) : shell_(std::move(shell)), updater_(shell_.out) {}

AppDelegate::~AppDelegate() {
  if (keyboardTimer_) shell_.desktop.mainLoop().cancel(*keyboardTimer_);
}

std::string AppDelegate::keyboardUnavailableReason(platform::desktop::Desktop& desktop) {
  if (!desktop.accessibility().isTrusted()) return "this session does not let Velloquin watch the keyboard";
  return "the keyboard's event tap cannot be created";
}

void AppDelegate::applicationDidFinishLaunching() {
  std::ostream& out = shell_.out;
  const zarn::ModelManager::Log log = [&out](const std::string& line) {
    out << "model: " << line << '\n' << std::flush;
  };
  model_ = zarn::ModelManager::load(log, shell_.locations,
                                    shell_.modelClock ? *shell_.modelClock : shell_.desktop.clock());

  // Without a store the application runs on without rules, exceptions, journal or learning. A
  // store that cannot be written (a read-only home) is still read: its base, rules and exceptions.
  try {
    db_ = std::make_shared<zarn::ZarnDatabase>(shell_.locations.database, true,
                                               zarn::ZarnDatabase::applicationBusyTimeout);
  } catch (const std::exception& writable) {
    db_.reset();
    try {
      db_ = std::make_shared<zarn::ZarnDatabase>(shell_.locations.database, false,
                                                 zarn::ZarnDatabase::applicationBusyTimeout,
                                                 zarn::ZarnDatabase::Access::readOnly);
      out << "velloquin: the store cannot be written (" << writable.what()
          << "): it is read only, and the journal of corrections is not kept\n"
          << std::flush;
    } catch (const std::exception&) {
      db_.reset();
    }
  }

  std::shared_ptr<const platform::SpellChecker> spelling =
      shell_.spelling ? shell_.spelling : platform::systemSpellChecker();
  // The classifier's rules are the live ones: the lexicon keeps no copy of them.
  const std::shared_ptr<const zarn::Lexicon> lexicon =
      zarn::ClassifierRecipe::withoutUserRules(model_.lexicon);
  zarn::VelloquinClassifier classifier =
      zarn::ClassifierRecipe::classifier(lexicon, model_.open, spelling, db_.get());
  spellPreloader_ = std::make_unique<SpellPreloader>(classifier.base.validator,
                                                     shell_.desktop.makeWorker("velloquin.spell"));
  const std::size_t ruleCount = classifier.rules.size();
  const std::string weights =
      classifier.weights ? std::to_string(classifier.weights->samples) + " samples" : std::string("none");

  settings_ = Settings::open(shell_.desktop.mainLoop(), shell_.environment);
  Engine::Options options;
  options.environment = &shell_.environment;
  engine_ = std::make_unique<Engine>(shell_.desktop, &shell_.sounds, std::move(classifier), *lexicon,
                                     *settings_, db_, std::move(options));
  out << "velloquin: " << ruleCount << " user rules, learned weights: " << weights << '\n' << std::flush;

  menu_ = std::make_unique<StatusMenu>(
      *engine_, model_, updater_,
      StatusMenu::Services{shell_.desktop, shell_.statusItem, shell_.loginItem, shell_.alerts, out,
                           shell_.environment, shell_.system, shell_.makeRulesView});
  if (updater_.hasController()) updater_.start();
  out << "velloquin: model " << model_.source << " — " << model_.detail << " ("
      << zarn::format::fixed(model_.loadTime, 2) << " s)\n"
      << std::flush;

  if (engine_->start()) {
    out << "velloquin running\n";
    if (const std::string tap = engine_->tapName(); !tap.empty())
      out << "velloquin: event tap: " << tap << '\n';
    out << std::flush;
  } else {
    out << "velloquin: waiting for the keyboard: " << keyboardUnavailableReason(shell_.desktop) << '\n'
        << std::flush;
    shell_.desktop.accessibility().requestTrust();
    keyboardTimer_ = shell_.desktop.mainLoop().repeat(kKeyboardRetryInterval, [this] { retryKeyboard(); });
  }
  // Without a status area the menu cannot be shown; the keyboard is served all the same.
  if (!shell_.statusItem.hasHost())
    out << "velloquin: no status area to show the menu: " << shell_.statusItem.noHostReason() << '\n'
        << std::flush;
}

void AppDelegate::retryKeyboard() {
  if (!engine_ || !engine_->start()) return;
  shell_.desktop.mainLoop().cancel(*keyboardTimer_);
  keyboardTimer_.reset();
  shell_.out << "velloquin running\n" << std::flush;
  if (menu_) menu_->refreshTitle();
}

int runApplication(AppShell shell, const std::function<void(AppDelegate*)>& running) {
  platform::desktop::MainLoop& loop = shell.desktop.mainLoop();
  AppDelegate delegate(std::move(shell));
  if (running) running(&delegate);
  delegate.applicationDidFinishLaunching();
  loop.run();
  if (running) running(nullptr);
  return 0;
}

} // namespace velloquin
