#include "Platform/Desktop/X11/X11SecureInput.h"

#include <X11/Xatom.h>

namespace platform::x11 {

std::optional<std::string> rootBusProperty(Connection& connection) {
  Connection::ErrorTrap trap(connection);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(connection.display(), connection.root(), connection.atom("AT_SPI_BUS"), 0, 1024,
                         False, XA_STRING, &type, &format, &count, &after, &data);
  std::optional<std::string> address;
  if (status == Success && data && format == 8 && count > 0)
    address = std::string(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  if (trap.failed()) return std::nullopt;
  return address;
}

X11SecureInput::X11SecureInput(Connection& connection, GMainContext* context,
                               atspi::AtSpiAccessibility& accessibility,
                               std::function<std::optional<std::string>()> frontmostName,
                               atspi::AccessibilityBusLocator bus)
    : grabs_(connection.name(), context), accessibility_(accessibility), active_(connection),
      frontmostName_(std::move(frontmostName)), bus_(std::move(bus)) {
  if (!bus_.rootWindowProperty)
    bus_.rootWindowProperty = [&connection] { return rootBusProperty(connection); };
}

bool X11SecureInput::isSecureInputOn() const { return grabbed_ || accessibility_.isSecureInputOn(); }

std::optional<std::string> X11SecureInput::secureInputOwner() const {
  if (accessibility_.isSecureInputOn()) return accessibility_.secureInputOwner();
  if (grabbed_ && frontmostName_) return frontmostName_();
  return std::nullopt;
}

void X11SecureInput::lookAtBoundary() { grabbed_ = grabs_.heldByAnother(); }

void X11SecureInput::poll() {
  lookAtBoundary();
  accessibility_.reconnect(bus_.locate());
  if (!accessibility_.available()) {
    gap_ = accessibility_.lost() ? Gap::accessibilityBusLost : Gap::noAccessibilityBus;
    return;
  }
  gap_ = Gap::none;
  std::optional<WindowInfo> front = active_.current();
  if (front && front->properties.pid && !accessibility_.hasApplication(*front->properties.pid))
    gap_ = Gap::frontmostNotOnBus;
}

} // namespace platform::x11
