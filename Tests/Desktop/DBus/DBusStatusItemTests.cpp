// The status item on a private session bus, seen the way a desktop sees it: a watcher of our own
// that the item registers with (on a thread of its own, as a panel is another process), and a
// host that reads the item's properties and menu and clicks its rows.
#include "Platform/Desktop/DBus/DBusStatusItem.h"

#include "Support/FakeEnvironment.h"
#include "Support/MenuRows.h"
#include "Support/SessionServices.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::desktop::MenuRow;
using platform::desktop::dbus::DBusStatusItem;
using testing_support::FakeEnvironment;
using testing_support::PrivateSessionBus;
using testing_support::row;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

GDBusConnection* connectToSessionBus() {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      std::getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot connect: " + message);
  }
  return connection;
}

// How long a wait may take before the test gives up: generous, since a loaded machine running
// the suite under sanitizers is slow, and only a failing test ever waits it out.
constexpr int kPatienceMs = 60000;

void closeConnection(GDBusConnection* connection) {
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

// The org.kde.StatusNotifierWatcher of a desktop, on a thread and a main context of its own:
// the item registers synchronously from the test's thread. With a refusal it answers every
// registration with that error message.
class FakeWatcher {
public:
  explicit FakeWatcher(std::string refusal = {}) : refusal_(std::move(refusal)) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_; });
    if (!failure_.empty()) {
      lock.unlock();
      thread_.join();
      throw std::runtime_error(failure_);
    }
  }
  ~FakeWatcher() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  std::vector<std::string> registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
  }

private:
  static constexpr const char* kXml = R"xml(<node>
    <interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    </interface></node>)xml";

  void run() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    guint object = 0;
    try {
      connection = connectToSessionBus();
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
      static const GDBusInterfaceVTable table{
          [](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer self) { static_cast<FakeWatcher*>(self)->call(bus, method, parameters, invocation); },
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
             gpointer self) -> GVariant* {
            auto* watcher = static_cast<FakeWatcher*>(self);
            if (std::string(name) == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
            if (std::string(name) == "ProtocolVersion") return g_variant_new_int32(0);
            GVariantBuilder items;
            g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
            for (const std::string& item : watcher->registered())
              g_variant_builder_add(&items, "s", item.c_str());
            return g_variant_builder_end(&items);
          },
          nullptr,
          {}};
      object = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0],
                                                 &table, this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, kPatienceMs, nullptr, nullptr);
      guint32 result = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      if (result != 1) throw std::runtime_error("cannot own the watcher's name");
    } catch (const std::exception& error) {
      failure_ = error.what();
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    changed_.notify_all();
    if (failure_.empty()) g_main_loop_run(loop_);
    if (connection) {
      if (object) g_dbus_connection_unregister_object(connection, object);
      closeConnection(connection);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void call(GDBusConnection* bus, const std::string& method, GVariant* parameters,
            GDBusMethodInvocation* invocation) {
    if (method != "RegisterStatusNotifierItem")
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!refusal_.empty())
      return g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Refused", refusal_.c_str());
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
      std::lock_guard lock(mutex_);
      registered_.emplace_back(service);
    }
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", service), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  const std::string refusal_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  std::string failure_;
  std::vector<std::string> registered_;
};

// The item as the application makes it, but as patient with the watcher as the test's own waits:
// the watcher's thread may be slow to be scheduled.
DBusStatusItem::Options patient() {
  DBusStatusItem::Options options;
  options.registrationTimeoutMs = kPatienceMs;
  return options;
}

