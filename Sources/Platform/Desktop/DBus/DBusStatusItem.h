// The status item over D-Bus, for the desktops that show StatusNotifierItems (KDE, Xfce, LXQt,
// Cinnamon, MATE, GNOME with the AppIndicator extension): the item at /StatusNotifierItem
// (org.kde.StatusNotifierItem) under the bus name "org.kde.StatusNotifierItem-<pid>-<n>",
// registered with the org.kde.StatusNotifierWatcher, and its menu at /MenuBar
// (com.canonical.dbusmenu). The title also goes out as the label some hosts show beside the
// icon (XAyatanaLabel); the icon is drawn from the icon text (TextIcon.h).
//
// The item has a session-bus connection of its own, served on the GLib default main context,
// which is the main loop's: the hosts' calls and the owner's observers run there. Start-up
// connects and registers synchronously, bounded by a timeout, so that hasHost() answers at once.
// Without a session bus, or without a watcher, there is no host; a watcher that appears later
// gets the item then, and one that leaves takes the host with it. Main loop's thread only;
// nothing throws.
#pragma once

#include "Platform/Desktop/StatusItem.h"
#include "Platform/Environment.h"

#include <memory>
#include <string>

namespace platform::desktop::dbus {

class DBusStatusItem final : public StatusItem {
public:
  struct Options {
    std::string id = "org.velloquin.Velloquin"; // the item's Id, which hosts remember it by
    int registrationTimeoutMs = 2000;
  };

  // The session bus is $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus; no other bus is
  // started (a bus of our own would have no host on it).
  explicit DBusStatusItem(const Environment& environment = ProcessEnvironment::shared());
  DBusStatusItem(const Environment& environment, Options options);
  ~DBusStatusItem() override;
  DBusStatusItem(const DBusStatusItem&) = delete;
  DBusStatusItem& operator=(const DBusStatusItem&) = delete;

  bool hasHost() const override;
  std::string noHostReason() const override;
  void setTitle(const std::string& title) override;
  void setToolTip(const std::string& text) override;
  void setIconText(const std::string& text) override;
  void setMenu(std::vector<MenuRow> rows) override;
  Subscription observeAboutToShow(std::function<void()> aboutToShow) override;
  Subscription observeActivation(std::function<void(const std::string& rowID)> activated) override;

  // The bus name the item owns; empty without a connection.
  std::string busName() const;
  // The revision of the menu's layout, which grows with every change hosts are told of.
  unsigned menuRevision() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace platform::desktop::dbus
