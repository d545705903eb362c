// The keyboard groups of the X display as input sources, through XKB: each group's layout and
// variant from the root's _XKB_RULES_NAMES (the list setxkbmap wrote), its name from the XKB
// group names, its languages from the layout registry, and whether its letter keys type ASCII
// letters. The current group is read from the server at every call, so a switch by anyone is
// seen at once; `onChange` reports group changes (XkbStateNotify). Characters come from
// xkbcommon on the live keymap, fetched again whenever the server's keymap changes.
// Throws X11Error when the server lacks XKB.
#pragma once

#include "Platform/Desktop/X11/Connection.h"

#include <functional>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::x11 {

struct KeyboardGroup {
  unsigned index = 0;
  std::string layout;  // "us"; "" when the rules names do not say
  std::string variant; // "" for the layout's basic variant
  std::string name;    // the XKB group name, "English (US)"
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
  // The effective group.
  unsigned current();
  // Locks the group; applied by the server when this returns.
  void lock(unsigned group);

  // The text the key types in `group` with Shift and Caps Lock as given; "" for none.
  std::string text(unsigned keycode, bool shift, bool capsLock, unsigned group);

  // Called with the new group on every group change, from the connection's dispatch.
  std::function<void(unsigned group)> onChange;

private:
  void handle(const XEvent& event);
  xkb_keymap* keymap();

  Connection& connection_;
  int eventBase_ = 0;
  int listener_ = 0;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  int deviceId_ = -1;
};

} // namespace platform::x11
