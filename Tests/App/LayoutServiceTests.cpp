#include "VelloquinApp/LayoutService.h"

#include "Platform/Desktop/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

using namespace platform::desktop;
using velloquin::LayoutService;

constexpr std::optional<std::string> none = std::nullopt;

// Every group of the us,ru keymap: letters with Shift and Caps Lock, digits, the punctuation keys
// that type Russian letters, and the keys that type no character.
TEST(LayoutService, CharacterInBothGroups) {
  SimulatedDesktop desktop;
  LayoutService layouts(desktop.inputSources());
  struct Case {
    std::uint32_t group;
    std::uint16_t keyCode;
    bool shift;
    bool capsLock;
    std::optional<std::string> character;
  };
  const Case cases[] = {
      // Letters: lower, Shift, Caps Lock, and both (Shift undoes Caps Lock).
      {0, 5, false, false, "g"},
      {0, 5, true, false, "G"},
      {0, 5, false, true, "G"},
      {0, 5, true, true, "g"},
      {1, 5, false, false, "п"},
      {1, 5, true, false, "П"},
      {1, 5, false, true, "П"},
      {1, 5, true, true, "п"},
      {0, 45, false, false, "n"},
      {1, 45, false, false, "т"},
      // Digits, and what Shift gives on them in each layout.
      {0, 18, false, false, "1"},
      {0, 20, true, false, "#"},
      {1, 20, true, false, "№"},
      {1, 29, false, false, "0"},
      {1, 29, false, true, "0"},
      // The 14 punctuation keys of the Latin layout that are letters in the Russian one.
      {0, 33, false, false, "["},
      {1, 33, false, false, "х"},
      {1, 30, false, false, "ъ"},
      {1, 41, false, false, "ж"},
      {1, 39, false, false, "э"},
      {1, 43, false, false, "б"},
      {1, 47, false, false, "ю"},
      {1, 50, false, false, "ё"},
      {1, 33, true, false, "Х"},
      {1, 30, true, false, "Ъ"},
      {1, 41, true, false, "Ж"},
      {1, 39, true, false, "Э"},
      {1, 43, true, false, "Б"},
      {1, 47, true, false, "Ю"},
      {1, 50, true, false, "Ё"},
      {0, 50, true, false, "~"},
      {0, 39, true, false, "\""},
      {1, 44, false, false, "."},
      {1, 44, true, false, ","},
      // No character: Space, Tab, Return, Escape, Backspace, Delete (U+007F), arrows, F1, a gap
      // in the virtual codes, the no-virtual-key value, and the modifiers.
      {0, 49, false, false, none},
      {1, 49, true, false, none},
      {0, 48, false, false, none},
      {0, 36, false, false, none},
      {0, 53, false, false, none},
      {0, 51, false, false, none},
      {0, 117, false, false, none},
      {1, 117, true, true, none},
      {0, 123, false, false, none},
      {0, 122, false, false, none},
      {0, 52, false, false, none},
      {0, kNoVirtualKey, false, false, none},
      {0, vk::shift, false, false, none},
      {0, vk::capsLock, false, false, none},
      // The keypad types digits and operators (Num Lock off: the keymap's default level).
      {0, 67, false, false, "*"},
      {1, 69, false, false, "+"},
  };
  for (const Case& c : cases) {
    desktop.setGroup(c.group);
    EXPECT_EQ(layouts.character(c.keyCode, c.shift, c.capsLock), c.character)
        << "group " << c.group << " key " << c.keyCode << (c.shift ? " shift" : "")
        << (c.capsLock ? " caps" : "");
  }
}

