#include "Platform/Desktop/DBus/DBusStatusItem.h"

#include "Platform/Desktop/DBus/MenuLayout.h"
#include "Platform/Desktop/DBus/TextIcon.h"
#include "Platform/Desktop/ObserverList.h"
#include "Platform/Desktop/Utf8.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string_view>

namespace platform::desktop::dbus {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kNoWatcher =
    "no StatusNotifierWatcher on the session bus (the desktop shows no status items)";

const std::vector<int> kIconSizes{16, 22, 32, 48};

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

GDBusNodeInfo* introspection() {
  // Parsed once and kept for the life of the process.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// D-Bus strings must be UTF-8: anything else is repaired rather than refused.
std::string valid(const std::string& text) {
  return utf8::isValid(text) ? text : utf8::encode(utf8::decode(text));
}

std::string messageOf(GError* error) {
  if (!error) return "unknown error";
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

// The session bus address, without starting a bus: the variable, else the runtime folder's
// socket; empty when there is neither.
std::string sessionBusAddress(const Environment& environment) {
  if (auto address = environment.get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
    return *address;
  if (auto runtime = environment.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    const std::string socket = *runtime + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      gchar* escaped = g_dbus_address_escape_value(socket.c_str());
      std::string address = std::string("unix:path=") + escaped;
      g_free(escaped);
      return address;
    }
  }
  return {};
}

GVariant* pixmapsVariant(const std::vector<IconPixmap>& pixmaps) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const IconPixmap& pixmap : pixmaps) {
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

// One property of a menu item; null when the item does not have it.
GVariant* propertyValue(const MenuItemProperties& properties, std::string_view name) {
  if (name == "type") return properties.separator ? g_variant_new_string("separator") : nullptr;
  if (name == "label")
    return properties.separator ? nullptr : g_variant_new_string(valid(properties.label).c_str());
  if (name == "enabled") return g_variant_new_boolean(properties.enabled);
  if (name == "visible") return g_variant_new_boolean(true);
  if (name == "toggle-type") return properties.toggleState ? g_variant_new_string("checkmark") : nullptr;
  if (name == "toggle-state")
    return properties.toggleState ? g_variant_new_int32(*properties.toggleState ? 1 : 0) : nullptr;
  if (name == "children-display") return properties.submenu ? g_variant_new_string("submenu") : nullptr;
  if (name == "shortcut") {
    if (properties.shortcut.empty()) return nullptr;
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    for (const std::string& key : properties.shortcut) g_variant_builder_add(&keys, "s", valid(key).c_str());
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&shortcut, g_variant_builder_end(&keys));
    return g_variant_builder_end(&shortcut);
  }
  return nullptr;
}

// The item's properties, only those named in `filter` when it is not empty.
GVariant* propertiesVariant(const MenuItemProperties& properties, const std::vector<std::string>& filter) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const std::string& name : properties.names()) {
    if (!filter.empty() && std::find(filter.begin(), filter.end(), name) == filter.end()) continue;
    if (GVariant* value = propertyValue(properties, name))
      g_variant_builder_add(&builder, "{sv}", name.c_str(), value);
  }
  return g_variant_builder_end(&builder);
}

std::vector<std::string> stringsOf(const gchar* const* strings) {
  std::vector<std::string> out;
  for (std::size_t i = 0; strings && strings[i]; ++i) out.emplace_back(strings[i]);
  return out;
}

std::vector<int> intsOf(GVariant* array) {
  std::vector<int> out;
  gsize count = 0;
  const auto* values = static_cast<const gint32*>(g_variant_get_fixed_array(array, &count, sizeof(gint32)));
  out.assign(values, values + count);
  return out;
}

GVariant* intsVariant(const std::vector<int>& values) {
  if (values.empty()) return g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(), sizeof(gint32));
}

} // namespace

struct DBusStatusItem::Impl {
  Options options;
  GDBusConnection* connection = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  guint itemRegistration = 0;
  guint menuRegistration = 0;
  guint watch = 0;
  std::string busName;
  std::string watcherOwner; // the unique name of the watcher that has the item
  std::string noHostReason;

