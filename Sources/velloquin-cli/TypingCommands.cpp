// layout and type drive the keyboard for demonstrations and manual tests of the application:
// input sources by language, and text typed as real key presses at US key positions, with
// tokens in braces for modifier gestures, word selection, Backspace, Return and pauses. Every
// wait goes through the context's clock.
#include "Text/Unicode.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/KeyEvents.h"
#include "velloquin-cli/TestKeyboard.h"

#include <limits>

namespace cli {

namespace {

constexpr double kKeyEventWait = 0.012;
constexpr double kModifierEventWait = 0.020;
constexpr std::uint32_t kTapHold = 60'000; // µs
constexpr double kFrontmostInterval = 0.15;
// This desktop's word-selection shortcut, Shift+Control+Left (Control is the Command flag).
constexpr std::uint64_t kSelectWordFlags = 0x20000 | 0x100000;

struct TypingStopped {
  std::string frontmost;
};

class Typist {
public:
  Typist(Context& context, TestKeyboard& keyboard) : context_(context), keyboard_(keyboard) {}

  void wait(double seconds) { context_.clock.sleep(seconds); }

  void keyPress(std::uint16_t code, std::uint64_t flags) {
    keyboard_.postKey(code, true, flags);
    wait(kKeyEventWait);
    keyboard_.postKey(code, false, flags);
    wait(kKeyEventWait);
  }

  void postModifiers(const std::vector<ModifierKey>& keys, std::uint32_t holdMicroseconds) {
    const double hold = holdMicroseconds / 1e6;
    if (keys.empty()) {
      wait(hold);
      return;
    }
    std::uint64_t flags = 0;
    for (const ModifierKey& key : keys) {
      flags |= key.flags | key.device;
      keyboard_.postModifier(key.code, true, flags);
      wait(kModifierEventWait);
    }
    wait(hold);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
      flags &= ~(key->flags | key->device);
      keyboard_.postModifier(key->code, false, flags);
      wait(kModifierEventWait);
    }
  }

  void token(std::string_view name) {
    if (name == "dshift") {
      postModifiers({leftShift}, kTapHold);
      wait(0.120);
      postModifiers({leftShift}, kTapHold);
      wait(0.900);
    } else if (name == "shift") {
      postModifiers({leftShift}, kTapHold);
      wait(0.700);
    } else if (name == "rshift") {
      postModifiers({rightShift}, kTapHold);
      wait(0.700);
    } else if (name == "bothshift") {
      postModifiers({leftShift, rightShift}, kTapHold);
      wait(0.500);
    } else if (name == "opt") {
      postModifiers({leftOption}, kTapHold);
      wait(0.900);
    } else if (name == "selword") {
      keyPress(123, kSelectWordFlags);
      wait(0.150);
    } else if (name == "bs") {
      keyPress(51, 0);
    } else if (name == "ret") {
      keyPress(36, 0);
    } else if (name == "pause") {
      wait(0.800);
    } else if (name.starts_with("sleep:")) {
      if (auto ms = readInteger(name.substr(6)); ms && *ms >= 0) wait(static_cast<double>(*ms) / 1000.0);
    }
  }

  void checkFrontmost(const std::string& only) {
    if (context_.clock.uptime() - lastCheck_ <= kFrontmostInterval) return;
    std::string frontmost = keyboard_.frontmostID();
    if (zarn::unicode::lower(frontmost) != zarn::unicode::lower(only)) throw TypingStopped{frontmost};
    lastCheck_ = context_.clock.uptime();
  }

  void type(const std::string& text, std::int64_t delay, const std::optional<std::string>& only) {
    const std::vector<std::string_view> characters = zarn::unicode::characters(text);
    const double perCharacter = static_cast<double>(delay) / 1000.0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (only) checkFrontmost(*only);
      const std::string_view character = characters[i];
      if (character == "{") {
        std::size_t close = i + 1;
        while (close < characters.size() && characters[close] != "}") ++close;
        if (close < characters.size()) {
          std::string name;
          for (std::size_t j = i + 1; j < close; ++j) name += characters[j];
          token(name);
          i = close;
          continue;
        }
      }
      auto key = usKeys().find(character);
      if (key == usKeys().end()) continue;
      keyPress(key->second.code, key->second.needsShift ? 0x20000 : 0);
      const bool space = character == " " || character == "\n" || character == "\t";
      wait(space ? perCharacter * 6 : perCharacter);
    }
  }

private:
  Context& context_;
  TestKeyboard& keyboard_;
  double lastCheck_ = -std::numeric_limits<double>::infinity();
};

} // namespace

void layoutCommand(Context& context, const std::vector<std::string>& args) {
  std::unique_ptr<TestKeyboard> keyboard = context.keyboard();
  if (args.size() >= 2) {
    std::vector<std::vector<std::string>> sources = keyboard->sourceLanguages();
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (!sources[i].empty() && sources[i].front() == args[1]) {
        keyboard->selectSource(i);
        break;
      }
    }
  }
  std::optional<std::vector<std::string>> current = keyboard->currentLanguages();
  context.out << (current && !current->empty() ? current->front() : "?") << '\n';
}

int typeCommand(Context& context, const std::vector<std::string>& args) {
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::int64_t delay = 90;
  std::optional<std::string> only;
  std::size_t first = 0;
  while (rest.size() - first > 2 && (rest[first] == "--delay" || rest[first] == "--only")) {
    if (rest[first] == "--delay") {
      if (auto read = readInteger(rest[first + 1]); read && *read >= 0) delay = *read;
    } else {
      only = rest[first + 1];
    }
    first += 2;
  }
  std::string text;
  for (std::size_t i = first; i < rest.size(); ++i) text += (i > first ? " " : "") + rest[i];

  std::unique_ptr<TestKeyboard> keyboard = context.keyboard();
  Typist typist(context, *keyboard);
  try {
    typist.type(text, delay, only);
  } catch (const TypingStopped& stopped) {
    context.out.flush();
    context.err << "type: stopped, " << stopped.frontmost << " is in front (expected " << *only << ")\n";
    context.err.flush();
    return 3;
  }
  return 0;
}

} // namespace cli