// A dead key types nothing and leaves nothing behind: the next key is translated on its own.
TEST(LayoutService, DeadKeyGivesNoCharacterAndNoLaterAccent) {
  SimulatedDesktop desktop(SimulatedDesktop::Options{{{"us", "intl", "", {}, {}}}});
  LayoutService layouts(desktop.inputSources());
  EXPECT_EQ(layouts.character(39, false, false), none); // ' is dead_acute in us(intl)
  EXPECT_EQ(layouts.character(14, false, false), "e");
  EXPECT_EQ(layouts.character(39, true, false), none); // " is dead_diaeresis
  EXPECT_EQ(layouts.character(32, false, false), "u");
}

// A layout of our own: keys whose output takes two UTF-16 units, or two symbols, type nothing.
class CustomKeymap final : public InputSources {
public:
  explicit CustomKeymap(std::string symbols) {
    const std::string text =
        "xkb_keymap { xkb_keycodes { include \"evdev\" }; xkb_types { include \"complete\" };"
        " xkb_compat { include \"complete\" }; xkb_symbols { include \"pc+us\" " +
        symbols + " }; };";
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_keymap* keymap = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (keymap) keymap_ = std::make_unique<XkbKeymap>(keymap);
  }
  std::vector<InputSource> keyboardSources() const override { return {}; }
  std::optional<InputSource> currentSource() const override { return std::nullopt; }
  void select(const InputSource&) override {}
  std::optional<KeyboardLayout> currentKeyboardLayout() const override {
    if (!keymap_) return std::nullopt;
    return KeyboardLayout{keymap_.get(), 0};
  }
  Subscription observeChanges(std::function<void()>) override { return {}; }
  bool compiled() const { return keymap_ != nullptr; }

private:
  std::unique_ptr<XkbKeymap> keymap_;
};

TEST(LayoutService, OutputBeyondOneUtf16UnitOrOneSymbolGivesNone) {
  CustomKeymap custom("key <AC01> { [ U1F600, U20AC ] }; key <AC02> { [ { a, b }, U00E9 ] };");
  ASSERT_TRUE(custom.compiled());
  LayoutService layouts(custom);
  EXPECT_EQ(layouts.character(0, false, false), none); // 😀 needs two UTF-16 units
  EXPECT_EQ(layouts.character(0, true, false), "€");
  EXPECT_EQ(layouts.character(1, false, false), none); // two symbols on one level
  EXPECT_EQ(layouts.character(1, true, false), "é");
  EXPECT_EQ(layouts.character(2, false, false), "d"); // the rest of the layout is us
  EXPECT_EQ(layouts.currentLanguage(), none);         // no current source
}

TEST(LayoutService, NoKeymapGivesNoCharacter) {
  CustomKeymap broken("this is not a symbols section");
  ASSERT_FALSE(broken.compiled());
  LayoutService layouts(broken);
  EXPECT_EQ(layouts.character(5, false, false), none);
}

SimulatedDesktop::Source source(std::string layout, std::string variant, std::vector<std::string> languages,
                                std::optional<bool> asciiCapable = std::nullopt) {
  return {std::move(layout), std::move(variant), "", std::move(languages), asciiCapable};
}