// Runs the default main context, where the item answers, until `done` or the patience runs out.
bool spinUntil(const std::function<bool()>& done) {
  bool late = false;
  const guint timer = g_timeout_add(
      kPatienceMs,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(timer);
  return done();
}

// A status host: calls the item and records the signals it sends.
class Host {
public:
  Host() : connection_(connectToSessionBus()) {
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
           GVariant* parameters, gpointer self) {
          static_cast<Host*>(self)->signals_.push_back({name, Variant(g_variant_ref(parameters))});
        },
        this, nullptr);
    // The bus is told of the subscription by a message that is not answered, so signals the item
    // sends right after could reach the bus first and go to nobody. The bus handles a
    // connection's messages in order: once it answers this call, the subscription is in place.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kPatienceMs, nullptr, &error);
    if (!reply) {
      std::string message = error->message;
      g_error_free(error);
      g_dbus_connection_signal_unsubscribe(connection_, subscription_);
      closeConnection(connection_);
      throw std::runtime_error("the bus does not answer: " + message);
    }
    g_variant_unref(reply);
  }
  ~Host() {
    g_dbus_connection_signal_unsubscribe(connection_, subscription_);
    closeConnection(connection_);
  }

  // The reply, or the error's message in place of it.
  Variant call(const std::string& destination, const char* path, const char* interface, const char* method,
               GVariant* parameters, std::string* error = nullptr) {
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
      std::string error;
    } pending;
    g_dbus_connection_call(
        connection_, destination.c_str(), path, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, kPatienceMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          GError* failure = nullptr;
          pending->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
          if (failure) {
            g_dbus_error_strip_remote_error(failure);
            pending->error = failure->message;
            g_error_free(failure);
          }
          pending->done = true;
        },
        &pending);
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    if (error)
      *error = pending.error;
    else if (!pending.reply)
      ADD_FAILURE() << method << ": " << pending.error;
    return Variant(pending.reply);
  }
  Variant menu(const std::string& item, const char* method, GVariant* parameters,
               std::string* error = nullptr) {
    return call(item, "/MenuBar", "com.canonical.dbusmenu", method, parameters, error);
  }
  Variant property(const std::string& item, const char* name) {
    Variant reply = call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return Variant(value);
  }
  std::string text(const std::string& item, const char* name) {
    Variant value = property(item, name);
    return value ? g_variant_get_string(value.get(), nullptr) : "";
  }

  int count(const std::string& signal) const {
    int n = 0;
    for (const auto& [name, parameters] : signals_) n += name == signal;
    return n;
  }
  GVariant* last(const std::string& signal) const {
    for (auto it = signals_.rbegin(); it != signals_.rend(); ++it)
      if (it->first == signal) return it->second.get();
    return nullptr;
  }
  // Runs the main context until `signal` has come `times` times in all.
  bool waitFor(const std::string& signal, int times) {
    return spinUntil([&] { return count(signal) >= times; });
  }

private:
  GDBusConnection* connection_;
  guint subscription_ = 0;
  std::vector<std::pair<std::string, Variant>> signals_;
};

std::string valueText(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return g_variant_get_string(value, nullptr);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    return g_variant_get_boolean(value) ? "true" : "false";
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return std::to_string(g_variant_get_int32(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("aas"))) {
    std::string out;
    for (gsize i = 0; i < g_variant_n_children(value); ++i) {
      Variant keys(g_variant_get_child_value(value, i));
      for (gsize k = 0; k < g_variant_n_children(keys.get()); ++k) {
        Variant key(g_variant_get_child_value(keys.get(), k));
        out += (k ? "+" : "") + std::string(g_variant_get_string(key.get(), nullptr));
      }
    }
    return out;
  }
  gchar* printed = g_variant_print(value, FALSE);
  std::string out = printed;
  g_free(printed);
  return out;
}

// The properties of a{sv}, "name=value" apart by spaces; "enabled=true" and "visible=true", which
// every item gives, are left out.
std::string propertiesText(GVariant* properties) {
  std::string out;
  GVariantIter iter;
  g_variant_iter_init(&iter, properties);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
    std::string text = valueText(value);
    g_variant_unref(value);
    if ((std::string(name) == "enabled" || std::string(name) == "visible") && text == "true") continue;
    out += " " + std::string(name) + "=" + text;
  }
  return out;
}

