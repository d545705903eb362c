// Hosts the GTK rules window for the end-to-end tests, in a process of its own so that the test
// can read it through AT-SPI (a process cannot answer its own accessibility calls while it waits
// for them). It runs the application's GLib main loop, reads one JSON command a line from the
// --commands FIFO and appends one JSON line per event to the --out file:
//
//   {"show": CONTENTS} {"update": CONTENTS}   the view's show() and update()
//   {"move": [X, Y, WIDTH, HEIGHT]}           as a user moves and resizes the window
//   {"screenshot": PATH}                      a PNG of the window with its frame, from the screen
//   {"destroy": true}                         the view is destroyed
//   {"x11Errors": true}                       a failing request on an X11 backend connection made
//                                             before GTK's, and one on GDK's (answer: whether the
//                                             backend saw its error, the code GDK's trap got)
//   events: {"event": "ready"}, {"event": "shown", "xid": N, "visible": B},
//           {"event": "intent", ...}, {"event": "screenshot", "path": P, "ok": B}
//
//   velloquin-test-rules-window --commands FIFO --out FILE [--application HOME]
//
// With --application the window belongs to the application itself: its start-up runs on a
// simulated keyboard, with its store under HOME's data folder, and the GTK window is the one its
// controller makes; {"open": true} chooses the menu's "Правила и исключения…" (answer: "shown").
#include "Desktop/Gtk/RulesWindowJson.h"
#include "Platform/Desktop/Glib/GlibMainLoop.h"
#include "Platform/Desktop/Gtk/GtkRulesWindowView.h"
#include "Platform/Desktop/Simulated/SimulatedAlerts.h"
#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/Desktop/Simulated/SimulatedLoginItem.h"
#include "Platform/Desktop/Simulated/SimulatedSoundPlayer.h"
#include "Platform/Desktop/Simulated/SimulatedStatusItem.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Support/FakeEnvironment.h"
#include "Support/FakeSpelling.h"
#include "VelloquinApp/AppDelegate.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;
using platform::desktop::RulesWindowContents;
using platform::desktop::RulesWindowIntent;

std::string outPath;

void emit(const json& event) {
  std::ofstream out(outPath, std::ios::app | std::ios::binary);
  out << event.dump() << "\n";
}

// The toplevel the view made: the one window of this process.
GtkWindow* theWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w; w = w->next)
    if (gtk_widget_get_realized(GTK_WIDGET(w->data)) && GTK_IS_WINDOW(w->data) &&
        gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_TOPLEVEL &&
        !gtk_window_get_transient_for(GTK_WINDOW(w->data)))
      found = GTK_WINDOW(w->data);
  g_list_free(windows);
  return found;
}

bool screenshot(const std::string& path) {
  GtkWindow* window = theWindow();
  if (!window) return false;
  // A frame drawn now, after everything the window was told, and the server done with it.
  bool drawn = false;
  const gulong handler =
      g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
                               *static_cast<bool*>(flag) = true;
                               return FALSE;
                             }),
                             &drawn);
  gtk_widget_queue_draw(GTK_WIDGET(window));
  const guint wake = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!drawn && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  g_signal_handler_disconnect(window, handler);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (!drawn) return false;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  gdk_display_sync(gdk_window_get_display(gdkWindow));
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdkWindow, &frame);
  GdkWindow* root = gdk_get_default_root_window();
  const int screenWidth = gdk_window_get_width(root), screenHeight = gdk_window_get_height(root);
  const int x = std::max(frame.x, 0), y = std::max(frame.y, 0);
  const int width = std::min(frame.x + frame.width, screenWidth) - x;
  const int height = std::min(frame.y + frame.height, screenHeight) - y;
  if (width <= 0 || height <= 0) return false;
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, x, y, width, height);
  if (!pixels) return false;
  // Written aside, then renamed: a reader never sees half a file.
  const std::string aside = path + "." + std::to_string(::getpid()) + ".part";
  const bool saved = gdk_pixbuf_save(pixels, aside.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved && std::rename(aside.c_str(), path.c_str()) == 0;
}

void reportIntent(const RulesWindowIntent& intent) {
  json event = intent;
  event["event"] = "intent";
  emit(event);
}

json shownEvent(const char* name, const platform::desktop::RulesWindowView& view) {
  GtkWindow* window = theWindow();
  GdkWindow* gdkWindow = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  return {{"event", name},
          {"xid", gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) ? GDK_WINDOW_XID(gdkWindow) : 0},
          {"visible", view.isVisible()}};
}

