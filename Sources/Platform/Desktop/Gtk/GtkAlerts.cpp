#include "Platform/Desktop/Gtk/GtkAlerts.h"

#include "Platform/Desktop/Gtk/GtkRulesWindowView.h"

#include <gtk/gtk.h>

namespace platform::gtk {

void GtkAlerts::show(const std::string& message, const std::string& informative) {
  fallback_.show(message, informative);
  if (!initialiseGtk()) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velloquin");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace platform::gtk
