// The GTK rules window in a virtual display with a window manager and an accessibility bus, seen
// as a user and a screen reader see it: the host program shows it (RulesWindowHost.cpp), the test
// reads and works its controls through AT-SPI and the window manager, and the intents come back
// from the host. A screenshot of each tab is kept under the build's Testing/Screenshots folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Database/ZarnDatabase.h"
#include "Desktop/Gtk/RulesWindowJson.h"
#include "Desktop/Support/VirtualDesktop.h"
#include "Support/ChildProcess.h"
#include "Support/SessionServices.h"

#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>

namespace {

using namespace desktop_testing;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::desktop::RulesWindowContents;

// A loaded machine (ctest -j15, sanitizers) starts GTK slowly: every wait is generous.
constexpr auto kWait = 30s;

RulesWindowContents contents(std::vector<RulesWindowContents::Word> words,
                             std::vector<RulesWindowContents::App> apps,
                             std::vector<RulesWindowContents::JournalEntry> journal) {
  RulesWindowContents c;
  c.title = "Velloquin — правила и исключения";
  c.tabTitles = {"Слова (" + std::to_string(words.size()) + ")",
                 "Приложения (" + std::to_string(apps.size()) + ")",
                 "Журнал (" + std::to_string(journal.size()) + ")"};
  c.words = std::move(words);
  c.apps = std::move(apps);
  c.journal = std::move(journal);
  c.wordActions = {{"keep", "не переключать"}, {"switch", "всегда переключать"}};
  c.policies = {
      {"normal", "всё включено"}, {"manual", "без автопереключения"}, {"off", "Velloquin выключен"}};
  c.wordsNote =
      "Слово записывается так, как его набирают (например `ghbdtn` или `руддщ`). Правило действует сразу.";
  c.appsNote =
      "Свои исключения поверх встроенных правил. Добавить текущее приложение — в меню Velloquin › «В „…“».";
  c.journalNote = "Ваши исправления — из них Velloquin учится. Хранится только на этом компьютере.";
  c.newWordPlaceholder = "слово";
  c.addButton = "Добавить";
  c.deleteRuleHelp = "Удалить правило";
  c.restoreRuleHelp = "Вернуть встроенное правило";
  c.clearJournalButton = "Очистить журнал";
  return c;
}

RulesWindowContents known() {
  return contents({{"ghbdtn", "привет", "switch"}, {"руддщ", "hello", "keep"}},
                  {{"org.gnome.terminal", "Terminal", "manual"}},
                  {{"19.12 10:02", "ntcn", "тест", "стёрто", "не переключать"},
                   {"19.12 09:58", "vbh", "мир", "вручную ⇧⇧", "переключать"},
                   {"18.12 17:40", "ckjdj", "слово", "отмена ⇧⇧", "не переключать"}});
}

// --- AT-SPI ---

struct Node {
  AtspiAccessible* object;
  AtspiRole role;
  std::string name;
  int parent; // index in the tree, -1 for the root
};

// A snapshot of an accessible subtree, read afresh (the client's cache is dropped first).
class Tree {
public:
  explicit Tree(AtspiAccessible* root) {
    atspi_accessible_clear_cache(root);
    add(root, -1, 0);
  }
  ~Tree() {
    for (Node& node : nodes_) g_object_unref(node.object);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const std::vector<Node>& nodes() const { return nodes_; }
  std::vector<const Node*> all(AtspiRole role) const {
    std::vector<const Node*> found;
    for (const Node& node : nodes_)
      if (node.role == role) found.push_back(&node);
    return found;
  }
  const Node* first(AtspiRole role, const std::string& name = {}, int below = -1) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i].role == role && (name.empty() || nodes_[i].name == name) &&
          (below < 0 || isBelow(i, below)))
        return &nodes_[i];
    return nullptr;
  }
  int indexOf(const Node* node) const { return static_cast<int>(node - nodes_.data()); }
  // The row of a list that shows this text: the nearest ancestor of its label with a picker, the
  // row's own one (a label outside the rows has none).
  int rowOf(const std::string& text) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].role != ATSPI_ROLE_LABEL || nodes_[i].name != text) continue;
      for (int at = nodes_[i].parent; at >= 0; at = nodes_[at].parent) {
        const int pickers = count(ATSPI_ROLE_COMBO_BOX, at);
        if (pickers == 1) return at;
        if (pickers > 1) break;
      }
    }
    return -1;
  }
  int count(AtspiRole role, int below) const {
    int n = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) n += nodes_[i].role == role && isBelow(i, below);
    return n;
  }

private:
  bool isBelow(std::size_t index, int ancestor) const {
    for (int at = nodes_[index].parent; at >= 0; at = nodes_[at].parent)
      if (at == ancestor) return true;
    return false;
  }
  void add(AtspiAccessible* object, int parent, int depth) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    g_clear_error(&error);
    gchar* name = atspi_accessible_get_name(object, &error);
    g_clear_error(&error);
    nodes_.push_back({static_cast<AtspiAccessible*>(g_object_ref(object)), role, name ? name : "", parent});
    g_free(name);
    const int self = static_cast<int>(nodes_.size()) - 1;
    if (depth > 30) return;
    const gint children = atspi_accessible_get_child_count(object, &error);
    g_clear_error(&error);
    for (gint i = 0; i < children; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
      g_clear_error(&error);
      if (!child) continue;
      add(child, self, depth + 1);
      g_object_unref(child);
    }
  }
  std::vector<Node> nodes_;
};

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  const bool has = states && atspi_state_set_contains(states, state);
  if (states) g_object_unref(states);
  return has;
}

