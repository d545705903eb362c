#include "Platform/Desktop/AtSpi/AccessibilityBusLocator.h"

namespace platform::atspi {

std::optional<std::string> AccessibilityBusLocator::locate() const {
  auto given = [](const std::optional<std::string>& address) { return address && !address->empty(); };
  if (given(environmentAddress)) return environmentAddress;
  if (rootWindowProperty)
    if (std::optional<std::string> address = rootWindowProperty(); given(address)) return address;
  if (sessionBusAnswer)
    if (std::optional<std::string> address = sessionBusAnswer(); given(address)) return address;
  return std::nullopt;
}

} // namespace platform::atspi
