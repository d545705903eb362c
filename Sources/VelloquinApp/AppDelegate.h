// Start-up of the application and what it keeps for the life of the process. The delegate's
// constructor creates the update hook (which prints its line); applicationDidFinishLaunching()
// loads the model, opens the store, builds the classifier through the core's one recipe, starts
// loading the spell checker's dictionaries off the main loop, creates the settings, the typing
// engine and the status menu, and starts the keyboard tap. Standard-output lines, in order:
//
//   model: <line>                            for each file the model loader rejected
//   velloquin: <N> user rules, learned weights: <S samples | none>
//   velloquin: model <source> — <detail> (<seconds, 2 decimals> s)
//   velloquin running                        or, while the tap cannot start,
//   velloquin: waiting for the keyboard: <reason>   then, once it starts, "velloquin running"
//
// While the tap cannot start, the user is told once how to allow it (Accessibility::
// requestTrust) and the tap is tried again every 1.0 s on the main loop, without limit and
// without another line. Nothing is saved at exit: settings and counters are written as they
// change. Main loop's thread only.
#pragma once

#include "Model/ModelManager.h"
#include "Platform/Clock.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Desktop/Desktop.h"
#include "Platform/Desktop/LoginItem.h"
#include "Platform/Desktop/SoundPlayer.h"
#include "Platform/Desktop/StatusItem.h"
#include "Platform/Environment.h"
#include "Platform/SpellChecker.h"
#include "VelloquinApp/RulesWindowController.h"
#include "VelloquinApp/SystemDescription.h"
#include "VelloquinApp/Updater.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace zarn {
class ZarnDatabase;
}

namespace velloquin {

class Engine;
class Settings;
class SpellPreloader;
class StatusMenu;

// The desktop and the shell the application runs in; all of it outlives the delegate.
struct AppShell {
  AppShell(platform::desktop::Desktop& desktop, platform::desktop::StatusItem& statusItem,
           platform::desktop::SoundPlayer& sounds, platform::desktop::LoginItem& loginItem,
           platform::desktop::Alerts& alerts, std::ostream& out,
           const platform::Environment& environment = platform::ProcessEnvironment::shared())
      : desktop(desktop), statusItem(statusItem), sounds(sounds), loginItem(loginItem), alerts(alerts),
        out(out), environment(environment) {}

  platform::desktop::Desktop& desktop;
  platform::desktop::StatusItem& statusItem;
  platform::desktop::SoundPlayer& sounds;
  platform::desktop::LoginItem& loginItem;
  platform::desktop::Alerts& alerts;
  std::ostream& out; // standard output, line-buffered
  const platform::Environment& environment;
  // Makes the rules window's view when it is first opened; may be empty (no window).
  RulesWindowController::ViewFactory makeRulesView;
  // Where the model, the open model and the store are looked for.
  zarn::ModelManager::Locations locations = zarn::ModelManager::defaultLocations();
  std::shared_ptr<const platform::SpellChecker> spelling; // null: the system's hunspell checker
  const platform::Clock* modelClock = nullptr;            // times the model's load; null: the desktop's
  SystemDescription system = SystemDescription::ofThisProcess();
};

class AppDelegate {
public:
  static constexpr double kKeyboardRetryInterval = 1.0;

  explicit AppDelegate(AppShell shell);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  void applicationDidFinishLaunching();

  Engine* engine() { return engine_.get(); }
  StatusMenu* menu() { return menu_.get(); }
  Updater& updater() { return updater_; }
  const zarn::ModelManager::Loaded& model() const { return model_; }
  bool waitingForKeyboard() const { return keyboardTimer_.has_value(); }

  // Why the tap cannot start on this desktop, for the waiting line.
  static std::string keyboardUnavailableReason(platform::desktop::Desktop& desktop);

private:
  void retryKeyboard();

  AppShell shell_;
  zarn::ModelManager::Loaded model_;
  std::shared_ptr<zarn::ZarnDatabase> db_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<SpellPreloader> spellPreloader_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<StatusMenu> menu_;
  Updater updater_;
  std::optional<platform::desktop::MainLoop::TimerID> keyboardTimer_;
};

// Runs the application on the shell until the user quits from the menu; the exit status.
// `running` is told of the delegate once it exists and again (null) before it goes.
int runApplication(AppShell shell, const std::function<void(AppDelegate*)>& running = {});

} // namespace velloquin