TEST(LayoutService, SourceForALanguage) {
  struct Case {
    const char* what;
    std::vector<SimulatedDesktop::Source> sources;
    const char* language;
    std::optional<std::string> chosen; // the source's id
  };
  const Case cases[] = {
      {"the default pair", {source("us", "", {}), source("ru", "", {})}, "ru", "ru"},
      {"the default pair", {source("us", "", {}), source("ru", "", {})}, "en", "us"},
      {"only the second English source is ASCII-capable",
       {source("ru", "", {"en"}), source("us", "dvorak", {"en"}), source("ru", "", {"ru"})},
       "en",
       "us(dvorak)"},
      {"no English source is ASCII-capable: the first",
       {source("us", "", {"en"}, false), source("us", "dvorak", {"en"}, false)},
       "en",
       "us"},
      {"a Russian source need not be ASCII-capable",
       {source("us", "", {"ru"}), source("de", "", {"ru"})},
       "ru",
       "us"},
      // The conversion's keys: a group that types its letters there comes first.
      {"ЙЦУКЕН before a source listed first",
       {source("us", "", {"ru"}), source("ru", "", {"ru"})},
       "ru",
       "ru"},
      {"ЙЦУКЕН after the phonetic one",
       {source("us", "", {}), source("ru", "phonetic", {}), source("ru", "", {})},
       "ru",
       "ru"},
      {"only a phonetic one", {source("us", "", {}), source("ru", "phonetic", {})}, "ru", "ru(phonetic)"},
      {"QWERTY after Dvorak",
       {source("us", "dvorak", {"en"}), source("ru", "", {}), source("us", "", {})},
       "en",
       "us"},
      {"only Dvorak", {source("us", "dvorak", {"en"}), source("ru", "", {})}, "en", "us(dvorak)"},
      {"ru listed second only", {source("us", "", {"en", "ru"}), source("us", "dvorak", {"en"})}, "ru", none},
      {"compared exactly", {source("us", "", {}), source("ru", "", {})}, "EN", none},
      {"a source without languages is no candidate",
       {source("us", "", {}), source("de", "", {})},
       "de",
       none},
      {"a language no source has", {source("us", "", {}), source("ru", "", {})}, "uk", none},
  };
  for (const Case& c : cases) {
    SimulatedDesktop desktop(SimulatedDesktop::Options{c.sources});
    LayoutService layouts(desktop.inputSources());
    std::optional<InputSource> chosen = layouts.source(c.language);
    EXPECT_EQ(chosen ? std::optional<std::string>(chosen->id) : none, c.chosen)
        << c.what << ": " << c.language;
  }
}

TEST(LayoutService, WhetherTheSourceTypesTheConversionAtItsKeys) {
  struct Case {
    std::vector<SimulatedDesktop::Source> sources;
    const char* language;
    bool types;
  };
  const Case cases[] = {
      {{source("us", "", {}), source("ru", "", {})}, "en", true},
      {{source("us", "", {}), source("ru", "", {})}, "ru", true},
      {{source("us", "", {}), source("ru", "phonetic", {})}, "ru", false},
      {{source("us", "", {}), source("ru", "typewriter", {})},
       "ru",
       false}, // ЙЦУКЕН letters, ё and others moved
      {{source("us", "dvorak", {"en"}), source("ru", "", {})}, "en", false},
      {{source("gb", "", {"en"}), source("ru", "", {})}, "en", true}, // the letters are where QWERTY has them
      {{source("us", "", {})}, "ru", false},                          // no source at all
      {{source("us", "", {}), source("ru", "", {})}, "de", false},
  };
  for (const Case& c : cases) {
    SimulatedDesktop desktop(SimulatedDesktop::Options{c.sources});
    LayoutService layouts(desktop.inputSources());
    EXPECT_EQ(layouts.typesConversion(c.language), c.types)
        << c.sources.back().layout << "(" << c.sources.back().variant << ") " << c.language;
  }
}

TEST(LayoutService, CurrentLanguageFollowsEveryChange) {
  SimulatedDesktop desktop(
      SimulatedDesktop::Options{{source("us", "", {}), source("ru", "", {}), source("de", "", {})}});
  LayoutService layouts(desktop.inputSources());
  EXPECT_EQ(layouts.currentLanguage(), "en");
  EXPECT_EQ(layouts.keyboardSources().size(), 3u);
  EXPECT_EQ(layouts.keyboardSources()[1].name, "Russian");
  layouts.select(*layouts.source("ru"));
  EXPECT_EQ(layouts.currentLanguage(), "ru");
  EXPECT_EQ(layouts.character(5, false, false), "п");
  desktop.setGroup(0); // the user switches back
  EXPECT_EQ(layouts.currentLanguage(), "en");
  EXPECT_EQ(layouts.character(5, false, false), "g");
  desktop.setGroup(2); // a source without a language
  EXPECT_EQ(layouts.currentLanguage(), none);
}

} // namespace
