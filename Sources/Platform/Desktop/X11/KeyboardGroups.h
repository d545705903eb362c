// The keyboard groups of the X display, through XKB: each group's layout and variant from the
// root's _XKB_RULES_NAMES (the list setxkbmap wrote), its name from the keymap, its languages
// from the layout registry, and whether its letter keys type ASCII letters. The current group is
// read from the server at every call, so a switch by anyone is seen at once; `onChange` reports
// group changes (XkbStateNotify). The keymap (xkbcommon, read from the server) and the group list
// are kept until the server's rules names change or its keymap changes on a key of the key table
// (a spare key code remapped for a character changes nothing that is read here).
// Throws X11Error when the server lacks XKB.
#pragma once

#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/XkbKeymap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;

namespace platform::x11 {

struct KeyboardGroup {
  unsigned index = 0;
  std::string layout;  // "us"; "" when the rules names do not say
  std::string variant; // "" for the layout's basic variant
  std::string name;    // the keymap's group name, "English (US)"
  std::vector<std::string> languages;
  bool asciiCapable = false;
  friend bool operator==(const KeyboardGroup&, const KeyboardGroup&) = default;
};

class KeyboardGroups {
public:
  explicit KeyboardGroups(Connection& connection);
  ~KeyboardGroups();
  KeyboardGroups(const KeyboardGroups&) = delete;
  KeyboardGroups& operator=(const KeyboardGroups&) = delete;

  std::vector<KeyboardGroup> groups();
  // The effective group (wrapped into the groups, as the server does at the next key).
  unsigned current();
  // Locks the group; applied by the server when this returns.
  void lock(unsigned group);

  // The server's keymap; null when it cannot be read.
  std::shared_ptr<const desktop::XkbKeymap> keymap();

  // Called with the new group on every group change, from the connection's dispatch.
  std::function<void(unsigned group)> onChange;
  // Called when the set of groups may have changed (a new keymap, new rules names): the current
  // group may now be another layout, or clamped into a shorter list without a group change.
  std::function<void()> onLayoutsChange;

private:
  void handle(const XEvent& event);

  Connection& connection_;
  int eventBase_ = 0;
  int listener_ = 0;
  xkb_context* context_ = nullptr;
  int deviceId_ = -1;
  std::shared_ptr<const desktop::XkbKeymap> keymap_;
  std::optional<std::vector<KeyboardGroup>> groups_;
};

} // namespace platform::x11
