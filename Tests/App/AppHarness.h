// The whole application started on a simulated desktop, for tests: scratch data and
// configuration folders, a fake spell checker, the simulated shell (status item, sounds, login
// item, alerts) and a fake rules window view. launch() runs start-up as the program does; the
// test then types on `desktop`, opens and clicks the menu through `item` and reads `out`.
#pragma once

#include "Database/ZarnDatabase.h"
#include "Platform/Desktop/Simulated/SimulatedAlerts.h"
#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/Desktop/Simulated/SimulatedLoginItem.h"
#include "Platform/Desktop/Simulated/SimulatedSoundPlayer.h"
#include "Platform/Desktop/Simulated/SimulatedStatusItem.h"
#include "Support/FakeEnvironment.h"
#include "Support/FakeRulesWindowView.h"
#include "Support/FakeSpelling.h"
#include "Support/TestPaths.h"
#include "VelloquinApp/AppDelegate.h"
#include "VelloquinApp/Engine.h"
#include "VelloquinApp/StatusMenu.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct AppHarness {
  TempDir scratch;
  FakeEnvironment environment{{"HOME", scratch.path().string()},
                              {"XDG_DATA_HOME", (scratch.path() / "data").string()},
                              {"XDG_CONFIG_HOME", (scratch.path() / "config").string()}};
  std::filesystem::path database = scratch.path() / "data" / "Velloquin" / "velloquin.sqlite";
  std::shared_ptr<FakeSpellChecker> spelling = std::make_shared<FakeSpellChecker>(
      std::vector<std::string>{"ru_RU", "en_US"}, std::map<std::string, std::set<std::string>>{});
  platform::desktop::SimulatedDesktop desktop;
  platform::desktop::SimulatedStatusItem item;
  platform::desktop::SimulatedSoundPlayer sounds;
  platform::desktop::SimulatedLoginItem loginItem;
  platform::desktop::SimulatedAlerts alerts;
  FakeRulesWindowView* view = nullptr; // made when the window first opens, owned by the app
  std::ostringstream out;
  velloquin::SystemDescription system{"dev", "bare binary", "Linux Test OS (6.1.0-test)"};
  const platform::Clock* modelClock = nullptr;
  std::unique_ptr<velloquin::AppDelegate> app;

  explicit AppHarness(platform::desktop::SimulatedDesktop::Options options = {})
      : desktop(std::move(options)) {}
  ~AppHarness() { app.reset(); }

  // The store the application will open, made now (before launch()).
  zarn::ZarnDatabase store() {
    return zarn::ZarnDatabase(database, true, zarn::ZarnDatabase::toolBusyTimeout);
  }

  void launch() {
    velloquin::AppShell shell(desktop, item, sounds, loginItem, alerts, out, environment);
    shell.makeRulesView = [this] {
      auto made = std::make_unique<FakeRulesWindowView>();
      view = made.get();
      return made;
    };
    shell.locations.database = database;
    shell.locations.resourceFolder = std::nullopt;
    shell.spelling = spelling;
    shell.system = system;
    shell.modelClock = modelClock;
    app = std::make_unique<velloquin::AppDelegate>(std::move(shell));
    app->applicationDidFinishLaunching();
    desktop.runDue();
  }

  velloquin::Engine& engine() { return *app->engine(); }
  velloquin::StatusMenu& menu() { return *app->menu(); }

  // The lines printed so far.
  std::vector<std::string> lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The menu as the user sees it when opening it now.
  std::string openMenu() { return platform::desktop::describeMenu(item.open()); }
};

} // namespace testing_support
