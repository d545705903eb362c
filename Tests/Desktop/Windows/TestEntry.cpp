// A GTK 3 window with one entry, for the end-to-end tests of accessibility: a plain entry or a
// password entry (hidden text, the "password text" role). It starts with --text, selects the
// characters from --select START to END once it has the focus, and writes its text to the --out
// file on every change (written aside, then renamed); the file first appears once the entry
// has the focus and the selection is made. With --log it also appends, after every change, a
// line of the CLOCK_MONOTONIC time in microseconds, a tab and the text (the latency benchmark).
//
//   velloquin-test-entry --out FILE [--log FILE] [--password] [--text TEXT] [--select START END]
//                        [--app-id ID]
#include <gtk/gtk.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct Settings {
  std::string out;
  std::string log;
  std::string text;
  bool password = false;
  int selectStart = -1;
  int selectEnd = -1;
  std::string appId = "org.velloquin.TestEntry";
  bool ready = false;
};

void save(const Settings& settings, const char* text) {
  const std::string aside = settings.out + ".part";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(aside.c_str(), settings.out.c_str());
}

void changed(GtkEditable* editable, gpointer data) {
  auto* settings = static_cast<Settings*>(data);
  if (!settings->ready) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* text = gtk_entry_get_text(GTK_ENTRY(editable));
  save(*settings, text);
  if (!settings->log.empty())
    std::ofstream(settings->log, std::ios::app)
        << (now.tv_sec * 1'000'000LL + now.tv_nsec / 1000) << '\t' << text << '\n';
}

gboolean focused(GtkWidget* entry, GdkEvent*, gpointer data) {
  auto* settings = static_cast<Settings*>(data);
  if (settings->ready) return FALSE;
  if (settings->selectStart >= 0)
    gtk_editable_select_region(GTK_EDITABLE(entry), settings->selectStart, settings->selectEnd);
  settings->ready = true;
  save(*settings, gtk_entry_get_text(GTK_ENTRY(entry)));
  return FALSE;
}

void activate(GtkApplication* application, gpointer data) {
  auto* settings = static_cast<Settings*>(data);
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "Velloquin test entry");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 60);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), settings->text.c_str());
  if (settings->password) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  g_signal_connect(entry, "changed", G_CALLBACK(changed), settings);
  // After GTK's own focus handling, which selects the whole text of an entry.
  g_signal_connect_after(entry, "focus-in-event", G_CALLBACK(focused), settings);
  gtk_container_add(GTK_CONTAINER(window), entry);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(entry);
}

} // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc)
      settings.out = argv[++i];
    else if (arg == "--log" && i + 1 < argc)
      settings.log = argv[++i];
    else if (arg == "--text" && i + 1 < argc)
      settings.text = argv[++i];
    else if (arg == "--password")
      settings.password = true;
    else if (arg == "--select" && i + 2 < argc) {
      settings.selectStart = std::atoi(argv[++i]);
      settings.selectEnd = std::atoi(argv[++i]);
    } else if (arg == "--app-id" && i + 1 < argc)
      settings.appId = argv[++i];
  }
  if (settings.out.empty()) {
    std::fprintf(stderr, "usage: velloquin-test-entry --out FILE [--password] [--text TEXT]\n");
    return 2;
  }
  GtkApplication* application = gtk_application_new(settings.appId.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), &settings);
  char* arguments[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(application), 1, arguments);
  g_object_unref(application);
  return status;
}