// The application on a simulated keyboard, its rules window in GTK.
struct Application {
  explicit Application(const std::filesystem::path& home)
      : environment{{"HOME", home.string()},
                    {"XDG_DATA_HOME", (home / "data").string()},
                    {"XDG_CONFIG_HOME", (home / "config").string()}} {
    velloquin::AppShell shell(desktop, item, sounds, loginItem, alerts, log, environment);
    shell.makeRulesView = [this] {
      std::unique_ptr<platform::desktop::RulesWindowView> made = platform::gtk::makeRulesWindowView();
      if (made) {
        view = made.get();
        intents = made->observeIntents(reportIntent);
      }
      return made;
    };
    shell.locations.database = home / "data" / "Velloquin" / "velloquin.sqlite";
    shell.locations.resourceFolder = std::nullopt;
    shell.spelling = std::make_shared<testing_support::FakeSpellChecker>(
        std::vector<std::string>{"ru_RU", "en_US"}, std::map<std::string, std::set<std::string>>{});
    app = std::make_unique<velloquin::AppDelegate>(std::move(shell));
    app->applicationDidFinishLaunching();
    desktop.runDue();
    // What the application posts to its loop runs (the simulated one keeps its time).
    g_timeout_add(
        20,
        [](gpointer self) -> gboolean {
          static_cast<Application*>(self)->desktop.runDue();
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  testing_support::FakeEnvironment environment;
  platform::desktop::SimulatedDesktop desktop;
  platform::desktop::SimulatedStatusItem item;
  platform::desktop::SimulatedSoundPlayer sounds;
  platform::desktop::SimulatedLoginItem loginItem;
  platform::desktop::SimulatedAlerts alerts;
  std::ostringstream log;
  std::unique_ptr<velloquin::AppDelegate> app;
  platform::desktop::RulesWindowView* view = nullptr;
  platform::desktop::Subscription intents;
};

struct Host {
  std::unique_ptr<platform::x11::Connection> x11; // opened before GTK, as the application does
  std::unique_ptr<platform::desktop::RulesWindowView> view;
  std::unique_ptr<Application> application;
  platform::desktop::Subscription intents;
  std::string pending; // a command line not yet complete

  void run(const json& command) {
    if (command.contains("open")) {
      application->item.open();
      application->item.click("Правила и исключения…");
      application->desktop.runDue();
      if (!application->view) throw std::runtime_error("the application made no window");
      emit(shownEvent("shown", *application->view));
    } else if (command.contains("show") || command.contains("update")) {
      const bool show = command.contains("show");
      const RulesWindowContents contents = command.at(show ? "show" : "update").get<RulesWindowContents>();
      show ? view->show(contents) : view->update(contents);
      emit(shownEvent(show ? "shown" : "updated", *view));
    } else if (command.contains("move")) {
      const auto& box = command.at("move");
      if (GtkWindow* window = theWindow()) {
        gtk_window_move(window, box.at(0).get<int>(), box.at(1).get<int>());
        gtk_window_resize(window, box.at(2).get<int>(), box.at(3).get<int>());
      }
      emit({{"event", "moved"}});
    } else if (command.contains("x11Errors")) {
      const Window nothing = 0x1fffffe; // no client owns such an id here
      bool backend = false;
      {
        platform::x11::Connection::ErrorTrap trap(*x11);
        XMapWindow(x11->display(), nothing);
        backend = trap.failed();
      }
      GdkDisplay* display = gdk_display_get_default();
      gdk_x11_display_error_trap_push(display);
      XMapWindow(GDK_DISPLAY_XDISPLAY(display), nothing);
      const int gdk = gdk_x11_display_error_trap_pop(display);
      emit({{"event", "x11Errors"}, {"backend", backend}, {"gdk", gdk}});
    } else if (command.contains("destroy")) {
      view.reset();
      emit({{"event", "destroyed"}});
    } else if (command.contains("screenshot")) {
      const std::string path = command.at("screenshot").get<std::string>();
      emit({{"event", "screenshot"}, {"path", path}, {"ok", screenshot(path)}});
    }
  }

  void read(int fd) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      try {
        run(json::parse(line));
      } catch (const std::exception& error) {
        emit({{"event", "error"}, {"what", error.what()}});
      }
    }
  }
};

} // namespace

int main(int argc, char** argv) {
  std::string commands, home;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--commands") commands = argv[i + 1];
    if (arg == "--out") outPath = argv[i + 1];
    if (arg == "--application") home = argv[i + 1];
  }
  if (commands.empty() || outPath.empty()) {
    std::cerr << "usage: velloquin-test-rules-window --commands FIFO --out FILE [--application HOME]\n";
    return 2;
  }
  g_set_prgname("velloquin-test-rules-window");
  platform::glib::GlibMainLoop loop;
  Host host;
  if (!home.empty()) {
    host.application = std::make_unique<Application>(home);
  } else {
    host.x11 = std::make_unique<platform::x11::Connection>("");
    host.view = platform::gtk::makeRulesWindowView();
    if (!host.view) {
      std::cerr << "velloquin-test-rules-window: GTK cannot open the display\n";
      return 1;
    }
    host.intents = host.view->observeIntents(reportIntent);
  }

  // Opened for reading and writing, so it neither blocks for a writer nor ends when one closes.
  const int fd = ::open(commands.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::perror(commands.c_str());
    return 1;
  }
  GIOChannel* channel = g_io_channel_unix_new(fd);
  g_io_add_watch(
      channel, G_IO_IN,
      [](GIOChannel* source, GIOCondition, gpointer data) -> gboolean {
        static_cast<Host*>(data)->read(g_io_channel_unix_get_fd(source));
        return G_SOURCE_CONTINUE;
      },
      &host);
  emit({{"event", "ready"}});
  loop.run();
  return 0;
}