std::string textOf(AtspiAccessible* object) {
  AtspiText* text = atspi_accessible_get_text_iface(object);
  if (!text) return "<no text>";
  GError* error = nullptr;
  gchar* contents = atspi_text_get_text(text, 0, -1, &error);
  g_clear_error(&error);
  g_object_unref(text);
  std::string result = contents ? contents : "<none>";
  g_free(contents);
  return result;
}

bool press(AtspiAccessible* object) {
  AtspiAction* action = atspi_accessible_get_action_iface(object);
  if (!action) return false;
  GError* error = nullptr;
  const bool done = atspi_action_do_action(action, 0, &error);
  g_clear_error(&error);
  g_object_unref(action);
  return done;
}

bool choose(AtspiAccessible* picker, int index) {
  AtspiSelection* selection = atspi_accessible_get_selection_iface(picker);
  if (!selection) return false;
  GError* error = nullptr;
  const bool done = atspi_selection_select_child(selection, index, &error);
  g_clear_error(&error);
  g_object_unref(selection);
  return done;
}

// --- The host ---

class GtkRulesWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_XVFB();
    desktop_ = &sharedDesktop();
    static bool initialised = false;
    if (!initialised) {
      atspi_init();
      // With a listener on the bus the applications send their events, as with a screen reader.
      AtspiEventListener* listener = atspi_event_listener_new(
          [](AtspiEvent* event, void*) { g_boxed_free(ATSPI_TYPE_EVENT, event); }, nullptr, nullptr);
      for (const char* event : {"object:children-changed", "object:property-change:accessible-name",
                                "object:state-changed:focused"})
        atspi_event_listener_register(listener, event, nullptr);
      initialised = true;
    }
    static int hosts = 0;
    ++hosts;
    fifo_ = desktop_->folder() / ("rules-window-" + std::to_string(hosts) + ".fifo");
    out_ = desktop_->folder() / ("rules-window-" + std::to_string(hosts) + ".jsonl");
    display_ = XOpenDisplay(desktop_->display().c_str());
    ASSERT_NE(display_, nullptr);
    startHost();
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    if (host_ <= 0) return;
    stopHost();
    // GTK says so when it is used wrongly (the program's own ending included).
    const std::string log = hostLog();
    if (std::getenv("VELLOQUIN_SHOW_HOST_LOG")) std::cout << log;
    EXPECT_EQ(log.find("-CRITICAL **"), std::string::npos) << log;
  }

  virtual void startHost() {
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    std::vector<std::string> arguments{"--commands", fifo_.string(), "--out", out_.string()};
    for (const std::string& argument : hostArguments()) arguments.push_back(argument);
    host_ = desktop_->launch(VELLOQUIN_TEST_RULES_WINDOW, arguments);
    ASSERT_TRUE(eventually([&] { return seen("ready") > 0; }, kWait)) << hostLog();
  }
  virtual void stopHost() { desktop_->stop(host_); }
  virtual std::vector<std::string> hostArguments() { return {}; }
  virtual std::string hostLog() const { return desktop_->log(host_); }

  // The host's events so far (complete lines only).
  std::vector<json> events() const {
    std::vector<json> result;
    std::istringstream in(fileText(out_));
    std::string line;
    while (std::getline(in, line))
      if (!in.eof()) result.push_back(json::parse(line));
    return result;
  }
  int seen(const std::string& event) const {
    int count = 0;
    for (const json& e : events()) count += e.at("event") == event;
    return count;
  }
  std::vector<json> intents() const {
    std::vector<json> result;
    for (json e : events())
      if (e.at("event") == "intent") {
        e.erase("event");
        result.push_back(e);
      }
    return result;
  }
  // Sends a command and waits for the host's answer to it.
  json send(const json& command, const std::string& answer) {
    const int before = seen(answer);
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const std::string line = command.dump() + "\n";
    EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
    EXPECT_TRUE(eventually([&] { return seen(answer) > before; }, kWait))
        << "no \"" << answer << "\" from the host: " << hostLog();
    json last;
    for (const json& e : events())
      if (e.at("event") == answer) last = e;
    return last;
  }
  Window show(const RulesWindowContents& c) { return send({{"show", c}}, "shown").at("xid").get<Window>(); }
  void update(const RulesWindowContents& c) { send({{"update", c}}, "updated"); }

  // The host's application on the accessibility bus, with a reference the caller drops.
  AtspiAccessible* application() {
    AtspiAccessible* found = nullptr;
    eventually(
        [&] {
          AtspiAccessible* desktop = atspi_get_desktop(0);
          GError* error = nullptr;
          const gint count = atspi_accessible_get_child_count(desktop, &error);
          g_clear_error(&error);
          for (gint i = 0; i < count && !found; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
            g_clear_error(&error);
            if (!app) continue;
            if (static_cast<pid_t>(atspi_accessible_get_process_id(app, &error)) == host_)
              found = app;
            else
              g_object_unref(app);
            g_clear_error(&error);
          }
          g_object_unref(desktop);
          return found != nullptr;
        },
        kWait);
    return found;
  }
  // Waits until the window's accessible tree satisfies `done`.
  ::testing::AssertionResult treeShows(const std::function<bool(const Tree&)>& done,
                                       const std::string& what) {
    AtspiAccessible* app = application();
    if (!app) return ::testing::AssertionFailure() << "the host is not on the accessibility bus";
    std::string last;
    const bool shown = eventually(
        [&] {
          Tree tree(app);
          if (done(tree)) return true;
          last.clear();
          for (const Node& node : tree.nodes()) {
            if (node.name.empty()) continue;
            gchar* role = atspi_role_get_name(node.role);
            last += " [" + std::string(role ? role : "?") + " " + node.name + "]";
            g_free(role);
          }
          return false;
        },
        kWait);
    g_object_unref(app);
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window never showed " << what << "; it showed" << last;
  }
  // Runs `act` on a fresh snapshot of the window's tree (once the window is there).
  void withTree(const std::function<void(const Tree&)>& act) {
    AtspiAccessible* app = application();
    ASSERT_NE(app, nullptr);
    {
      Tree tree(app);
      act(tree);
    }
    g_object_unref(app);
  }

  static std::vector<std::string> tabNames(const Tree& tree) {
    std::vector<std::string> names;
    for (const Node* tab : tree.all(ATSPI_ROLE_PAGE_TAB)) names.push_back(tab->name);
    return names;
  }
  static const Node* field(const Tree& tree) {
    if (const Node* entry = tree.first(ATSPI_ROLE_ENTRY)) return entry;
    return tree.first(ATSPI_ROLE_TEXT);
  }

  // The window's outer rectangle on the screen (client area), and whether it is mapped.
  struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
    friend bool operator==(const Placement&, const Placement&) = default;
  };
  Placement placement(Window window) {
    Placement p;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return p;
    Window child = None;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &p.x, &p.y, &child);
    p.width = attributes.width;
    p.height = attributes.height;
    p.mapped = attributes.map_state == IsViewable;
    return p;
  }
  // The window manager's active window (_NET_ACTIVE_WINDOW), None when there is none.
  Window activeWindow() {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, DefaultRootWindow(display_),
                       XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False, AnyPropertyType,
                       &type, &format, &items, &after, &data);
    Window active = None;
    if (data && items == 1 && format == 32)
      active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return active;
  }
  // Closes the window as its frame's close button does: through the window manager.
  void closeByWindowManager(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // a pager or a taskbar, as the user's own action
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  VirtualDesktop* desktop_ = nullptr;
  std::filesystem::path fifo_, out_;
  pid_t host_ = -1;
  Display* display_ = nullptr;
};

