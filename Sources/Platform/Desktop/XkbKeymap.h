// A compiled keyboard keymap (libxkbcommon) and the characters its keys type. A keymap holds up
// to four layouts (groups); a translation names the physical key (evdev code), the group and the
// Shift and Caps Lock states, and never depends on what was translated before: there is no dead-key
// or compose state, so a dead key types nothing. Compiling needs the xkb data files
// (/usr/share/X11/xkb), not an X server.
//
// The keymap itself is immutable; translations use per-keymap xkb states, so one keymap is used
// from one thread at a time (the main loop's). create() throws std::runtime_error when xkbcommon
// cannot compile the names; nothing else throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct xkb_keymap;
struct xkb_state;

namespace platform::desktop {

class XkbKeymap {
public:
  // The RMLVO names of a keymap. Layouts and variants are comma-separated lists, one per group.
  struct Names {
    std::string rules = "evdev";
    std::string model = "pc105";
    std::string layout = "us,ru";
    std::string variant;
    std::string options;
  };

  static std::shared_ptr<const XkbKeymap> create(const Names& names);
  // Takes over one reference to a keymap compiled elsewhere (a backend that reads the server's).
  explicit XkbKeymap(xkb_keymap* keymap);
  ~XkbKeymap();
  XkbKeymap(const XkbKeymap&) = delete;
  XkbKeymap& operator=(const XkbKeymap&) = delete;

  std::uint32_t groupCount() const;
  // The group's name from the keymap ("English (US)", "Russian"); empty when out of range.
  std::string groupName(std::uint32_t group) const;
  // The Unicode scalar the key types, 0 for none (no such key or group, a key without a
  // character, a dead key, or a key that types more than one symbol).
  char32_t character(std::uint16_t physicalKey, std::uint32_t group, bool shift, bool capsLock) const;
  // Whether the group types the 26 Latin letters (lower case, without Shift) on some keys.
  bool isAsciiCapable(std::uint32_t group) const;

private:
  void releaseAll() noexcept;

  static constexpr std::uint32_t kMaxGroups = 4;
  xkb_keymap* keymap_;
  std::uint32_t groups_;
  // One state per group and Shift/Caps combination, set once: a translation only reads.
  xkb_state* states_[kMaxGroups][4] = {};
};

} // namespace platform::desktop
