#include "Platform/Desktop/X11/X11SecureInput.h"

namespace platform::x11 {

X11SecureInput::X11SecureInput(Connection& connection, atspi::AtSpiAccessibility& accessibility,
                               std::function<std::optional<std::string>()> frontmostName)
    : grabs_(connection.name()), accessibility_(accessibility), active_(connection),
      frontmostName_(std::move(frontmostName)) {}

bool X11SecureInput::isSecureInputOn() const { return grabbed_ || accessibility_.isSecureInputOn(); }

std::optional<std::string> X11SecureInput::secureInputOwner() const {
  if (accessibility_.isSecureInputOn()) return accessibility_.secureInputOwner();
  if (grabbed_ && frontmostName_) return frontmostName_();
  return std::nullopt;
}

void X11SecureInput::lookAtBoundary() { grabbed_ = grabs_.heldByAnother(); }

void X11SecureInput::poll() {
  lookAtBoundary();
  accessibility_.reconnect();
  if (!accessibility_.available()) {
    gap_ = Gap::noAccessibilityBus;
    return;
  }
  gap_ = Gap::none;
  std::optional<WindowInfo> front = active_.current();
  if (front && front->properties.pid && !accessibility_.hasApplication(*front->properties.pid))
    gap_ = Gap::frontmostNotOnBus;
}

} // namespace platform::x11