TEST_F(GtkRulesWindowTest, ShowsTheTabsWithTheirCountsAndKeepsAScreenshot) {
  const Window window = show(known());
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        return tree.first(ATSPI_ROLE_FRAME, "Velloquin — правила и исключения") &&
               tabNames(tree) == std::vector<std::string>{"Слова (2)", "Приложения (1)", "Журнал (3)"};
      },
      "its title and three tabs with their counts"));
  withTree([](const Tree& tree) {
    for (const char* text : {"ghbdtn", "→ привет", "руддщ", "→ hello", "Terminal", "19.12 10:02", "стёрто"})
      EXPECT_NE(tree.first(ATSPI_ROLE_LABEL, text), nullptr) << text;
    const Node* add = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить");
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(hasState(add->object, ATSPI_STATE_SENSITIVE)) << "the field is empty";
    const Node* clear = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Очистить журнал");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(hasState(clear->object, ATSPI_STATE_SENSITIVE));
    EXPECT_EQ(tree.all(ATSPI_ROLE_COMBO_BOX).size(), 4u) << "the new word's picker and one per row";
    // The rows' pickers show the rules' actions and the application's policy.
    const int ghbdtn = tree.rowOf("ghbdtn");
    ASSERT_GE(ghbdtn, 0);
    EXPECT_EQ(tree.first(ATSPI_ROLE_COMBO_BOX, {}, ghbdtn)->name, "всегда переключать");
    const int terminal = tree.rowOf("Terminal");
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(tree.first(ATSPI_ROLE_COMBO_BOX, {}, terminal)->name, "без автопереключения");
  });

  const std::filesystem::path folder =
      std::filesystem::path(VELLOQUIN_BINARY_DIR) / "Testing" / "Screenshots";
  std::filesystem::create_directories(folder);
  // One of each tab, the words' first as the window opens.
  const char* const names[] = {"rules-window.png", "rules-window-apps.png", "rules-window-journal.png"};
  for (int tab = 0; tab < 3; ++tab) {
    if (tab > 0) {
      withTree([&](const Tree& tree) {
        const Node* tabs = tree.first(ATSPI_ROLE_PAGE_TAB_LIST);
        ASSERT_NE(tabs, nullptr);
        EXPECT_TRUE(choose(tabs->object, tab));
      });
      ASSERT_TRUE(treeShows(
          [&](const Tree& tree) {
            return hasState(tree.all(ATSPI_ROLE_PAGE_TAB).at(tab)->object, ATSPI_STATE_SELECTED);
          },
          "the tab chosen"));
    }
    const std::filesystem::path png = folder / names[tab];
    std::filesystem::remove(png);
    const json shot = send({{"screenshot", png.string()}}, "screenshot");
    EXPECT_TRUE(shot.at("ok").get<bool>());
    const std::string bytes = fileText(png);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::cout << "screenshot of the rules window: " << png.string() << std::endl;
  }

  // A fresh database: every count 0, nothing to clear.
  update(contents({}, {}, {}));
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const Node* clear = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Очистить журнал");
        return tabNames(tree) == std::vector<std::string>{"Слова (0)", "Приложения (0)", "Журнал (0)"} &&
               clear && !hasState(clear->object, ATSPI_STATE_SENSITIVE) &&
               tree.all(ATSPI_ROLE_COMBO_BOX).size() == 1;
      },
      "empty lists with all counts 0 and the clear button disabled"));
}

