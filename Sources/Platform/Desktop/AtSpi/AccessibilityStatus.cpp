#include "Platform/Desktop/AtSpi/AccessibilityStatus.h"

#include <gio/gio.h>

namespace platform::atspi {

namespace {

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kInterface = "org.a11y.Status";

int milliseconds(std::chrono::milliseconds timeout) { return static_cast<int>(timeout.count()); }

} // namespace

GDBusConnection* AccessibilityStatus::connectSessionBus(const std::string& address) {
  // Only a bus that is there: GIO would start one of its own (autolaunch) for no address.
  if (address.empty()) return nullptr;
  GError* error = nullptr;
  GDBusConnection* session = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!session) {
    g_error_free(error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(session, FALSE);
  return session;
}

std::optional<bool> AccessibilityStatus::isEnabled(GDBusConnection* session,
                                                   std::chrono::milliseconds timeout) {
  if (!session) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(session, kService, kPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", kInterface, "IsEnabled"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return std::nullopt;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<bool> enabled;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) enabled = g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return enabled;
}

bool AccessibilityStatus::setEnabled(GDBusConnection* session, bool enabled,
                                     std::chrono::milliseconds timeout) {
  if (!session) return false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      session, kService, kPath, "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", kInterface, "IsEnabled", g_variant_new_boolean(enabled)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

AccessibilityStatus::AccessibilityStatus(const std::string& sessionBus, std::chrono::milliseconds timeout)
    : timeout_(timeout) {
  session_ = connectSessionBus(sessionBus);
  if (!session_) return;
  if (isEnabled(session_, timeout_) == false) setByUs_ = setEnabled(session_, true, timeout_);
}

std::optional<std::string> AccessibilityStatus::busAddress() const {
  if (!session_) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(session_, kService, kPath, "org.a11y.Bus", "GetAddress",
                                                nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                milliseconds(timeout_), nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return std::nullopt;
  }
  const gchar* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::optional<std::string> result;
  if (address && *address) result = std::string(address);
  g_variant_unref(reply);
  return result;
}

AccessibilityStatus::~AccessibilityStatus() {
  if (!session_) return;
  if (setByUs_) setEnabled(session_, false, timeout_);
  g_dbus_connection_close_sync(session_, nullptr, nullptr);
  g_object_unref(session_);
}

} // namespace platform::atspi