  std::string title;
  std::string toolTip;
  std::string iconText;
  std::vector<IconPixmap> pixmaps;
  MenuLayout layout;
  unsigned revision = 1;
  ObserverList<void()> aboutToShow;
  ObserverList<void(const std::string&)> activation;

  ~Impl() {
    g_cancellable_cancel(cancellable);
    if (watch) g_bus_unwatch_name(watch);
    if (connection) {
      if (itemRegistration) g_dbus_connection_unregister_object(connection, itemRegistration);
      if (menuRegistration) g_dbus_connection_unregister_object(connection, menuRegistration);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_object_unref(cancellable);
  }

  void connect(const Environment& environment);
  void registerSync();
  void registerLater(const std::string& owner);

  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters = nullptr) {
    if (connection)
      g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, parameters, nullptr);
    else if (parameters)
      g_variant_unref(g_variant_ref_sink(parameters));
  }
  GVariant* itemProperty(std::string_view name);
  GVariant* menuProperty(std::string_view name);
  GVariant* layoutOf(const MenuNode& node, int depth, const std::vector<std::string>& filter);
  // The about-to-show round: whether the owner published a different menu.
  bool refresh() {
    const unsigned before = revision;
    aboutToShow.notify();
    return revision != before;
  }
  void menuCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void handleEvent(int number, std::string_view event);
};

void DBusStatusItem::Impl::connect(const Environment& environment) {
  const std::string address = sessionBusAddress(environment);
  if (address.empty()) {
    noHostReason = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
    return;
  }
  GError* error = nullptr;
  connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) {
    noHostReason = "cannot connect to the session bus: " + messageOf(error);
    g_clear_error(&error);
    return;
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);

  static const GDBusInterfaceVTable itemTable{
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation* invocation, gpointer) {
        // Activate, SecondaryActivate, ContextMenu, Scroll: the item is a menu, which hosts
        // show themselves.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
         gpointer self) -> GVariant* { return static_cast<Impl*>(self)->itemProperty(name); },
      nullptr,
      {}};
  static const GDBusInterfaceVTable menuTable{
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
         GVariant* parameters, GDBusMethodInvocation* invocation,
         gpointer self) { static_cast<Impl*>(self)->menuCall(method, parameters, invocation); },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
         gpointer self) -> GVariant* { return static_cast<Impl*>(self)->menuProperty(name); },
      nullptr,
      {}};
  GDBusNodeInfo* info = introspection();
  itemRegistration = g_dbus_connection_register_object(
      connection, kItemPath, g_dbus_node_info_lookup_interface(info, kItemInterface), &itemTable, this,
      nullptr, &error);
  if (itemRegistration)
    menuRegistration = g_dbus_connection_register_object(
        connection, kMenuPath, g_dbus_node_info_lookup_interface(info, kMenuInterface), &menuTable, this,
        nullptr, &error);
  if (!itemRegistration || !menuRegistration) {
    noHostReason = "cannot publish the status item: " + messageOf(error);
    g_clear_error(&error);
    return;
  }

  static std::atomic<int> count{0};
  busName = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", busName.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, options.registrationTimeoutMs, nullptr, &error);
  guint32 result = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  if (result != 1 /* PRIMARY_OWNER */) {
    noHostReason = "cannot own the bus name " + busName + (error ? ": " + messageOf(error) : std::string());
    g_clear_error(&error);
    return;
  }

  registerSync();
  watch = g_bus_watch_name_on_connection(
      connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        static_cast<Impl*>(self)->registerLater(owner);
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->watcherOwner.empty()) impl->noHostReason = kNoWatcher;
        impl->watcherOwner.clear();
      },
      this, nullptr);
}

void DBusStatusItem::Impl::registerSync() {
  GError* error = nullptr;
  GVariant* owner = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      options.registrationTimeoutMs, nullptr, &error);
  if (!owner) {
    noHostReason = kNoWatcher;
    g_clear_error(&error);
    return;
  }
  const gchar* name = nullptr;
  g_variant_get(owner, "(&s)", &name);
  const std::string ownerName = name;
  g_variant_unref(owner);

  GVariant* reply = g_dbus_connection_call_sync(
      connection, ownerName.c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, options.registrationTimeoutMs,
      nullptr, &error);
  if (!reply) {
    noHostReason = "the StatusNotifierWatcher did not take the item: " + messageOf(error);
    g_clear_error(&error);
    return;
  }
  g_variant_unref(reply);
  watcherOwner = ownerName;
  noHostReason.clear();
}

