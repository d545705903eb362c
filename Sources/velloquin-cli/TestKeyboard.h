// What the tool's `layout` and `type` drive: key events at virtual key codes, the keyboard's
// input sources and the frontmost application. The binary uses the X display (`openKeyboard`,
// which throws when there is none); tests pass a recording fake. Waiting is the Context's clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class TestKeyboard {
public:
  virtual ~TestKeyboard() = default;
  // A key event whose modifier state is exactly `flags`.
  virtual void postKey(std::uint16_t code, bool down, std::uint64_t flags) = 0;
  // A modifier key's own press or release; `flags` is the modifier state after it.
  virtual void postModifier(std::uint16_t code, bool down, std::uint64_t flags) = 0;
  // The language list of every enabled input source, in the system's order.
  virtual std::vector<std::vector<std::string>> sourceLanguages() = 0;
  virtual void selectSource(std::size_t index) = 0;
  // The language list of the current source; none when there is no current source.
  virtual std::optional<std::vector<std::string>> currentLanguages() = 0;
  // The frontmost application's id; "" when none is found.
  virtual std::string frontmostID() = 0;
};

// The keyboard of the X display named by $DISPLAY.
std::unique_ptr<TestKeyboard> openKeyboard();

} // namespace cli