TEST_F(GtkRulesWindowTest, AddReportsTheWordAsTypedAndEmptiesTheField) {
  show(known());
  ASSERT_TRUE(treeShows([](const Tree& tree) { return field(tree) != nullptr; }, "the new word's field"));
  withTree([](const Tree& tree) {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(field(tree)->object);
    ASSERT_NE(editable, nullptr);
    GError* error = nullptr;
    const char* typed = "  GhBdTn\t";
    EXPECT_TRUE(
        atspi_editable_text_insert_text(editable, 0, typed, static_cast<gint>(std::strlen(typed)), &error));
    g_clear_error(&error);
    g_object_unref(editable);
    // The new word's picker comes before the rows' pickers.
    EXPECT_TRUE(choose(tree.all(ATSPI_ROLE_COMBO_BOX).front()->object, 1));
  });
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const Node* add = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить");
        return add && hasState(add->object, ATSPI_STATE_SENSITIVE) &&
               textOf(field(tree)->object) == "  GhBdTn\t" &&
               tree.all(ATSPI_ROLE_COMBO_BOX).front()->name == "всегда переключать";
      },
      "the typed word with the add button enabled"));

  // New contents keep what the user typed and chose.
  RulesWindowContents changed = known();
  changed.words.pop_back();
  changed.tabTitles[0] = "Слова (1)";
  update(changed);
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        return tabNames(tree).front() == "Слова (1)" && textOf(field(tree)->object) == "  GhBdTn\t" &&
               tree.all(ATSPI_ROLE_COMBO_BOX).front()->name == "всегда переключать";
      },
      "the new contents with the field and its picker as they were"));
  EXPECT_TRUE(intents().empty()) << "typing and choosing report nothing";

  withTree(
      [](const Tree& tree) { EXPECT_TRUE(press(tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить")->object)); });
  ASSERT_TRUE(eventually([&] { return !intents().empty(); }, kWait));
  EXPECT_EQ(intents(),
            (std::vector<json>{
                {{"kind", "addWord"}, {"word", "  GhBdTn\t"}, {"bundleID", ""}, {"value", "switch"}}}));
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const Node* add = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить");
        return textOf(field(tree)->object).empty() && add && !hasState(add->object, ATSPI_STATE_SENSITIVE) &&
               tree.all(ATSPI_ROLE_COMBO_BOX).front()->name == "всегда переключать";
      },
      "an empty field, the add button disabled and the picker still on \"всегда переключать\""));

  // Spaces and tabs alone are no word.
  withTree([](const Tree& tree) {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(field(tree)->object);
    GError* error = nullptr;
    EXPECT_TRUE(atspi_editable_text_insert_text(editable, 0, " \t ", 3, &error));
    g_clear_error(&error);
    g_object_unref(editable);
  });
  ASSERT_TRUE(
      treeShows([](const Tree& tree) { return textOf(field(tree)->object) == " \t "; }, "the blank text"));
  withTree([](const Tree& tree) {
    const Node* add = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить");
    EXPECT_FALSE(hasState(add->object, ATSPI_STATE_SENSITIVE));
  });
}

