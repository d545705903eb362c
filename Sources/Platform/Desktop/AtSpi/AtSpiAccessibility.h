// The focused accessible object of the desktop, through AT-SPI (the accessibility bus that the
// D-Bus session starts): its selected text, and whether it is a password field. The focus is
// followed through focus events, delivered by the GLib main loop of the thread that created
// this object; when none has arrived, or the object it named lost the focus, the active windows
// of the accessible applications are searched. Every call waits at most its timeout for each
// answer; failures, timeouts, objects without text and empty selections give none.
// Construction never throws: without an accessibility bus `available()` is false.
#pragma once

#include <chrono>
#include <optional>
#include <string>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiEvent AtspiEvent;

namespace platform::atspi {

class AtSpiAccessibility {
public:
  AtSpiAccessibility();
  ~AtSpiAccessibility();
  AtSpiAccessibility(const AtSpiAccessibility&) = delete;
  AtSpiAccessibility& operator=(const AtSpiAccessibility&) = delete;

  bool available() const { return available_; }

  std::optional<std::string> selectedText(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));
  // Whether the focused object has the password-text role.
  bool focusedIsPassword(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));

private:
  static void onFocus(AtspiEvent* event, void* self);
  // The focused object, with a reference the caller drops; null when none is found.
  AtspiAccessible* focused();

  bool available_ = false;
  AtspiEventListener* listener_ = nullptr;
  AtspiAccessible* focus_ = nullptr;
};

} // namespace platform::atspi
