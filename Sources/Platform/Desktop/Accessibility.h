// The accessibility services: whether this process may watch the keyboard at all, and the text
// selected in the focused application (AT-SPI on Linux). Main loop's thread only; nothing throws.
#pragma once

#include <optional>
#include <string>

namespace platform::desktop {

class Accessibility {
public:
  virtual ~Accessibility() = default;

  // True when the event tap can be created.
  virtual bool isTrusted() const = 0;
  // Tells the user how to grant what isTrusted() lacks (this desktop has no prompt for it).
  virtual void requestTrust() = 0;
  // The focused object's selected text. None on failure, after `timeoutSeconds` without an
  // answer, for an object that holds no text, and for an empty selection.
  virtual std::optional<std::string> selectedText(double timeoutSeconds) = 0;
};

} // namespace platform::desktop
