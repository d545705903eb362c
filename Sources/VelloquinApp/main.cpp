// The velloquin program: the application on the desktop of this session (X11), or on the
// simulated desktop when VELLOQUIN_DESKTOP is "simulated". It reads no arguments.
#include "Platform/Desktop/AutostartLoginItem.h"
#include "Platform/Desktop/Canberra/CanberraSoundPlayer.h"
#include "Platform/Desktop/DBus/DBusStatusItem.h"
#include "Platform/Desktop/Glib/GlibMainLoop.h"
#include "Platform/Desktop/Gtk/GtkAlerts.h"
#include "Platform/Desktop/Gtk/GtkRulesWindowView.h"
#include "Platform/Desktop/X11/X11Desktop.h"
#include "Platform/Desktop/X11/X11Session.h"
#include "Platform/Environment.h"
#include "VelloquinApp/AppDelegate.h"
#include "VelloquinApp/Engine.h"
#include "VelloquinApp/Settings.h"
#include "VelloquinApp/SimulatedRun.h"
#include "VelloquinApp/StreamAlerts.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// SIGTERM (the session ending), SIGINT and SIGHUP end the main loop, so that what is still
// unsaved (the counters) is written on the way out. The signals are blocked in every thread and
// taken by one thread of ours, which hands the quit to the loop in use; one that comes while no
// loop is in use (during start-up) ends the next loop as soon as it is in use.
class QuitOnSignal {
public:
  QuitOnSignal() {
    sigemptyset(&signals_);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals_, signal);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] {
      for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0) continue;
        std::lock_guard guard(mutex_);
        if (stopping_) return;
        requested_ = true;
        if (loop_) loop_->post([loop = loop_] { loop->quit(); });
      }
    });
  }
  ~QuitOnSignal() {
    {
      std::lock_guard guard(mutex_);
      stopping_ = true;
    }
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

  // The loop a signal ends; null: none for now.
  void use(platform::desktop::MainLoop* loop) {
    std::lock_guard guard(mutex_);
    loop_ = loop;
    if (loop_ && requested_) loop_->post([loop] { loop->quit(); });
  }

private:
  sigset_t signals_;
  std::mutex mutex_;
  platform::desktop::MainLoop* loop_ = nullptr;
  bool stopping_ = false;
  bool requested_ = false;
  std::thread thread_;
};

// The X11 desktop, once the display can be opened: until then the reason is printed once and
// the display is tried again every second. None when a signal ended the wait.
std::unique_ptr<platform::desktop::Desktop> openDesktopWhenItCan(const platform::Environment& environment,
                                                                 QuitOnSignal& quit) {
  std::string reason;
  try {
    return platform::x11::openDesktop(environment);
  } catch (const platform::x11::X11Error& error) {
    reason = error.what();
  }
  std::cout << "velloquin: waiting for the keyboard: " << reason << std::endl;
  std::unique_ptr<platform::desktop::Desktop> desktop;
  platform::glib::GlibMainLoop waiting;
  waiting.repeat(velloquin::AppDelegate::kKeyboardRetryInterval, [&] {
    if (desktop) return;
    try {
      desktop = platform::x11::openDesktop(environment);
      waiting.quit();
    } catch (const platform::x11::X11Error&) {
    }
  });
  quit.use(&waiting);
  waiting.run();
  quit.use(nullptr);
  return desktop; // none: ended by a signal while waiting
}

} // namespace

int main() {
  setlinebuf(stdout);
  const platform::Environment& environment = platform::ProcessEnvironment::shared();
  if (environment.get("VELLOQUIN_DESKTOP") == "simulated")
    return velloquin::runSimulated(std::cin, std::cout, std::cerr, environment);

  QuitOnSignal quit;
  std::unique_ptr<platform::desktop::Desktop> desktop = openDesktopWhenItCan(environment, quit);
  if (!desktop) return 0;
  // One instance per display: a second one would correct every word twice.
  std::unique_ptr<platform::x11::SessionClaim> claim;
  try {
    claim = platform::x11::claimSession();
  } catch (const platform::x11::X11Error&) {
  }
  if (!claim) {
    std::cout << "velloquin: already running on the display " << environment.get("DISPLAY").value_or("")
              << '\n';
    return 0;
  }
  quit.use(&desktop->mainLoop());
  platform::desktop::dbus::DBusStatusItem statusItem(environment);
  platform::desktop::canberra::CanberraSoundPlayer sounds;
  platform::desktop::AutostartLoginItem loginItem =
      platform::desktop::AutostartLoginItem::forThisProgram(environment);
  velloquin::StreamAlerts lines(std::cerr);
  platform::gtk::GtkAlerts alerts(lines); // a dialog, and the line on standard error
  velloquin::AppShell shell(*desktop, statusItem, sounds, loginItem, alerts, std::cout, environment);
  velloquin::AppDelegate* running = nullptr;
  // When the display goes away (the session ends) the counters still unsaved are written.
  const auto saveCounters = [&running] {
    if (running && running->engine()) running->engine()->settings().flush();
  };
  platform::x11::onDisplayLost(saveCounters);
  // The rules window in GTK, made when the menu first opens it, on the same main loop.
  shell.makeRulesView = [] { return platform::gtk::makeRulesWindowView(); };
  const int status = velloquin::runApplication(
      std::move(shell), [&running](velloquin::AppDelegate* delegate) { running = delegate; });
  quit.use(nullptr);
  return status;
}