void DBusStatusItem::Impl::registerLater(const std::string& owner) {
  if (owner == watcherOwner) return; // registered with it already
  struct Call {
    Impl* impl;
    std::string owner;
  };
  g_dbus_connection_call(
      connection, owner.c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, options.registrationTimeoutMs,
      cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
          // Cancelled: the item is gone, and `impl` with it.
          if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            call->impl->noHostReason = "the StatusNotifierWatcher did not take the item: " + messageOf(error);
          g_clear_error(&error);
          return;
        }
        g_variant_unref(reply);
        call->impl->watcherOwner = call->owner;
        call->impl->noHostReason.clear();
      },
      new Call{this, owner});
}

GVariant* DBusStatusItem::Impl::itemProperty(std::string_view name) {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(valid(options.id).c_str());
  if (name == "Title") return g_variant_new_string(valid(title).c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return pixmapsVariant(pixmaps);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return pixmapsVariant({});
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", pixmapsVariant({}), valid(toolTip).c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(TRUE);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  if (name == "XAyatanaLabel") return g_variant_new_string(valid(title).c_str());
  // IconThemePath, IconName, OverlayIconName, AttentionIconName, AttentionMovieName,
  // XAyatanaLabelGuide: none. An icon name would hide the drawn text on most hosts.
  return g_variant_new_string("");
}

GVariant* DBusStatusItem::Impl::menuProperty(std::string_view name) {
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0); // IconThemePath
}

GVariant* DBusStatusItem::Impl::layoutOf(const MenuNode& node, int depth,
                                         const std::vector<std::string>& filter) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0)
    for (int child : node.children)
      if (const MenuNode* below = layout.find(child))
        g_variant_builder_add(&children, "v", layoutOf(*below, depth < 0 ? -1 : depth - 1, filter));
  return g_variant_new("(i@a{sv}@av)", node.number, propertiesVariant(node.properties, filter),
                       g_variant_builder_end(&children));
}

void DBusStatusItem::Impl::handleEvent(int number, std::string_view event) {
  const MenuNode* node = layout.find(number);
  if (!node) return;
  if (event == "clicked" && node->choosable) {
    const std::string id = node->rowID;
    activation.notify(id);
  } else if (event == "opened" && number == 0) {
    // Some hosts say so instead of asking first; the rows follow through LayoutUpdated.
    refresh();
  }
}

void DBusStatusItem::Impl::menuCall(const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation) {
  const std::string_view name = method;
  auto unknown = [&](int number) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item %d", number);
  };
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = -1;
    const gchar** names = nullptr;
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
    const std::vector<std::string> filter = stringsOf(names);
    g_free(names);
    const MenuNode* node = layout.find(parent);
    if (!node) return unknown(parent);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", revision, layoutOf(*node, depth, filter)));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = nullptr;
    const gchar** names = nullptr;
    g_variant_get(parameters, "(@ai^a&s)", &ids, &names);
    const std::vector<std::string> filter = stringsOf(names);
    g_free(names);
    std::vector<int> numbers = intsOf(ids);
    g_variant_unref(ids);
    if (numbers.empty())
      for (const auto& [number, node] : layout.nodes()) numbers.push_back(number);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    for (int number : numbers)
      if (const MenuNode* node = layout.find(number))
        g_variant_builder_add(&builder, "(i@a{sv})", number, propertiesVariant(node->properties, filter));
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
  } else if (name == "GetProperty") {
    gint32 number = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &number, &property);
    const MenuNode* node = layout.find(number);
    if (!node) return unknown(number);
    GVariant* value = propertyValue(node->properties, property);
    if (!value)
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "menu item %d has no property %s", number, property);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  } else if (name == "Event") {
    gint32 number = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    g_variant_get(parameters, "(i&svu)", &number, &event, &data, &timestamp);
    g_variant_unref(data);
    const std::string eventName = event;
    if (!layout.find(number)) return unknown(number);
    // The host hears back before the owner acts, which may take a while (an alert).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    handleEvent(number, eventName);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::pair<int, std::string>> known;
    std::vector<int> errors;
    gint32 number = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_loop(events, "(i&svu)", &number, &event, &data, &timestamp)) {
      if (layout.find(number))
        known.emplace_back(number, event);
      else
        errors.push_back(number);
    }
    g_variant_iter_free(events);
    if (known.empty() && !errors.empty()) return unknown(errors.front());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", intsVariant(errors)));
    for (const auto& [item, eventName] : known) handleEvent(item, eventName);
  } else if (name == "AboutToShow") {
    gint32 number = 0;
    g_variant_get(parameters, "(i)", &number);
    if (!layout.find(number)) return unknown(number);
    const bool changed = refresh();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
  } else if (name == "AboutToShowGroup") {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    std::vector<int> known;
    std::vector<int> errors;
    for (int number : intsOf(ids)) (layout.find(number) ? known : errors).push_back(number);
    g_variant_unref(ids);
    // One round for the whole group: the owner rebuilds every row at once.
    const bool changed = !known.empty() && refresh();
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@ai@ai)", intsVariant(changed ? known : std::vector<int>()), intsVariant(errors)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