TEST_F(GtkRulesWindowTest, RowControlsReportTheirIntents) {
  show(known());
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) { return tree.rowOf("ghbdtn") >= 0 && tree.rowOf("Terminal") >= 0; }, "the rows"));
  struct Case {
    const char* name;
    std::function<bool(const Tree&)> act;
    json intent;
  };
  const std::vector<Case> cases = {
      {"a word's picker",
       [](const Tree& tree) {
         return choose(tree.first(ATSPI_ROLE_COMBO_BOX, {}, tree.rowOf("руддщ"))->object, 1);
       },
       {{"kind", "setWordRule"}, {"word", "руддщ"}, {"bundleID", ""}, {"value", "switch"}}},
      {"a word's delete button",
       [](const Tree& tree) {
         return press(tree.first(ATSPI_ROLE_PUSH_BUTTON, "Удалить правило", tree.rowOf("ghbdtn"))->object);
       },
       {{"kind", "removeWord"}, {"word", "ghbdtn"}, {"bundleID", ""}, {"value", ""}}},
      {"an application's picker",
       [](const Tree& tree) {
         return choose(tree.first(ATSPI_ROLE_COMBO_BOX, {}, tree.rowOf("Terminal"))->object, 2);
       },
       {{"kind", "setAppPolicy"}, {"word", ""}, {"bundleID", "org.gnome.terminal"}, {"value", "off"}}},
      {"an application's restore button",
       [](const Tree& tree) {
         return press(tree.first(ATSPI_ROLE_PUSH_BUTTON, "Вернуть встроенное правило", tree.rowOf("Terminal"))
                          ->object);
       },
       {{"kind", "restoreApp"}, {"word", ""}, {"bundleID", "org.gnome.terminal"}, {"value", ""}}},
      {"the journal's clear button",
       [](const Tree& tree) { return press(tree.first(ATSPI_ROLE_PUSH_BUTTON, "Очистить журнал")->object); },
       {{"kind", "clearJournal"}, {"word", ""}, {"bundleID", ""}, {"value", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = intents().size();
    withTree([&](const Tree& tree) { EXPECT_TRUE(c.act(tree)); });
    ASSERT_TRUE(eventually([&] { return intents().size() > before; }, kWait));
    EXPECT_EQ(intents().back(), c.intent);
    // The application did not change its lists: the pickers go back to what the contents say.
    update(known());
  }
  EXPECT_EQ(intents().size(), cases.size());
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        return tree.first(ATSPI_ROLE_COMBO_BOX, {}, tree.rowOf("руддщ"))->name == "не переключать" &&
               tree.first(ATSPI_ROLE_COMBO_BOX, {}, tree.rowOf("Terminal"))->name == "без автопереключения";
      },
      "the pickers on the contents' values"));
}

TEST_F(GtkRulesWindowTest, ClosingHidesAndTheNextShowBringsBackTheSameWindowWhereItWas) {
  const Window window = show(known());
  ASSERT_TRUE(eventually([&] { return placement(window).mapped; }, kWait));
  send({{"move", {90, 70, 700, 520}}}, "moved");
  ASSERT_TRUE(
      eventually([&] { return placement(window).width == 700 && placement(window).height == 520; }, kWait));
  const Placement left = placement(window);

  closeByWindowManager(window);
  ASSERT_TRUE(eventually([&] { return !placement(window).mapped; }, kWait)) << "the window was not hidden";
  EXPECT_EQ(send({{"update", known()}}, "updated").at("visible"), false);

  // Another application comes to the front meanwhile.
  const std::filesystem::path entry = desktop_->folder() / ("entry-" + std::to_string(host_) + ".txt");
  const pid_t other = desktop_->launch(VELLOQUIN_TEST_ENTRY, {"--out", entry.string()});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(entry); }, kWait)) << desktop_->log(other);
  ASSERT_TRUE(eventually([&] { return activeWindow() != None && activeWindow() != window; }, kWait));

  RulesWindowContents more = known();
  more.journal.pop_back();
  more.tabTitles[2] = "Журнал (2)";
  const json shown = send({{"show", more}}, "shown");
  EXPECT_EQ(shown.at("xid").get<Window>(), window) << "a new window was made";
  EXPECT_TRUE(shown.at("visible").get<bool>());
  ASSERT_TRUE(eventually([&] { return placement(window).mapped; }, kWait));
  EXPECT_TRUE(eventually([&] { return placement(window) == left; }, kWait))
      << "left at " << left.x << "," << left.y << " " << left.width << "×" << left.height << ", back at "
      << placement(window).x << "," << placement(window).y << " " << placement(window).width << "×"
      << placement(window).height;
  EXPECT_TRUE(eventually([&] { return activeWindow() == window; }, kWait))
      << "the window is not the active one";
  EXPECT_TRUE(
      treeShows([](const Tree& tree) { return tabNames(tree).back() == "Журнал (2)"; }, "the new count"));
  desktop_->stop(other);
}

TEST_F(GtkRulesWindowTest, DestroyingTheViewTakesItsWindowAway) {
  const Window window = show(known());
  ASSERT_TRUE(eventually([&] { return placement(window).mapped; }, kWait));
  send({{"destroy", true}}, "destroyed");
  XSync(display_, False);
  EXPECT_TRUE(eventually(
      [&] {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        bool found = false;
        // The window is gone from under the frames the window manager keeps.
        std::function<void(Window)> look = [&](Window w) {
          Window r = None, p = None, *below = nullptr;
          unsigned n = 0;
          if (!XQueryTree(display_, w, &r, &p, &below, &n)) return;
          for (unsigned i = 0; i < n && !found; ++i) found = below[i] == window, look(below[i]);
          if (below) XFree(below);
        };
        for (unsigned i = 0; i < count && !found; ++i) found = children[i] == window, look(children[i]);
        if (children) XFree(children);
        return !found;
      },
      kWait));
}

