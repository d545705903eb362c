#include "Platform/Desktop/X11/X11Keyboard.h"

#include "Platform/Desktop/ApplicationIdentity.h"
#include "Platform/Desktop/X11/ActiveWindow.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/KeyboardGroups.h"
#include "Platform/Desktop/X11/X11EventPoster.h"

namespace platform::x11 {

struct X11Keyboard::Parts {
  explicit Parts(const std::string& display)
      : connection(display), poster(connection.name(), {}, SystemClock::shared()), groups(connection),
        windows(connection) {}
  Connection connection;
  X11EventPoster poster;
  KeyboardGroups groups;
  ActiveWindow windows;
};

X11Keyboard::X11Keyboard(const std::string& display) : parts_(std::make_unique<Parts>(display)) {}

X11Keyboard::~X11Keyboard() = default;

void X11Keyboard::postKey(std::uint16_t virtualKey, bool down, std::uint64_t flags) {
  parts_->poster.postKey(virtualKey, down, flags);
  parts_->poster.sync();
}

void X11Keyboard::postModifier(std::uint16_t virtualKey, bool down) {
  parts_->poster.postKey(virtualKey, down, 0);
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
  if (!window) return {};
  return desktop::applicationID(window->properties).value_or("");
}

} // namespace platform::x11
