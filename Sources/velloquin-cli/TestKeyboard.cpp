#include "velloquin-cli/TestKeyboard.h"

#include "Platform/Desktop/X11/X11Keyboard.h"

namespace cli {

namespace {

class X11TestKeyboard final : public TestKeyboard {
public:
  void postKey(std::uint16_t code, bool down, std::uint64_t flags) override {
    keyboard_.postKey(code, down, flags);
  }
  void postModifier(std::uint16_t code, bool down, std::uint64_t) override {
    keyboard_.postModifier(code, down);
  }
  std::vector<std::vector<std::string>> sourceLanguages() override { return keyboard_.groupLanguages(); }
  void selectSource(std::size_t index) override { keyboard_.lockGroup(static_cast<unsigned>(index)); }
  std::optional<std::vector<std::string>> currentLanguages() override {
    std::vector<std::vector<std::string>> groups = keyboard_.groupLanguages();
    unsigned current = keyboard_.currentGroup();
    if (current >= groups.size()) return std::nullopt;
    return groups[current];
  }
  std::string frontmostID() override { return keyboard_.frontmostApplicationId(); }

private:
  platform::x11::X11Keyboard keyboard_;
};

} // namespace

std::unique_ptr<TestKeyboard> openKeyboard() { return std::make_unique<X11TestKeyboard>(); }

} // namespace cli