// GTK takes Xlib's one error handler for the process: the X11 backend's connections still see
// their errors, and GDK its own.
TEST_F(GtkRulesWindowTest, XErrorsStillReachTheirConnections) {
  show(known());
  const json answer = send({{"x11Errors", true}}, "x11Errors");
  EXPECT_TRUE(answer.at("backend").get<bool>());
  EXPECT_EQ(answer.at("gdk").get<int>(), BadWindow);
}

// The application's own window: what is added there reaches its store through its controller.
class ApplicationRulesWindowTest : public GtkRulesWindowTest {
protected:
  // A store with known rows, made before the application starts.
  void startHost() override {
    using Event = zarn::FeedbackEvent;
    {
      zarn::ZarnDatabase store(database(), true, zarn::ZarnDatabase::toolBusyTimeout);
      store.setUserRule("руддщ", "keep");
      store.setUserRule("vbh", "switch");
      store.setAppException("org.velloquin.notinstalled", zarn::AppPolicy::off);
      store.addFeedback(Event::make(Event::Kind::manualSwitch, "ntcn", "org.gnome.terminal", 1'766'100'000));
      store.addFeedback(
          Event::make(Event::Kind::undoAutoswitch, "ckjdj", "org.gnome.terminal", 1'766'110'000));
      store.addFeedback(
          Event::make(Event::Kind::backspaceAfterAutoswitch, "ghbdtn", "org.gnome.terminal", 1'766'120'000));
    }
    GtkRulesWindowTest::startHost();
  }
  std::vector<std::string> hostArguments() override { return {"--application", home().string()}; }
  std::filesystem::path home() const { return desktop_->folder() / ("application-" + fifo_.stem().string()); }
  std::filesystem::path database() const { return home() / "data" / "Velloquin" / "velloquin.sqlite"; }

  // The word rows' words, top to bottom.
  static std::vector<std::string> words(const Tree& tree) {
    std::vector<std::string> words;
    const int page = tree.indexOf(tree.all(ATSPI_ROLE_PAGE_TAB).front());
    for (const char* word : {"ghbdtn", "vbh", "руддщ"})
      if (const Node* label = tree.first(ATSPI_ROLE_LABEL, word, page))
        words.emplace_back(std::to_string(tree.indexOf(label)) + " " + word);
    std::sort(words.begin(), words.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    for (std::string& word : words) word = word.substr(word.find(' ') + 1);
    return words;
  }
};

TEST_F(ApplicationRulesWindowTest, AWordAddedInTheWindowIsStoredTrimmedAndLowerCased) {
  const json shown = send({{"open", true}}, "shown");
  ASSERT_TRUE(shown.at("visible").get<bool>());
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        return tabNames(tree) == std::vector<std::string>{"Слова (2)", "Приложения (1)", "Журнал (3)"} &&
               field(tree) != nullptr;
      },
      "the store's rows counted in the three tabs"));
  withTree([](const Tree& tree) {
    EXPECT_EQ(words(tree), (std::vector<std::string>{"vbh", "руддщ"}));
    // An application that is not installed goes by its id; the newest correction comes first.
    EXPECT_GE(tree.rowOf("org.velloquin.notinstalled"), 0);
    const Node* erased = tree.first(ATSPI_ROLE_LABEL, "стёрто");
    const Node* manual = tree.first(ATSPI_ROLE_LABEL, "вручную ⇧⇧");
    ASSERT_TRUE(erased && manual);
    EXPECT_LT(tree.indexOf(erased), tree.indexOf(manual));
  });

  withTree([](const Tree& tree) {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(field(tree)->object);
    ASSERT_NE(editable, nullptr);
    GError* error = nullptr;
    const char* typed = "  GhBdTn\t";
    EXPECT_TRUE(
        atspi_editable_text_insert_text(editable, 0, typed, static_cast<gint>(std::strlen(typed)), &error));
    g_clear_error(&error);
    g_object_unref(editable);
    EXPECT_TRUE(choose(tree.all(ATSPI_ROLE_COMBO_BOX).front()->object, 1));
  });
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const Node* add = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить");
        return add && hasState(add->object, ATSPI_STATE_SENSITIVE) &&
               tree.all(ATSPI_ROLE_COMBO_BOX).front()->name == "всегда переключать";
      },
      "the typed word with \"всегда переключать\""));
  withTree(
      [](const Tree& tree) { EXPECT_TRUE(press(tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить")->object)); });

  ASSERT_TRUE(eventually([&] { return !intents().empty(); }, kWait));
  EXPECT_EQ(intents().front(),
            (json{{"kind", "addWord"}, {"word", "  GhBdTn\t"}, {"bundleID", ""}, {"value", "switch"}}));
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const int row = tree.rowOf("ghbdtn");
        return tabNames(tree).front() == "Слова (3)" && row >= 0 &&
               words(tree) == std::vector<std::string>{"ghbdtn", "vbh", "руддщ"} &&
               tree.first(ATSPI_ROLE_LABEL, "→ привет", row) && textOf(field(tree)->object).empty() &&
               tree.all(ATSPI_ROLE_COMBO_BOX).front()->name == "всегда переключать" &&
               tree.first(ATSPI_ROLE_COMBO_BOX, {}, row)->name == "всегда переключать";
      },
      "the stored rule in its sorted place, an empty field and the picker kept"));

  zarn::ZarnDatabase store(database(), false, zarn::ZarnDatabase::toolBusyTimeout,
                           zarn::ZarnDatabase::Access::readOnly);
  const auto rules = store.userRules();
  EXPECT_EQ(rules.size(), 3u);
  const auto rule = rules.find("ghbdtn");
  ASSERT_NE(rule, rules.end());
  EXPECT_EQ(rule->second, "switch");
}

#if defined(VELLOQUIN_APP_EXECUTABLE) && defined(VELLOQUIN_CLI_EXECUTABLE)

// The velloquin program itself on the X11 desktop: its menu (over D-Bus, as a tray host clicks
// it) opens the GTK window in its own process, which also reads the desktop through AT-SPI and
// watches the keyboard; what the user types there and adds is stored.
class VelloquinRulesWindowTest : public GtkRulesWindowTest {
protected:
  void startHost() override {
    home_ = desktop_->folder() / ("velloquin-" + fifo_.stem().string());
    std::filesystem::create_directories(home_);
    auto environment = desktop_->environment();
    environment["XDG_DATA_HOME"] = (home_ / "data").string();
    environment["XDG_CONFIG_HOME"] = (home_ / "config").string();
    // Under the sanitizers the program checks itself as the tests do.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) environment[name] = value;
    host_ = testing_support::startService(VELLOQUIN_APP_EXECUTABLE, {}, environment, home_ / "velloquin.log");
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    ASSERT_NE(bus_, nullptr);
    item_ = "org.kde.StatusNotifierItem-" + std::to_string(host_) + "-1";
    ASSERT_TRUE(eventually([&] { return hasOwner(item_); }, kWait)) << hostLog();
  }
  void TearDown() override {
    GtkRulesWindowTest::TearDown();
    if (bus_) g_object_unref(bus_);
  }
  std::string hostLog() const override { return fileText(home_ / "velloquin.log"); }
  // The program ends as at the end of a session, and cleanly: destroying its window too, and
  // under the sanitizers with nothing to report.
  void stopHost() override {
    ::kill(host_, SIGTERM);
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(host_, &status, WNOHANG) == host_; }, 60s);
    if (!ended) testing_support::stopProcess(host_);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "velloquin did not end cleanly (status " << status << "): " << hostLog();
  }

