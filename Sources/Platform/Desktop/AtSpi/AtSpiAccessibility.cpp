#include "Platform/Desktop/AtSpi/AtSpiAccessibility.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <vector>

namespace platform::atspi {

namespace {

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) return false;
  bool has = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return has;
}

AtspiAccessible* child(AtspiAccessible* object, int index) {
  GError* error = nullptr;
  AtspiAccessible* result = atspi_accessible_get_child_at_index(object, index, &error);
  if (error) g_error_free(error);
  return result;
}

int childCount(AtspiAccessible* object) {
  GError* error = nullptr;
  int count = atspi_accessible_get_child_count(object, &error);
  if (error) {
    g_error_free(error);
    return 0;
  }
  return count;
}

// The focused object below `root`, depth first, visiting at most `budget` objects (each visit
// is a round trip to the application).
AtspiAccessible* findFocused(AtspiAccessible* root, int& budget) {
  if (--budget < 0) return nullptr;
  if (hasState(root, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(root));
  const int count = childCount(root);
  for (int i = 0; i < count && budget > 0; ++i) {
    AtspiAccessible* next = child(root, i);
    if (!next) continue;
    AtspiAccessible* found = findFocused(next, budget);
    g_object_unref(next);
    if (found) return found;
  }
  return nullptr;
}

constexpr gint kTimeoutMs = 250;

// A call's own timeout for the answers it waits for; the default again afterwards.
struct TimeoutScope {
  explicit TimeoutScope(std::chrono::milliseconds timeout) {
    atspi_set_timeout(static_cast<gint>(std::clamp<long long>(timeout.count(), 1, 60'000)), -1);
  }
  ~TimeoutScope() { atspi_set_timeout(kTimeoutMs, -1); }
};

// Takes over a reference the caller owns.
std::shared_ptr<AtspiAccessible> adopt(AtspiAccessible* object) {
  if (!object) return nullptr;
  return std::shared_ptr<AtspiAccessible>(object, [](AtspiAccessible* o) { g_object_unref(o); });
}

std::shared_ptr<AtspiAccessible> share(AtspiAccessible* object) {
  if (object) g_object_ref(object);
  return adopt(object);
}

// The state read from the application, not from a cache that a lost event left stale.
bool hasFreshState(AtspiAccessible* object, AtspiStateType state) {
  atspi_accessible_clear_cache(object);
  return hasState(object, state);
}

// The focused object in an active window of an accessible application.
std::optional<std::shared_ptr<AtspiAccessible>> searchFocus() {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return std::nullopt;
  AtspiAccessible* found = nullptr;
  const int apps = childCount(desktop);
  for (int a = 0; a < apps && !found; ++a) {
    AtspiAccessible* app = child(desktop, a);
    if (!app) continue;
    const int windows = childCount(app);
    for (int w = 0; w < windows && !found; ++w) {
      AtspiAccessible* window = child(app, w);
      if (!window) continue;
      if (hasFreshState(window, ATSPI_STATE_ACTIVE)) {
        int budget = 2000;
        found = findFocused(window, budget);
      }
      g_object_unref(window);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  if (!found) return std::nullopt;
  return adopt(found);
}

bool isPasswordText(AtspiAccessible* object) {
  GError* error = nullptr;
  const bool password = atspi_accessible_get_role(object, &error) == ATSPI_ROLE_PASSWORD_TEXT && !error;
  if (error) g_error_free(error);
  return password;
}

} // namespace

AtSpiAccessibility::AtSpiAccessibility(Trust trust, const Clock& clock)
    : trust_(std::move(trust)),
      follower_(clock, {[this]() -> std::optional<Object> {
                          if (!available_) return std::nullopt;
                          return searchFocus();
                        },
                        [](const Object& object) { return hasFreshState(object.get(), ATSPI_STATE_FOCUSED); },
                        [](const Object& object) { return isPasswordText(object.get()); }}) {
  connect();
}

AtSpiAccessibility::~AtSpiAccessibility() { disconnect(); }

void AtSpiAccessibility::connect() {
  int status = atspi_init();
  // 1: already initialised by someone else in this process.
  available_ = status == 0 || status == 1;
  if (!available_) {
    // atspi_init() keeps its failure: the next one must start afresh (nothing else is left).
    atspi_exit();
    return;
  }
  listener_ = atspi_event_listener_new(&AtSpiAccessibility::onFocus, this, nullptr);
  GError* error = nullptr;
  if (!atspi_event_listener_register(listener_, "object:state-changed:focused", &error) && error)
    g_error_free(error);
  atspi_set_timeout(kTimeoutMs, -1);
  follower_.windowChanged();
}

void AtSpiAccessibility::disconnect() {
  if (listener_) {
    GError* error = nullptr;
    if (!atspi_event_listener_deregister(listener_, "object:state-changed:focused", &error) && error)
      g_error_free(error);
    g_object_unref(listener_);
    listener_ = nullptr;
  }
  available_ = false;
}

void AtSpiAccessibility::reconnect(const std::optional<std::string>& located) {
  if (!available_) {
    // After a failed start libatspi can start again; after a lost connection it cannot (it
    // keeps the objects of the old one).
    if (lost_) return;
    connect();
    if (available_) address_ = located;
    return;
  }
  // The first address seen is the one libatspi found when it connected.
  if (!address_) address_ = located;
  const bool elsewhere = located && *located != *address_;
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus && dbus_connection_get_is_connected(bus) && !elsewhere) return;
  disconnect();
  follower_.forget();
  lost_ = true;
}

bool AtSpiAccessibility::hasApplication(long pid) {
  if (!available_) return false;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return false;
  bool found = false;
  const int apps = childCount(desktop);
  for (int a = 0; a < apps && !found; ++a) {
    AtspiAccessible* app = child(desktop, a);
    if (!app) continue;
    GError* error = nullptr;
    const guint id = atspi_accessible_get_process_id(app, &error);
    found = !error && static_cast<long>(id) == pid;
    if (error) g_error_free(error);
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

void AtSpiAccessibility::onFocus(AtspiEvent* event, void* self) {
  auto* me = static_cast<AtSpiAccessibility*>(self);
  if (event->source) me->follower_.focusEvent(share(event->source), event->detail1 != 0);
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtSpiAccessibility::windowChanged() { follower_.windowChanged(); }

std::optional<std::string> AtSpiAccessibility::selectedText(double timeoutSeconds) {
  const double ms = std::clamp(timeoutSeconds * 1000, 1.0, 60'000.0);
  return selectedText(std::chrono::milliseconds(static_cast<long long>(ms)));
}

std::optional<std::string> AtSpiAccessibility::selectedText(std::chrono::milliseconds timeout) {
  if (!available_) return std::nullopt;
  TimeoutScope scope(timeout);
  std::optional<Object> focus = follower_.focused();
  if (!focus) return std::nullopt;
  AtspiAccessible* object = focus->get();
  // A password field's selection is never read.
  if (isPasswordText(object)) return std::nullopt;
  std::optional<std::string> result;
  AtspiText* text = atspi_accessible_get_text_iface(object);
  if (text) {
    GError* error = nullptr;
    if (atspi_text_get_n_selections(text, &error) > 0 && !error) {
      AtspiRange* range = atspi_text_get_selection(text, 0, &error);
      if (range && !error && range->end_offset > range->start_offset) {
        gchar* selected = atspi_text_get_text(text, range->start_offset, range->end_offset, &error);
        if (selected && !error && *selected) result = std::string(selected);
        g_free(selected);
      }
      if (range) g_free(range);
    }
    if (error) g_error_free(error);
    g_object_unref(text);
  }
  return result;
}

bool AtSpiAccessibility::focusedIsPassword(std::chrono::milliseconds timeout) {
  if (!available_) return false;
  TimeoutScope scope(timeout);
  std::optional<Object> focus = follower_.focused();
  return focus && isPasswordText(focus->get());
}

bool AtSpiAccessibility::isSecureInputOn() const {
  return available_ && follower_.passwordField().has_value();
}

std::optional<std::string> AtSpiAccessibility::secureInputOwner() const {
  if (!available_) return std::nullopt;
  std::optional<Object> field = follower_.passwordField();
  if (!field) return std::nullopt;
  GError* error = nullptr;
  AtspiAccessible* application = atspi_accessible_get_application(field->get(), &error);
  std::optional<std::string> name;
  if (application && !error) {
    gchar* text = atspi_accessible_get_name(application, &error);
    if (text && !error && *text) name = std::string(text);
    g_free(text);
    if (error) g_clear_error(&error);
    if (!name) {
      const guint pid = atspi_accessible_get_process_id(application, &error);
      if (!error && pid > 0) name = "pid " + std::to_string(pid);
    }
  }
  if (error) g_error_free(error);
  if (application) g_object_unref(application);
  return name;
}

} // namespace platform::atspi