// A layout (ia{sv}av), one item a line: its number and properties, children indented.
void layoutText(GVariant* layout, int depth, std::string& out) {
  gint32 number = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &number, &properties, &children);
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + std::to_string(number) +
         propertiesText(properties) + "\n";
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    Variant child(g_variant_get_child_value(children, i));
    Variant inner(g_variant_get_variant(child.get()));
    layoutText(inner.get(), depth + 1, out);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
}

// GetLayout's answer as text, after "revision N".
std::string layout(Host& host, const std::string& item, int parent = 0, int depth = -1,
                   std::vector<const char*> names = {}) {
  names.push_back(nullptr);
  Variant reply = host.menu(item, "GetLayout", g_variant_new("(ii^as)", parent, depth, names.data()));
  if (!reply) return "";
  guint32 revision = 0;
  GVariant* tree = nullptr;
  g_variant_get(reply.get(), "(u@(ia{sv}av))", &revision, &tree);
  std::string out = "revision " + std::to_string(revision) + "\n";
  layoutText(tree, 0, out);
  g_variant_unref(tree);
  return out;
}

std::string printed(GVariant* value) {
  if (!value) return "(none)";
  gchar* text = g_variant_print(value, TRUE);
  std::string out = text;
  g_free(text);
  return out;
}
std::string printed(const Variant& value) { return printed(value.get()); }

GVariant* ints(std::vector<gint32> values) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(), sizeof(gint32));
}

std::vector<MenuRow> sampleMenu(bool autoswitch = true) {
  MenuRow app = row("app", "В «Editor»: всё включено");
  app.children = {row("policy.normal", "всё включено", false),
                  row("policy.manual", "без автопереключения", true)};
  MenuRow rules = row("rules", "Правила и исключения…");
  rules.keyHint = "Ctrl+,";
  MenuRow quit = row("quit", "Выйти из Velloquin");
  quit.keyHint = "Ctrl+Q";
  return {row("", "Velloquin — model.zrm 1.0 (full)", std::nullopt, false),
          MenuRow::separatorRow(),
          row("autoswitch", "Автопереключение  (левый ⇧ + правый ⇧)", autoswitch),
          row("sound", "Звук при переключении", false),
          app,
          row("lastWord", "Не переключать «snake_case» (стало «ыфлу_сфыу»)", false),
          rules,
          quit};
}

class DBusStatusItemTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!PrivateSessionBus::available()) return;
    bus_ = new PrivateSessionBus();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }
  void SetUp() override {
    if (!bus_) GTEST_SKIP() << "dbus-daemon is not installed";
  }

  static PrivateSessionBus* bus_;
};

PrivateSessionBus* DBusStatusItemTest::bus_ = nullptr;

TEST_F(DBusStatusItemTest, RegistersWithTheWatcherAndDescribesItself) {
  FakeWatcher watcher;
  DBusStatusItem item(platform::ProcessEnvironment::shared(), patient());
  EXPECT_TRUE(item.hasHost());
  EXPECT_EQ(item.noHostReason(), "");
  ASSERT_EQ(watcher.registered(), std::vector<std::string>{item.busName()});
  EXPECT_TRUE(item.busName().starts_with("org.kde.StatusNotifierItem-"));

  Host host;
  const std::string name = item.busName();
  EXPECT_EQ(host.text(name, "Category"), "ApplicationStatus");
  EXPECT_EQ(host.text(name, "Id"), "org.velloquin.Velloquin");
  EXPECT_EQ(host.text(name, "Status"), "Active");
  EXPECT_EQ(host.text(name, "IconName"), "");
  Variant menu = host.property(name, "Menu");
  ASSERT_TRUE(menu);
  EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), "/MenuBar");
  Variant itemIsMenu = host.property(name, "ItemIsMenu");
  ASSERT_TRUE(itemIsMenu);
  EXPECT_TRUE(g_variant_get_boolean(itemIsMenu.get()));
  // Clicking the item itself is answered; the host shows the menu.
  EXPECT_TRUE(host.call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                        g_variant_new("(ii)", 10, 10)));
}