  bool hasOwner(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }
  // The id of the menu row with this label, -1 when there is none.
  int rowID(const std::string& label) {
    const char* properties[] = {"label", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(bus_, item_.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                                  "GetLayout", g_variant_new("(ii^as)", 0, -1, properties),
                                                  G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE,
                                                  10000, nullptr, nullptr);
    if (!reply) return -1;
    GVariant* root = g_variant_get_child_value(reply, 1);
    const int id = find(root, label);
    g_variant_unref(root);
    g_variant_unref(reply);
    return id;
  }
  static int find(GVariant* row, const std::string& label) {
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(row, "(i@a{sv}@av)", &id, &properties, &children);
    const gchar* text = nullptr;
    int found = g_variant_lookup(properties, "label", "&s", &text) && label == text ? id : -1;
    for (gsize i = 0; found < 0 && i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      found = find(child, label);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
    return found;
  }
  bool click(int id) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, item_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                    g_variant_new("(isvu)", id, "clicked", g_variant_new_string(""), 0u),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }
  // Opens the rules window from the menu, as a tray host clicks it.
  void openRulesWindow() {
    int rules = -1;
    ASSERT_TRUE(eventually([&] { return (rules = rowID("Правила и исключения…")) >= 0; }, kWait));
    ASSERT_TRUE(click(rules));
  }
  // Every row of the menu as "<type>|<label>" (type "standard" when the row says none).
  std::vector<std::string> menuRows() {
    const char* properties[] = {"label", "type", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(bus_, item_.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                                  "GetLayout", g_variant_new("(ii^as)", 0, -1, properties),
                                                  G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE,
                                                  10000, nullptr, nullptr);
    std::vector<std::string> rows;
    if (!reply) return rows;
    GVariant* root = g_variant_get_child_value(reply, 1);
    collect(root, rows, true);
    g_variant_unref(root);
    g_variant_unref(reply);
    return rows;
  }
  static void collect(GVariant* row, std::vector<std::string>& rows, bool isRoot) {
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(row, "(i@a{sv}@av)", &id, &properties, &children);
    const gchar* label = "";
    const gchar* type = "standard";
    g_variant_lookup(properties, "label", "&s", &label);
    g_variant_lookup(properties, "type", "&s", &type);
    if (!isRoot) rows.push_back(std::string(type) + "|" + label);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      collect(child, rows, false);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
  }
  int type(const std::string& keys) {
    auto environment = desktop_->environment();
    environment["VELLOQUIN_DB"] = (home_ / "none.sqlite").string();
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, {"type", "--delay", "0", keys}, environment)
        .status;
  }

  std::filesystem::path home_;
  GDBusConnection* bus_ = nullptr;
  std::string item_;
};

TEST_F(VelloquinRulesWindowTest, TheMenuOpensTheWindowAndAWordTypedAndAddedThereIsStored) {
  ASSERT_NO_FATAL_FAILURE(openRulesWindow());
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const Node* text = field(tree);
        return tree.first(ATSPI_ROLE_FRAME, "Velloquin — правила и исключения") &&
               tabNames(tree) == std::vector<std::string>{"Слова (0)", "Приложения (0)", "Журнал (0)"} &&
               text && hasState(text->object, ATSPI_STATE_FOCUSED);
      },
      "the window with a fresh store's tabs and the keys in its word field"));

  ASSERT_EQ(type("GhBdTn"), 0);
  ASSERT_TRUE(
      treeShows([](const Tree& tree) { return textOf(field(tree)->object) == "GhBdTn"; }, "the typed word"));
  withTree([](const Tree& tree) { EXPECT_TRUE(choose(tree.all(ATSPI_ROLE_COMBO_BOX).front()->object, 1)); });
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const Node* add = tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить");
        return add && hasState(add->object, ATSPI_STATE_SENSITIVE) &&
               tree.all(ATSPI_ROLE_COMBO_BOX).front()->name == "всегда переключать";
      },
      "\"всегда переключать\" with the add button enabled"));
  withTree(
      [](const Tree& tree) { EXPECT_TRUE(press(tree.first(ATSPI_ROLE_PUSH_BUTTON, "Добавить")->object)); });
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        return tabNames(tree).front() == "Слова (1)" && tree.first(ATSPI_ROLE_LABEL, "ghbdtn") &&
               tree.first(ATSPI_ROLE_LABEL, "→ привет") && textOf(field(tree)->object).empty();
      },
      "the stored rule in its list"));

  zarn::ZarnDatabase store(home_ / "data" / "Velloquin" / "velloquin.sqlite", false,
                           zarn::ZarnDatabase::toolBusyTimeout, zarn::ZarnDatabase::Access::readOnly);
  const auto stored = store.userRules();
  const auto rule = stored.find("ghbdtn");
  ASSERT_NE(rule, stored.end());
  EXPECT_EQ(rule->second, "switch");
  EXPECT_EQ(stored.size(), 1u);
}

