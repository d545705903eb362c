#include "Platform/Desktop/X11/X11Keyboard.h"

#include "Platform/Desktop/X11/ActiveWindow.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/KeyPoster.h"
#include "Platform/Desktop/X11/KeyboardGroups.h"
#include "Platform/Desktop/X11/VirtualKeys.h"

#include <algorithm>
#include <array>
#include <optional>

namespace platform::x11 {

namespace {

struct Modifier {
  std::uint64_t flag;
  std::uint16_t virtualKey; // the left key of the modifier
};

constexpr std::array<Modifier, 4> kModifiers{{
    {0x20000, 56},  // Shift
    {0x100000, 55}, // Command: Control
    {0x80000, 58},  // Option: Alt
    {0x40000, 59},  // Control: Super
}};

std::optional<unsigned> x11Key(std::uint16_t virtualKey) {
  std::optional<unsigned> evdev = evdevForVirtualKey(virtualKey);
  if (!evdev) return std::nullopt;
  return *evdev + kEvdevToX11;
}

} // namespace

struct X11Keyboard::Parts {
  explicit Parts(const std::string& display)
      : connection(display), poster(connection), groups(connection), windows(connection) {}
  Connection connection;
  KeyPoster poster;
  KeyboardGroups groups;
  ActiveWindow windows;
  std::vector<unsigned> keyModifiers; // pressed to type a key, released after its key-up
  std::vector<unsigned> held;         // every key down now, in order of pressing

  void press(unsigned code, bool down) {
    poster.key(code, down);
    if (down) {
      if (std::find(held.begin(), held.end(), code) == held.end()) held.push_back(code);
    } else {
      std::erase(held, code);
    }
  }
};

X11Keyboard::X11Keyboard(const std::string& display) : parts_(std::make_unique<Parts>(display)) {}

X11Keyboard::~X11Keyboard() {
  std::vector<unsigned> held = parts_->held;
  for (auto it = held.rbegin(); it != held.rend(); ++it) parts_->press(*it, false);
  parts_->poster.sync();
}

void X11Keyboard::postKey(std::uint16_t virtualKey, bool down, std::uint64_t flags) {
  std::optional<unsigned> code = x11Key(virtualKey);
  if (!code) return;
  if (down) {
    for (const Modifier& modifier : kModifiers) {
      unsigned modifierCode = *x11Key(modifier.virtualKey);
      bool wanted = flags & modifier.flag;
      bool pressed = std::find(parts_->keyModifiers.begin(), parts_->keyModifiers.end(), modifierCode) !=
                     parts_->keyModifiers.end();
      if (wanted && !pressed) {
        parts_->press(modifierCode, true);
        parts_->keyModifiers.push_back(modifierCode);
      } else if (!wanted && pressed) {
        parts_->press(modifierCode, false);
        std::erase(parts_->keyModifiers, modifierCode);
      }
    }
  }
  parts_->press(*code, down);
  if (!down) {
    for (auto it = parts_->keyModifiers.rbegin(); it != parts_->keyModifiers.rend(); ++it)
      parts_->press(*it, false);
    parts_->keyModifiers.clear();
  }
  parts_->poster.sync();
}

void X11Keyboard::postModifier(std::uint16_t virtualKey, bool down) {
  if (std::optional<unsigned> code = x11Key(virtualKey)) parts_->press(*code, down);
  parts_->poster.sync();
}

std::vector<std::vector<std::string>> X11Keyboard::groupLanguages() {
  std::vector<std::vector<std::string>> result;
  for (KeyboardGroup& group : parts_->groups.groups()) result.push_back(std::move(group.languages));
  return result;
}

unsigned X11Keyboard::currentGroup() { return parts_->groups.current(); }

void X11Keyboard::lockGroup(unsigned group) { parts_->groups.lock(group); }

std::string X11Keyboard::frontmostApplicationId() {
  std::optional<WindowInfo> window = parts_->windows.current();
  return window ? applicationId(*window) : std::string();
}

} // namespace platform::x11