TEST_F(DBusStatusItemTest, WithoutAWatcherThereIsNoHostUntilOneAppears) {
  std::unique_ptr<DBusStatusItem> item =
      std::make_unique<DBusStatusItem>(platform::ProcessEnvironment::shared(), patient());
  EXPECT_FALSE(item->hasHost());
  EXPECT_EQ(item->noHostReason(),
            "no StatusNotifierWatcher on the session bus (the desktop shows no status items)");

  {
    // A panel that starts after the application gets the item.
    FakeWatcher watcher;
    EXPECT_TRUE(spinUntil([&] { return item->hasHost(); }));
    EXPECT_EQ(watcher.registered(), std::vector<std::string>{item->busName()});
  }
  // And one that leaves takes the host with it.
  EXPECT_TRUE(spinUntil([&] { return !item->hasHost(); }));
  EXPECT_NE(item->noHostReason(), "");

  // A watcher that refuses the item, and no session bus at all.
  FakeWatcher refusing("no room");
  EXPECT_EQ(DBusStatusItem(platform::ProcessEnvironment::shared(), patient()).noHostReason(),
            "the StatusNotifierWatcher did not take the item: no room");
  DBusStatusItem offline(FakeEnvironment{{"HOME", "/nonexistent"}});
  EXPECT_FALSE(offline.hasHost());
  EXPECT_EQ(offline.noHostReason(), "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
  EXPECT_EQ(offline.busName(), "");
  // It takes every call all the same.
  offline.setTitle("EN");
  offline.setMenu(sampleMenu());
}

TEST_F(DBusStatusItemTest, LayoutGivesTheRowsWithTheirStates) {
  FakeWatcher watcher;
  DBusStatusItem item(platform::ProcessEnvironment::shared(), patient());
  item.setMenu(sampleMenu());
  Host host;
  const std::string name = item.busName();
  EXPECT_EQ(layout(host, name),
            "revision 2\n"
            "0 children-display=submenu\n"
            "  1 label=Velloquin — model.zrm 1.0 (full) enabled=false\n"
            "  2 type=separator\n"
            "  3 label=Автопереключение  (левый ⇧ + правый ⇧) toggle-type=checkmark toggle-state=1\n"
            "  4 label=Звук при переключении toggle-type=checkmark toggle-state=0\n"
            "  5 label=В «Editor»: всё включено children-display=submenu\n"
            "    6 label=всё включено toggle-type=checkmark toggle-state=0\n"
            "    7 label=без автопереключения toggle-type=checkmark toggle-state=1\n"
            "  8 label=Не переключать «snake__case» (стало «ыфлу__сфыу») toggle-type=checkmark "
            "toggle-state=0\n"
            "  9 label=Правила и исключения… shortcut=Control+comma\n"
            "  10 label=Выйти из Velloquin shortcut=Control+q\n");
  // A part of the tree, and only the properties asked for.
  EXPECT_EQ(layout(host, name, 5, 0),
            "revision 2\n5 label=В «Editor»: всё включено children-display=submenu\n");
  EXPECT_EQ(layout(host, name, 5, 1, {"toggle-state"}),
            "revision 2\n5\n  6 toggle-state=0\n  7 toggle-state=1\n");

  Variant group =
      host.menu(name, "GetGroupProperties",
                g_variant_new("(@ai^as)", ints({1, 3, 99}),
                              std::vector<const char*>{"enabled", "toggle-state", nullptr}.data()));
  EXPECT_EQ(printed(group), "([(1, {'enabled': <false>}), (3, {'enabled': <true>, 'toggle-state': <1>})],)");
  EXPECT_EQ(printed(host.menu(name, "GetProperty", g_variant_new("(is)", 4, "visible"))), "(<true>,)");
  std::string error;
  EXPECT_FALSE(host.menu(name, "GetProperty", g_variant_new("(is)", 2, "label"), &error));
  EXPECT_EQ(error, "menu item 2 has no property label");
  EXPECT_FALSE(host.menu(name, "GetLayout", g_variant_new_parsed("(42, -1, @as [])"), &error));
  EXPECT_EQ(error, "no menu item 42");
  EXPECT_EQ(printed(host.call(name, "/MenuBar", "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "com.canonical.dbusmenu", "Version"))),
            "(<uint32 3>,)");
}

TEST_F(DBusStatusItemTest, ClickedRowsReachTheOwner) {
  FakeWatcher watcher;
  DBusStatusItem item(platform::ProcessEnvironment::shared(), patient());
  item.setMenu(sampleMenu());
  std::vector<std::string> chosen;
  platform::desktop::Subscription subscription =
      item.observeActivation([&](const std::string& id) { chosen.push_back(id); });
  Host host;
  const std::string name = item.busName();
  auto event = [&](int number, const char* kind) {
    return host.menu(name, "Event", g_variant_new("(isvu)", number, kind, g_variant_new_int32(0), 0u));
  };

  EXPECT_TRUE(event(3, "clicked")); // Автопереключение
  EXPECT_TRUE(event(7, "clicked")); // in the submenu
  EXPECT_TRUE(event(3, "hovered")); // not a choice
  EXPECT_TRUE(event(1, "clicked")); // disabled
  EXPECT_TRUE(event(2, "clicked")); // a separator
  EXPECT_TRUE(event(5, "clicked")); // a submenu
  std::string error;
  EXPECT_FALSE(
      host.menu(name, "Event", g_variant_new("(isvu)", 77, "clicked", g_variant_new_int32(0), 0u), &error));
  EXPECT_EQ(error, "no menu item 77");
  Variant errors =
      host.menu(name, "EventGroup",
                g_variant_new_parsed("([(10, 'clicked', <0>, uint32 0), (77, 'clicked', <0>, uint32 0)],)"));
  EXPECT_EQ(printed(errors), "([77],)");
  EXPECT_EQ(chosen, (std::vector<std::string>{"autoswitch", "policy.manual", "quit"}));

  // A cancelled subscription hears nothing.
  subscription.cancel();
  EXPECT_TRUE(event(4, "clicked"));
  EXPECT_EQ(chosen.size(), 3u);
}

TEST_F(DBusStatusItemTest, AboutToShowRebuildsTheRowsFirst) {
  FakeWatcher watcher;
  DBusStatusItem item(platform::ProcessEnvironment::shared(), patient());
  bool autoswitch = true;
  int rebuilds = 0;
  platform::desktop::Subscription subscription = item.observeAboutToShow([&] {
    ++rebuilds;
    item.setMenu(sampleMenu(autoswitch));
  });
  item.setMenu(sampleMenu(autoswitch));
  Host host;
  const std::string name = item.busName();

  // Nothing changed since: the host need not fetch the layout again.
  EXPECT_EQ(printed(host.menu(name, "AboutToShow", g_variant_new("(i)", 0))), "(false,)");
  EXPECT_EQ(rebuilds, 1);
  autoswitch = false;
  EXPECT_EQ(printed(host.menu(name, "AboutToShow", g_variant_new("(i)", 0))), "(true,)");
  EXPECT_EQ(rebuilds, 2);
  EXPECT_NE(layout(host, name, 3, 0).find("toggle-state=0"), std::string::npos);

  // Groups rebuild once; unknown items are named.
  autoswitch = true;
  EXPECT_EQ(printed(host.menu(name, "AboutToShowGroup", g_variant_new("(@ai)", ints({0, 5, 99})))),
            "([0, 5], [99])");
  EXPECT_EQ(rebuilds, 3);
  // Hosts that only say the menu opened get fresh rows too.
  autoswitch = false;
  EXPECT_TRUE(host.menu(name, "Event", g_variant_new("(isvu)", 0, "opened", g_variant_new_int32(0), 0u)));
  EXPECT_EQ(rebuilds, 4);
  EXPECT_NE(layout(host, name, 3, 0).find("toggle-state=0"), std::string::npos);
}

TEST_F(DBusStatusItemTest, ChangesReachTheHostAsSignals) {
  FakeWatcher watcher;
  DBusStatusItem item(platform::ProcessEnvironment::shared(), patient());
  item.setMenu(sampleMenu());
  Host host;
  const std::string name = item.busName();
  const unsigned revision = item.menuRevision();

  // A toggled row keeps its number: the host updates it in place.
  item.setMenu(sampleMenu(false));
  ASSERT_TRUE(host.waitFor("LayoutUpdated", 1)); // sent after the properties
  ASSERT_EQ(host.count("ItemsPropertiesUpdated"), 1);
  EXPECT_EQ(
      printed(host.last("ItemsPropertiesUpdated")),
      "([(3, {'label': <'Автопереключение  (левый ⇧ + правый ⇧)'>, 'enabled': <true>, 'visible': <true>, "
      "'toggle-type': <'checkmark'>, 'toggle-state': <0>})], @a(ias) [])");
  EXPECT_EQ(printed(host.last("LayoutUpdated")), "(uint32 " + std::to_string(revision + 1) + ", 0)");

  // A row that loses its check mark says so.
  std::vector<MenuRow> rows = sampleMenu(false);
  rows[2].checked.reset();
  item.setMenu(rows);
  ASSERT_TRUE(host.waitFor("LayoutUpdated", 2));
  EXPECT_EQ(printed(host.last("ItemsPropertiesUpdated")).find("[(3, ['toggle-type', 'toggle-state'])]") !=
                std::string::npos,
            true)
      << printed(host.last("ItemsPropertiesUpdated"));

  // A new row changes the layout; the same menu again changes nothing.
  rows.insert(rows.begin() + 1,
              row("", "⚠︎ Secure input включён (Passwords) — ввод не виден",
                  std::nullopt, false));
  item.setMenu(rows);
  item.setMenu(rows);
  ASSERT_TRUE(host.waitFor("LayoutUpdated", 3));
  EXPECT_EQ(host.count("ItemsPropertiesUpdated"), 2);
  EXPECT_EQ(host.count("LayoutUpdated"), 3);
  EXPECT_EQ(item.menuRevision(), revision + 3);
  // Rows with ids keep their numbers; the new one gets a number never given before.
  const std::string now = layout(host, name);
  EXPECT_NE(now.find("  3 label=Автопереключение"), std::string::npos) << now;
  EXPECT_NE(now.find("  11 label=⚠︎ Secure input"), std::string::npos) << now;
}

TEST_F(DBusStatusItemTest, TitleToolTipAndIconFollowTheOwner) {
  FakeWatcher watcher;
  DBusStatusItem item(platform::ProcessEnvironment::shared(), patient());
  Host host;
  const std::string name = item.busName();

  item.setTitle("RU·");
  item.setTitle("RU·"); // unchanged: no signal
  item.setToolTip("Velloquin — автопереключение выключено");
  item.setIconText("RU");
  ASSERT_TRUE(host.waitFor("NewIcon", 1)); // the last one sent
  EXPECT_EQ(host.count("NewTitle"), 1);
  EXPECT_EQ(printed(host.last("XAyatanaNewLabel")), "('RU·', '')");
  EXPECT_EQ(host.count("NewToolTip"), 1);
  EXPECT_EQ(host.count("NewIcon"), 1);
  EXPECT_EQ(host.text(name, "Title"), "RU·");
  EXPECT_EQ(host.text(name, "XAyatanaLabel"), "RU·");
  EXPECT_EQ(printed(host.property(name, "ToolTip")),
            "('', @a(iiay) [], 'Velloquin — автопереключение выключено', '')");

  Variant pixmaps = host.property(name, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 4u);
  for (gsize i = 0; i < 4; ++i) {
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps.get(), i, "(ii@ay)", &width, &height, &bytes);
    EXPECT_EQ(width, height);
    EXPECT_EQ(g_variant_n_children(bytes), static_cast<gsize>(width) * height * 4);
    g_variant_unref(bytes);
  }

  // Text that is not UTF-8 is repaired, not sent broken.
  item.setTitle("EN\xff");
  EXPECT_EQ(host.text(name, "Title"), "EN\uFFFD");
}

} // namespace
