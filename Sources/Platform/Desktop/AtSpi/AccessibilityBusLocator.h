// Where the accessibility bus is, found as every AT-SPI client (libatspi among them) finds it:
// the address in AT_SPI_BUS_ADDRESS, else the root window's AT_SPI_BUS property (set by the bus
// launcher; it serves a program that has no session bus), else the answer of the session bus's
// org.a11y.Bus to GetAddress (which starts the launcher when needed). Knowing the address lets a
// client see that the bus it is connected to is no longer the session's one: the launcher ended
// and another started (its old bus may live on with nobody else on it).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::atspi {

struct AccessibilityBusLocator {
  std::optional<std::string> environmentAddress;                  // AT_SPI_BUS_ADDRESS
  std::function<std::optional<std::string>()> rootWindowProperty; // AT_SPI_BUS
  std::function<std::optional<std::string>()> sessionBusAnswer;   // org.a11y.Bus GetAddress

  // None when no way gives an address; empty texts count as none.
  std::optional<std::string> locate() const;
};

} // namespace platform::atspi
