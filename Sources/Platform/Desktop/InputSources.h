// The keyboard input sources of the session (on Linux, the layouts of the xkb keymap, one per
// group): which ones the user can switch to, which one is current, selecting one, and the layout
// data that translates a key into a character. Nothing is cached for the caller: each call reads
// the state of the moment, so a switch made by anyone shows at the next call.
//
// Main loop's thread only. A selection may take effect later (the X server applies it
// asynchronously); a caller that must know reads currentSource() again. Nothing throws.
#pragma once

#include "Platform/Desktop/Subscription.h"
#include "Platform/Desktop/XkbKeymap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

struct InputSource {
  std::string id;                     // the backend's own name for it, such as "us" or "ru"
  std::string name;                   // for display, such as "English (US)"
  std::vector<std::string> languages; // language tags, most important first ("en", "ru")
  bool asciiCapable = false;          // types the Latin letters

  friend bool operator==(const InputSource&, const InputSource&) = default;
};

// The current keyboard layout data: a keymap and the group in use. The keymap stays valid until
// the main loop runs again.
struct KeyboardLayout {
  const XkbKeymap* keymap = nullptr;
  std::uint32_t group = 0;
};

class InputSources {
public:
  virtual ~InputSources() = default;

  // The enabled keyboard sources the user can select, in the system's order.
  virtual std::vector<InputSource> keyboardSources() const = 0;
  virtual std::optional<InputSource> currentSource() const = 0;
  virtual void select(const InputSource& source) = 0;
  // None when there is no keymap.
  virtual std::optional<KeyboardLayout> currentKeyboardLayout() const = 0;
  // Calls `changed` on the main loop after each change of the current source, whoever made it.
  virtual Subscription observeChanges(std::function<void()> changed) = 0;
};

} // namespace platform::desktop