DBusStatusItem::DBusStatusItem(const Environment& environment) : DBusStatusItem(environment, Options{}) {}

DBusStatusItem::DBusStatusItem(const Environment& environment, Options options)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->connect(environment);
}

DBusStatusItem::~DBusStatusItem() = default;

bool DBusStatusItem::hasHost() const { return !impl_->watcherOwner.empty(); }
std::string DBusStatusItem::noHostReason() const { return hasHost() ? std::string() : impl_->noHostReason; }
std::string DBusStatusItem::busName() const { return impl_->connection ? impl_->busName : std::string(); }
unsigned DBusStatusItem::menuRevision() const { return impl_->revision; }

void DBusStatusItem::setTitle(const std::string& title) {
  if (title == impl_->title) return;
  impl_->title = title;
  impl_->emit(kItemPath, kItemInterface, "NewTitle");
  const std::string label = valid(title);
  impl_->emit(kItemPath, kItemInterface, "XAyatanaNewLabel", g_variant_new("(ss)", label.c_str(), ""));
}

void DBusStatusItem::setToolTip(const std::string& text) {
  if (text == impl_->toolTip) return;
  impl_->toolTip = text;
  impl_->emit(kItemPath, kItemInterface, "NewToolTip");
}

void DBusStatusItem::setIconText(const std::string& text) {
  if (text == impl_->iconText) return;
  impl_->iconText = text;
  impl_->pixmaps = renderTextIcon(valid(text), kIconSizes);
  impl_->emit(kItemPath, kItemInterface, "NewIcon");
}

void DBusStatusItem::setMenu(std::vector<MenuRow> rows) {
  const MenuLayout::Update update = impl_->layout.update(rows);
  if (!update.changed) return;
  ++impl_->revision;
  if (update.propertiesOnly && !update.properties.empty()) {
    GVariantBuilder updated;
    GVariantBuilder removed;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
    for (const MenuLayout::PropertyChange& change : update.properties) {
      const MenuNode* node = impl_->layout.find(change.number);
      g_variant_builder_add(&updated, "(i@a{sv})", change.number, propertiesVariant(node->properties, {}));
      if (!change.removed.empty()) {
        GVariantBuilder names;
        g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
        for (const std::string& name : change.removed) g_variant_builder_add(&names, "s", name.c_str());
        g_variant_builder_add(&removed, "(i@as)", change.number, g_variant_builder_end(&names));
      }
    }
    impl_->emit(kMenuPath, kMenuInterface, "ItemsPropertiesUpdated",
                g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                              g_variant_builder_end(&removed)));
  }
  impl_->emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", impl_->revision, 0));
}

Subscription DBusStatusItem::observeAboutToShow(std::function<void()> aboutToShow) {
  return impl_->aboutToShow.add(std::move(aboutToShow));
}

Subscription DBusStatusItem::observeActivation(std::function<void(const std::string& rowID)> activated) {
  return impl_->activation.add(std::move(activated));
}

} // namespace platform::desktop::dbus
