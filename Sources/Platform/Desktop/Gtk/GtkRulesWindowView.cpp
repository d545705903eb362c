#include "Platform/Desktop/Gtk/GtkRulesWindowView.h"

#include "Platform/Desktop/ObserverList.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

namespace {

using desktop::RulesWindowContents;
using desktop::RulesWindowIntent;

constexpr const char* kKey = "velloquin-key";

// Empty once spaces and tabs are trimmed from both ends ("whitespace" as in Unicode's space
// separators plus the tab, not line breaks). Invalid UTF-8 is not blank: the application decides.
bool isBlank(const char* text) {
  if (!g_utf8_validate(text, -1, nullptr)) return false;
  for (const char* p = text; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c != '\t' && g_unichar_type(c) != G_UNICODE_SPACE_SEPARATOR) return false;
  }
  return true;
}

std::string escaped(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

// The note's backticked words as inline code; a note with an unpaired backtick is shown as is.
std::string noteMarkup(const std::string& text) {
  std::size_t ticks = 0;
  for (char c : text) ticks += c == '`';
  if (ticks % 2 != 0) return escaped(text);
  std::string markup;
  bool code = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '`') continue;
    const std::string piece = escaped(text.substr(start, i - start));
    markup += code ? "<tt>" + piece + "</tt>" : piece;
    code = !code;
    start = i + 1;
  }
  return markup;
}

GtkWidget* label(const std::string& text, bool secondary = false, bool monospace = false) {
  GtkWidget* widget = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(widget), 0);
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  if (secondary) gtk_style_context_add_class(style, GTK_STYLE_CLASS_DIM_LABEL);
  if (monospace) gtk_style_context_add_class(style, GTK_STYLE_CLASS_MONOSPACE);
  return widget;
}

GtkWidget* note() {
  GtkWidget* widget = label("", true);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  gtk_widget_set_hexpand(widget, TRUE);
  return widget;
}

// The row's key (the word or the bundle identifier) travels with its controls.
void setKey(GtkWidget* widget, const std::string& key) {
  g_object_set_data_full(G_OBJECT(widget), kKey, g_strdup(key.c_str()), g_free);
}
std::string keyOf(gpointer widget) {
  const auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kKey));
  return key ? key : "";
}

void fillPicker(GtkComboBoxText* picker, const std::vector<RulesWindowContents::Choice>& choices) {
  gtk_combo_box_text_remove_all(picker);
  for (const auto& choice : choices)
    gtk_combo_box_text_append(picker, choice.value.c_str(), choice.label.c_str());
}

GtkWidget* picker(const std::vector<RulesWindowContents::Choice>& choices, const std::string& value,
                  int width) {
  GtkWidget* widget = gtk_combo_box_text_new();
  fillPicker(GTK_COMBO_BOX_TEXT(widget), choices);
  gtk_combo_box_set_active_id(GTK_COMBO_BOX(widget), value.c_str());
  gtk_widget_set_size_request(widget, width, -1);
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  return widget;
}

GtkWidget* trashButton(const std::string& help) {
  GtkWidget* button = gtk_button_new_from_icon_name("user-trash-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(button, help.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(button), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  // An icon has no name of its own for screen readers.
  atk_object_set_name(gtk_widget_get_accessible(button), help.c_str());
  return button;
}

GtkWidget* scrolledList(GtkWidget** list) {
  *list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(*list), GTK_SELECTION_NONE);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_widget_set_vexpand(scrolled, TRUE);
  gtk_container_add(GTK_CONTAINER(scrolled), *list);
  return scrolled;
}

void clear(GtkWidget* container) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
}

GtkWidget* page() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  return box;
}

