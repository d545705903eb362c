#include "VelloquinApp/FrontmostAppMonitor.h"

#include "Platform/Desktop/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace platform::desktop;
using velloquin::FrontmostAppMonitor;
using zarn::AppIdentity;

SimulatedApplication app(std::optional<std::string> id, std::optional<std::string> path,
                         std::optional<std::string> name) {
  SimulatedApplication application;
  application.identity = {std::move(id), std::move(path), std::move(name)};
  return application;
}

TEST(FrontmostAppMonitor, FollowsActivationsAfterStart) {
  SimulatedDesktop desktop;
  desktop.addApplication(app("org.gnome.Terminal", "/usr/libexec/gnome-terminal-server", "Terminal"));
  desktop.addApplication(app("XTerm", "/usr/bin/xterm", std::nullopt));
  desktop.addApplication(app(std::nullopt, std::nullopt, std::nullopt));

  FrontmostAppMonitor monitor(desktop.applications());
  EXPECT_EQ(monitor.current(), AppIdentity("org.example.editor", "/usr/bin/example-editor"));
  EXPECT_EQ(monitor.currentName(), "Editor");
  std::vector<AppIdentity> changes;
  monitor.onChange = [&](const AppIdentity& identity) { changes.push_back(identity); };

  desktop.focus("org.gnome.Terminal"); // before start(): not seen
  EXPECT_EQ(monitor.currentName(), "Editor");
  monitor.start();

  struct Step {
    std::optional<std::string> focus; // none: a notice that names no application
    AppIdentity current;
    std::string name;
    std::size_t changes;
  };
  const Step steps[] = {
      {"XTerm", {"xterm", "/usr/bin/xterm"}, "xterm", 1}, // no name: the lower-cased id
      {"XTerm", {"xterm", "/usr/bin/xterm"}, "xterm", 2}, // the same application again
      {std::nullopt, {"xterm", "/usr/bin/xterm"}, "xterm", 2},
      {"org.gnome.Terminal", {"org.gnome.terminal", "/usr/libexec/gnome-terminal-server"}, "Terminal", 3},
  };
  for (const Step& step : steps) {
    if (step.focus)
      desktop.focus(*step.focus);
    else
      desktop.announceUnknownActivation();
    EXPECT_EQ(monitor.current(), step.current) << step.focus.value_or("(unknown)");
    EXPECT_EQ(monitor.currentName(), step.name);
    EXPECT_EQ(changes.size(), step.changes);
  }
  EXPECT_EQ(changes.back(), monitor.current());
}

// An application with neither an id nor a name: "?" at creation, the empty text after a change.
TEST(FrontmostAppMonitor, NamelessApplication) {
  SimulatedDesktop desktop;
  SimulatedApplication& nameless = desktop.addApplication(app(std::nullopt, std::nullopt, std::nullopt));
  desktop.focus(nameless);
  FrontmostAppMonitor monitor(desktop.applications());
  EXPECT_EQ(monitor.current(), AppIdentity());
  EXPECT_EQ(monitor.currentName(), "?");
  monitor.start();
  desktop.focus("org.example.Editor");
  EXPECT_EQ(monitor.currentName(), "Editor");
  desktop.focus(nameless);
  EXPECT_EQ(monitor.current(), AppIdentity());
  EXPECT_EQ(monitor.currentName(), "");

  desktop.focusNothing();
  FrontmostAppMonitor none(desktop.applications());
  EXPECT_EQ(none.current(), AppIdentity());
  EXPECT_EQ(none.currentName(), "?");
}

// A monitor destroyed while a notice is queued does nothing for it.
TEST(FrontmostAppMonitor, DestroyedWhileANoticeIsQueued) {
  SimulatedDesktop desktop;
  desktop.addApplication(app("org.kde.konsole", "/usr/bin/konsole", "Konsole"));
  int calls = 0;
  auto monitor = std::make_unique<FrontmostAppMonitor>(desktop.applications());
  monitor->onChange = [&](const AppIdentity&) { ++calls; };
  monitor->start();
  desktop.scheduler().post([&] {
    desktop.focus("org.kde.konsole"); // queued behind this task
    monitor.reset();
  });
  desktop.runDue();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(monitor, nullptr);
}

} // namespace
