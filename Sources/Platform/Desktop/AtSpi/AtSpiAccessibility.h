// The focused accessible object of the desktop, through AT-SPI (the accessibility bus that the
// D-Bus session starts): its selected text, and whether it is a password field, which is what
// secure input means here. The focus is followed from focus events, delivered by the GLib main
// loop of the thread that created this object, and checked and looked for again where events
// may have been lost (FocusFollower.h); the backend also says when the window in front changed.
// A search visits the active windows of the accessible applications (a handful of round trips
// per application). Every call waits at most its timeout for each answer; failures, timeouts,
// objects without text, password fields and empty selections give none.
//
// Whether the event tap can be created is the backend's to say (`Trust`). Main loop's thread
// only. Construction never throws: without an accessibility bus `available()` is false, and then
// there is no selection and no secure input. libatspi finds the bus as every client does
// (AT_SPI_BUS_ADDRESS, the root window's AT_SPI_BUS, the session bus's org.a11y.Bus), so also in
// a process without a session bus; reconnect() tries again while there was none (a session
// whose first accessible application starts after this program), and notices when the bus it
// was on went away or was replaced. libatspi cannot connect a second time in one process: the
// connection then stays lost (`lost()`), which the caller says.
#pragma once

#include "Platform/Clock.h"
#include "Platform/Desktop/Accessibility.h"
#include "Platform/Desktop/FocusFollower.h"
#include "Platform/Desktop/SecureInput.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiEvent AtspiEvent;

namespace platform::atspi {

class AtSpiAccessibility final : public desktop::Accessibility, public desktop::SecureInput {
public:
  struct Trust {
    std::function<bool()> isTrusted; // none: never trusted
    std::function<void()> request;   // tells the user what is missing
  };

  explicit AtSpiAccessibility(Trust trust = {}, const Clock& clock = SystemClock::shared());
  ~AtSpiAccessibility() override;
  AtSpiAccessibility(const AtSpiAccessibility&) = delete;
  AtSpiAccessibility& operator=(const AtSpiAccessibility&) = delete;

  bool available() const { return available_; }
  bool lost() const { return lost_; }

  bool isTrusted() const override { return trust_.isTrusted && trust_.isTrusted(); }
  void requestTrust() override {
    if (trust_.request) trust_.request();
  }
  std::optional<std::string> selectedText(double timeoutSeconds) override;
  std::optional<std::string> selectedText(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));
  // Whether the focused object has the password-text role, searching for it when needed.
  bool focusedIsPassword(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));

  bool isSecureInputOn() const override;
  // The name of the accessible application that holds the password field, else "pid N".
  std::optional<std::string> secureInputOwner() const override;

  // Connects when there was no bus yet; drops the connection (lost()) when it broke or `located`
  // (the bus's address as AccessibilityBusLocator finds it now, where libatspi would connect) is
  // not the bus of the connection. Not for the key path: libatspi's search for the bus opens a
  // display and may ask the session bus.
  void reconnect(const std::optional<std::string>& located = std::nullopt);
  // Whether an application with this process id is on the accessibility bus.
  bool hasApplication(long pid);

  // The window in front changed: its focus is looked for rather than awaited.
  void windowChanged();

private:
  using Object = std::shared_ptr<AtspiAccessible>;
  static void onFocus(AtspiEvent* event, void* self);
  void connect();
  void disconnect();

  Trust trust_;
  bool available_ = false;
  bool lost_ = false;
  std::optional<std::string> address_; // where the connection went, as located then
  AtspiEventListener* listener_ = nullptr;
  // Mutable: following the focus is how a const question is answered.
  mutable desktop::FocusFollower<Object> follower_;
};

} // namespace platform::atspi
