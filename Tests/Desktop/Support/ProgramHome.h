// The `velloquin` program's own corner of a virtual desktop, for one test: a copy of a database
// imported once per desktop from the default base, data and config folders of its own, and the
// environment in which the program and the tool run there.
#pragma once

#include "Desktop/Support/VirtualDesktop.h"
#include "Support/ChildProcess.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace desktop_testing {

struct ProgramHome {
  // Imports `base` with the tool `cli` once into the desktop's folder; "" when the database is
  // there, else what the tool said.
  static std::string importTemplate(VirtualDesktop& desktop, const char* cli, const char* base) {
    const std::filesystem::path made = templatePath(desktop);
    if (std::filesystem::exists(made)) return {};
    auto env = desktop.environment();
    env["VELLOQUIN_DB"] = made.string();
    testing_support::ChildResult imported = testing_support::runChild(cli, {"import-base", base}, env);
    if (imported.status == 0) return {};
    std::filesystem::remove(made);
    return imported.err.empty() ? std::string("the import failed") : imported.err;
  }
  static std::filesystem::path templatePath(VirtualDesktop& desktop) {
    return desktop.folder() / "default.sqlite";
  }

  // A new home with a copy of the imported database.
  explicit ProgramHome(VirtualDesktop& desktop) : desktop_(&desktop) {
    static int homes = 0;
    home = desktop.folder() / ("velloquin-" + std::to_string(++homes));
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "config");
    database = home / "velloquin.sqlite";
    std::filesystem::copy_file(templatePath(desktop), database);
  }

  std::map<std::string, std::string> environment() const {
    auto env = desktop_->environment();
    env["VELLOQUIN_DB"] = database.string();
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    return env;
  }

  // Starts `program` in `env` with debug lines on (`withoutSessionBus`: as from a shell that has
  // none); its pid, and whether it said it watches the keyboard within the timeout.
  std::pair<pid_t, bool> start(const char* program, std::map<std::string, std::string> env,
                               std::chrono::milliseconds timeout, bool withoutSessionBus = false) const {
    env["VELLOQUIN_DEBUG"] = "1";
    if (withoutSessionBus) env.erase("DBUS_SESSION_BUS_ADDRESS");
    const pid_t pid = desktop_->launch(program, {}, env);
    const bool running = eventually(
        [&] { return desktop_->log(pid).find("velloquin running") != std::string::npos; }, timeout);
    return {pid, running};
  }

  std::filesystem::path home, database;

private:
  VirtualDesktop* desktop_;
};

} // namespace desktop_testing