// A control may be destroyed by what its own signal reports (the application answers at once
// with new contents): it is kept alive until its handler returns.
class Hold {
public:
  explicit Hold(gpointer widget) : widget_(g_object_ref(widget)) {}
  ~Hold() { g_object_unref(widget_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

private:
  gpointer widget_;
};

class GtkRulesWindowView final : public desktop::RulesWindowView {
public:
  ~GtkRulesWindowView() override {
    if (!window_) return;
    // The notebook's accessible would name each page as it goes, after the page is gone.
    gtk_accessible_set_widget(GTK_ACCESSIBLE(gtk_widget_get_accessible(notebook_)), nullptr);
    gtk_widget_destroy(window_);
  }

  void show(const RulesWindowContents& contents) override {
    const bool made = !window_;
    if (made) build();
    apply(contents);
    // A new window takes the keys in its word field, as the first field of a window does.
    if (made) gtk_widget_grab_focus(newWord_);
    if (!gtk_widget_get_visible(window_) && placed_) {
      gtk_window_move(GTK_WINDOW(window_), x_, y_);
      gtk_window_resize(GTK_WINDOW(window_), width_, height_);
    }
    gtk_widget_realize(window_);
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    // The window manager raises and focuses a window asked for with a current timestamp; a
    // request without one (outside an input event) may be refused as stealing the focus.
    if (GDK_IS_X11_WINDOW(gdkWindow))
      gtk_window_present_with_time(GTK_WINDOW(window_), gdk_x11_get_server_time(gdkWindow));
    else
      gtk_window_present(GTK_WINDOW(window_));
  }

  void update(const RulesWindowContents& contents) override {
    if (window_) apply(contents);
  }

  bool isVisible() const override { return window_ && gtk_widget_get_visible(window_); }

  desktop::Subscription observeIntents(std::function<void(const RulesWindowIntent&)> intent) override {
    return observers_.add(std::move(intent));
  }

private:
  void build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_icon_name(GTK_WINDOW(window_), "org.velloquin.Velloquin");
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<GtkRulesWindowView*>(self)->hide();
                       return TRUE;
                     }),
                     this);

    notebook_ = gtk_notebook_new();
    gtk_container_set_border_width(GTK_CONTAINER(window_), 12);
    gtk_widget_set_size_request(notebook_, 560, 420);
    gtk_container_add(GTK_CONTAINER(window_), notebook_);
    for (GtkWidget*& tab : tabs_) tab = gtk_label_new("");
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), buildWords(), tabs_[0]);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), buildApps(), tabs_[1]);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), buildJournal(), tabs_[2]);
    gtk_widget_show_all(notebook_);
  }

  GtkWidget* buildWords() {
    GtkWidget* box = page();
    wordsNote_ = note();
    gtk_container_add(GTK_CONTAINER(box), wordsNote_);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    newWord_ = gtk_entry_new();
    gtk_widget_set_hexpand(newWord_, TRUE);
    g_signal_connect(newWord_, "changed", G_CALLBACK(+[](GtkEditable*, gpointer self) {
                       static_cast<GtkRulesWindowView*>(self)->syncAddButton();
                     }),
                     this);
    newAction_ = picker({}, "", 190);
    add_ = gtk_button_new_with_label("");
    g_signal_connect(add_, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                       Hold hold(button);
                       static_cast<GtkRulesWindowView*>(self)->addWord();
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(row), newWord_);
    gtk_container_add(GTK_CONTAINER(row), newAction_);
    gtk_container_add(GTK_CONTAINER(row), add_);
    gtk_container_add(GTK_CONTAINER(box), row);
    syncAddButton();

    gtk_container_add(GTK_CONTAINER(box), scrolledList(&words_));
    return box;
  }

  GtkWidget* buildApps() {
    GtkWidget* box = page();
    appsNote_ = note();
    gtk_container_add(GTK_CONTAINER(box), appsNote_);
    gtk_container_add(GTK_CONTAINER(box), scrolledList(&apps_));
    return box;
  }

  GtkWidget* buildJournal() {
    GtkWidget* box = page();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    journalNote_ = note();
    clearJournal_ = gtk_button_new_with_label("");
    gtk_widget_set_valign(clearJournal_, GTK_ALIGN_CENTER);
    g_signal_connect(
        clearJournal_, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
          Hold hold(button);
          static_cast<GtkRulesWindowView*>(self)->report({RulesWindowIntent::Kind::clearJournal, "", "", ""});
        }),
        this);
    gtk_container_add(GTK_CONTAINER(row), journalNote_);
    gtk_container_add(GTK_CONTAINER(row), clearJournal_);
    gtk_container_add(GTK_CONTAINER(box), row);
    gtk_container_add(GTK_CONTAINER(box), scrolledList(&journal_));
    return box;
  }

  void apply(const RulesWindowContents& next) {
    const bool first = !applied_;
    applied_ = true;
    syncing_ = true;
    gtk_window_set_title(GTK_WINDOW(window_), next.title.c_str());
    for (std::size_t i = 0; i < tabs_.size(); ++i)
      gtk_label_set_text(GTK_LABEL(tabs_[i]), i < next.tabTitles.size() ? next.tabTitles[i].c_str() : "");
    gtk_label_set_markup(GTK_LABEL(wordsNote_), noteMarkup(next.wordsNote).c_str());
    gtk_label_set_text(GTK_LABEL(appsNote_), next.appsNote.c_str());
    gtk_label_set_text(GTK_LABEL(journalNote_), next.journalNote.c_str());
    gtk_entry_set_placeholder_text(GTK_ENTRY(newWord_), next.newWordPlaceholder.c_str());
    gtk_button_set_label(GTK_BUTTON(add_), next.addButton.c_str());
    gtk_button_set_label(GTK_BUTTON(clearJournal_), next.clearJournalButton.c_str());

    if (first || next.wordActions != contents_.wordActions) {
      // The user's choice stays when the new choices still offer it; otherwise the first one.
      gchar* chosen = first ? nullptr : g_strdup(gtk_combo_box_get_active_id(GTK_COMBO_BOX(newAction_)));
      fillPicker(GTK_COMBO_BOX_TEXT(newAction_), next.wordActions);
      if (!chosen || !gtk_combo_box_set_active_id(GTK_COMBO_BOX(newAction_), chosen))
        gtk_combo_box_set_active(GTK_COMBO_BOX(newAction_), next.wordActions.empty() ? -1 : 0);
      g_free(chosen);
    }

    if (first || next.words != contents_.words || next.wordActions != contents_.wordActions ||
        next.deleteRuleHelp != contents_.deleteRuleHelp)
      buildWordRows(next);
    else
      syncPickers(words_, [&](std::size_t i) { return next.words[i].action; });
    if (first || next.apps != contents_.apps || next.policies != contents_.policies ||
        next.restoreRuleHelp != contents_.restoreRuleHelp)
      buildAppRows(next);
    else
      syncPickers(apps_, [&](std::size_t i) { return next.apps[i].policy; });
    if (first || next.journal != contents_.journal) buildJournalRows(next);
    gtk_widget_set_sensitive(clearJournal_, !next.journal.empty());
    contents_ = next;
    syncing_ = false;
  }

  void buildWordRows(const RulesWindowContents& next) {
    clear(words_);
    pickers_[words_].clear();
    for (const auto& word : next.words) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      gtk_container_add(GTK_CONTAINER(row), label(word.word, false, true));
      GtkWidget* converted = label("→ " + word.converted, true);
      gtk_widget_set_hexpand(converted, TRUE);
      gtk_container_add(GTK_CONTAINER(row), converted);
      GtkWidget* action = picker(next.wordActions, word.action, 190);
      setKey(action, word.word);
      g_signal_connect(action, "changed", G_CALLBACK(+[](GtkComboBox* box, gpointer self) {
                         static_cast<GtkRulesWindowView*>(self)->picked(box,
                                                                        RulesWindowIntent::Kind::setWordRule);
                       }),
                       this);
      gtk_container_add(GTK_CONTAINER(row), action);
      GtkWidget* remove = trashButton(next.deleteRuleHelp);
      setKey(remove, word.word);
      g_signal_connect(remove, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                         Hold hold(button);
                         static_cast<GtkRulesWindowView*>(self)->report(
                             {RulesWindowIntent::Kind::removeWord, keyOf(button), "", ""});
                       }),
                       this);
      gtk_container_add(GTK_CONTAINER(row), remove);
      appendRow(words_, row);
      pickers_[words_].push_back(action);
    }
  }

  void buildAppRows(const RulesWindowContents& next) {
    clear(apps_);
    pickers_[apps_].clear();
    for (const auto& app : next.apps) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      GtkWidget* names = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
      gtk_widget_set_hexpand(names, TRUE);
      gtk_container_add(GTK_CONTAINER(names), label(app.name));
      GtkWidget* bundle = label("", true);
      gtk_label_set_markup(GTK_LABEL(bundle), ("<small>" + escaped(app.bundleID) + "</small>").c_str());
      gtk_container_add(GTK_CONTAINER(names), bundle);
      gtk_container_add(GTK_CONTAINER(row), names);
      GtkWidget* policy = picker(next.policies, app.policy, 220);
      setKey(policy, app.bundleID);
      g_signal_connect(policy, "changed", G_CALLBACK(+[](GtkComboBox* box, gpointer self) {
                         static_cast<GtkRulesWindowView*>(self)->picked(
                             box, RulesWindowIntent::Kind::setAppPolicy);
                       }),
                       this);
      gtk_container_add(GTK_CONTAINER(row), policy);
      GtkWidget* restore = trashButton(next.restoreRuleHelp);
      setKey(restore, app.bundleID);
      g_signal_connect(restore, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                         Hold hold(button);
                         static_cast<GtkRulesWindowView*>(self)->report(
                             {RulesWindowIntent::Kind::restoreApp, "", keyOf(button), ""});
                       }),
                       this);
      gtk_container_add(GTK_CONTAINER(row), restore);
      appendRow(apps_, row);
      pickers_[apps_].push_back(policy);
    }
  }

  void buildJournalRows(const RulesWindowContents& next) {
    clear(journal_);
    for (const auto& entry : next.journal) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      GtkWidget* date = label(entry.date, true);
      gtk_widget_set_size_request(date, 90, -1);
      gtk_container_add(GTK_CONTAINER(row), date);
      gtk_container_add(GTK_CONTAINER(row), label(entry.word, false, true));
      GtkWidget* converted = label("→ " + entry.converted, true);
      gtk_widget_set_hexpand(converted, TRUE);
      gtk_container_add(GTK_CONTAINER(row), converted);
      gtk_container_add(GTK_CONTAINER(row), label(entry.kindLabel));
      gtk_container_add(GTK_CONTAINER(row), label(entry.expectedLabel, true));
      appendRow(journal_, row);
    }
  }

  static void appendRow(GtkWidget* list, GtkWidget* row) {
    gtk_container_set_border_width(GTK_CONTAINER(row), 4);
    gtk_container_add(GTK_CONTAINER(list), row);
    gtk_widget_show_all(list);
  }

  // The rows' pickers show the contents' values, also after a choice the application refused.
  template <class ValueOf> void syncPickers(GtkWidget* list, ValueOf valueOf) {
    const auto& pickers = pickers_[list];
    for (std::size_t i = 0; i < pickers.size(); ++i) {
      const std::string value = valueOf(i);
      const gchar* shown = gtk_combo_box_get_active_id(GTK_COMBO_BOX(pickers[i]));
      if (!shown || value != shown) gtk_combo_box_set_active_id(GTK_COMBO_BOX(pickers[i]), value.c_str());
    }
  }

  void picked(GtkComboBox* box, RulesWindowIntent::Kind kind) {
    if (syncing_) return;
    const gchar* value = gtk_combo_box_get_active_id(box);
    if (!value) return;
    Hold hold(box);
    RulesWindowIntent intent{kind, "", "", value};
    (kind == RulesWindowIntent::Kind::setWordRule ? intent.word : intent.bundleID) = keyOf(box);
    report(intent);
  }

  void addWord() {
    const std::string text = gtk_entry_get_text(GTK_ENTRY(newWord_));
    if (isBlank(text.c_str())) return;
    const gchar* action = gtk_combo_box_get_active_id(GTK_COMBO_BOX(newAction_));
    report({RulesWindowIntent::Kind::addWord, text, "", action ? action : ""});
    gtk_entry_set_text(GTK_ENTRY(newWord_), "");
  }

  void syncAddButton() {
    if (add_) gtk_widget_set_sensitive(add_, !isBlank(gtk_entry_get_text(GTK_ENTRY(newWord_))));
  }

  void report(const RulesWindowIntent& intent) { observers_.notify(intent); }

  void hide() {
    gtk_window_get_position(GTK_WINDOW(window_), &x_, &y_);
    gtk_window_get_size(GTK_WINDOW(window_), &width_, &height_);
    placed_ = true;
    // From now on the window goes back where it was, not to the centre.
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
    gtk_widget_hide(window_);
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* notebook_ = nullptr;
  std::array<GtkWidget*, 3> tabs_{};
  GtkWidget* wordsNote_ = nullptr;
  GtkWidget* appsNote_ = nullptr;
  GtkWidget* journalNote_ = nullptr;
  GtkWidget* newWord_ = nullptr;
  GtkWidget* newAction_ = nullptr;
  GtkWidget* add_ = nullptr;
  GtkWidget* clearJournal_ = nullptr;
  GtkWidget* words_ = nullptr;
  GtkWidget* apps_ = nullptr;
  GtkWidget* journal_ = nullptr;
  std::map<GtkWidget*, std::vector<GtkWidget*>> pickers_;

  RulesWindowContents contents_;
  bool applied_ = false;
  bool syncing_ = false;
  bool placed_ = false;
  int x_ = 0, y_ = 0, width_ = 640, height_ = 480;
  desktop::ObserverList<void(const RulesWindowIntent&)> observers_;
};