// The program's own window is never corrected: the word typed there is the word a rule is for.
TEST_F(VelloquinRulesWindowTest, AWordTypedInTheRulesWindowIsLeftAsTyped) {
  ASSERT_NO_FATAL_FAILURE(openRulesWindow());
  ASSERT_TRUE(treeShows(
      [](const Tree& tree) {
        const Node* text = field(tree);
        return text && hasState(text->object, ATSPI_STATE_FOCUSED);
      },
      "the keys in its word field"));
  // "vjq" is the Russian "мой" typed in the English layout: anywhere else it would be corrected.
  ASSERT_EQ(type("vjq "), 0);
  ASSERT_TRUE(treeShows([](const Tree& tree) { return textOf(field(tree)->object) == "vjq "; }, "\"vjq \""));
  ASSERT_EQ(type("ghbdtn"), 0);
  EXPECT_TRUE(treeShows([](const Tree& tree) { return textOf(field(tree)->object) == "vjq ghbdtn"; },
                        "\"vjq ghbdtn\""));
}

// A login item that cannot be written is said in a dialog the user sees, not only on standard
// error.
TEST_F(VelloquinRulesWindowTest, TheLoginItemsFailureIsShownInADialog) {
  // Where the autostart folder should be, a file: it cannot be made.
  std::filesystem::create_directories(home_ / "config");
  std::ofstream(home_ / "config" / "autostart") << "not a folder";
  int login = -1;
  ASSERT_TRUE(eventually([&] { return (login = rowID("Запускать при входе в систему")) >= 0; }, kWait));
  ASSERT_TRUE(click(login));
  EXPECT_TRUE(treeShows(
      [](const Tree& tree) { return tree.first(ATSPI_ROLE_LABEL, "Не удалось изменить автозапуск"); },
      "the dialog"));
  EXPECT_TRUE(treeShows(
      [](const Tree& tree) {
        return tree.first(ATSPI_ROLE_PUSH_BUTTON, "_OK") || tree.first(ATSPI_ROLE_PUSH_BUTTON, "OK");
      },
      "its button"));
  EXPECT_NE(hostLog().find("velloquin: Не удалось изменить автозапуск: "), std::string::npos) << hostLog();
}

// The menu as a Linux tray host shows it: keys named as a Linux keyboard names them, and no row
// without a label.
TEST_F(VelloquinRulesWindowTest, TheMenuNamesLinuxKeysAndLabelsEveryRow) {
  std::vector<std::string> rows;
  ASSERT_TRUE(eventually([&] { return !(rows = menuRows()).empty(); }, kWait));
  EXPECT_THAT(rows, testing::Contains("standard|Alt — исправить выделение или последнее слово"));
  EXPECT_THAT(rows, testing::Contains("standard|Вставка без форматирования Ctrl+Shift+V"));
  for (const std::string& row : rows) {
    EXPECT_THAT(row, testing::Not(testing::HasSubstr("⌘")));
    EXPECT_THAT(row, testing::Not(testing::HasSubstr("⌥")));
    if (!row.starts_with("separator|")) {
      EXPECT_NE(row.back(), '|') << "a row without a label";
    }
  }
}

#endif

} // namespace
