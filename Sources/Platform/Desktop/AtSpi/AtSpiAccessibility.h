// The focused accessible object of the desktop, through AT-SPI (the accessibility bus that the
// D-Bus session starts): its selected text, and whether it is a password field, which is what
// secure input means here. The focus is followed through focus events, delivered by the GLib
// main loop of the thread that created this object; when none has arrived, or the object it
// named lost the focus, the active windows of the accessible applications are searched (a
// handful of round trips per application). Every call waits at most its timeout for each answer;
// failures, timeouts, objects without text, password fields and empty selections give none.
//
// Secure input asks nothing of the applications while the focus is not a password field (the
// role of an object is kept once read), so the engine may ask at every key; while it is one, the
// focus is checked again, so a password window that closed without a focus event does not keep
// secure input on. Whether the event tap can be created is the backend's to say (`Trust`).
// Main loop's thread only. Construction never throws: without an accessibility bus
// `available()` is false, and then there is no selection and no secure input.
#pragma once

#include "Platform/Desktop/Accessibility.h"
#include "Platform/Desktop/SecureInput.h"

#include <chrono>
#include <functional>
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

  explicit AtSpiAccessibility(Trust trust = {});
  ~AtSpiAccessibility() override;
  AtSpiAccessibility(const AtSpiAccessibility&) = delete;
  AtSpiAccessibility& operator=(const AtSpiAccessibility&) = delete;

  bool available() const { return available_; }

  bool isTrusted() const override { return trust_.isTrusted && trust_.isTrusted(); }
  void requestTrust() override {
    if (trust_.request) trust_.request();
  }
  std::optional<std::string> selectedText(double timeoutSeconds) override;
  std::optional<std::string> selectedText(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));
  // Whether the focused object has the password-text role, searching for it when needed.
  bool focusedIsPassword(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));

  bool isSecureInputOn() const override;
  // The name of the accessible application that holds the password field.
  std::optional<std::string> secureInputOwner() const override;

private:
  static void onFocus(AtspiEvent* event, void* self);
  // The focused object, with a reference the caller drops; null when none is found.
  AtspiAccessible* focused();
  void setFocus(AtspiAccessible* object);
  // The followed focus when it is a password field that still has the focus.
  AtspiAccessible* passwordFocus() const;

  Trust trust_;
  bool available_ = false;
  AtspiEventListener* listener_ = nullptr;
  AtspiAccessible* focus_ = nullptr;
  bool searched_ = false; // the focus was looked for once without an event
};

} // namespace platform::atspi