// Xlib's error handler is one for the process. GDK installs its own, which ignores the errors
// of connections it did not open: the errors of GDK's connection go to GDK's handler, the others
// to the one that was there before (the X11 backend's, which counts its own).
XErrorHandler gdkErrors = nullptr;
XErrorHandler otherErrors = nullptr;
Display* gdkDisplay = nullptr;

int routeError(Display* display, XErrorEvent* event) {
  const XErrorHandler handler = display == gdkDisplay || !otherErrors ? gdkErrors : otherErrors;
  return handler ? handler(display, event) : 0;
}

} // namespace

bool initialiseGtk() {
  static const bool initialised = [] {
    if (!g_get_prgname()) g_set_prgname("velloquin");
    // The process keeps the locale it has: GTK would switch it while other threads (the spell
    // checker's loader, the re-typer) may be reading it, and change how numbers are written.
    gtk_disable_setlocale();
    gdk_set_allowed_backends("x11");
    const XErrorHandler before = XSetErrorHandler(nullptr);
    XSetErrorHandler(before);
    // GDK puts in its own handler of a lost display; the program's, when it has one, stays.
    const XIOErrorHandler lost = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(lost);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (lost) XSetIOErrorHandler(lost);
    if (!opened) return false;
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display)) {
      gdkDisplay = GDK_DISPLAY_XDISPLAY(display);
      otherErrors = before;
      gdkErrors = XSetErrorHandler(routeError);
    }
    return true;
  }();
  return initialised;
}

std::unique_ptr<desktop::RulesWindowView> makeRulesWindowView() {
  if (!initialiseGtk()) return nullptr;
  return std::make_unique<GtkRulesWindowView>();
}

} // namespace platform::gtk
