#include "Platform/Desktop/KeyTable.h"
#include "Platform/Desktop/XkbKeymap.h"
#include "velloquin-cli/KeyEvents.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <set>

namespace {

using namespace platform::desktop;

// Every key of the tool's US table goes to a physical key and back, and that physical key types
// the same character in the us layout with the same Shift.
TEST(KeyTable, EveryUsKeyRoundTripsAndTypesItsCharacter) {
  auto keymap = XkbKeymap::create({});
  for (const auto& [character, key] : cli::usKeys()) {
    std::optional<std::uint16_t> physical = KeyTable::physicalKey(key.code);
    ASSERT_TRUE(physical) << "'" << character << "' key " << key.code;
    EXPECT_EQ(KeyTable::keyCode(*physical), key.code) << character;
    char32_t typed = keymap->character(*physical, 0, key.needsShift, false);
    // Return types a carriage return on Linux; the tool's table files it under the line feed.
    char32_t expected = character == "\n" ? U'\r' : static_cast<char32_t>(static_cast<unsigned char>(character[0]));
    EXPECT_EQ(typed, expected) << "'" << character << "' key " << key.code;
  }
}

TEST(KeyTable, RowsAreABijectionAndLookupsOfMissingKeysGiveNone) {
  std::set<std::uint16_t> physical, virtualKeys;
  for (const KeyTable::Row& row : KeyTable::rows()) {
    EXPECT_TRUE(physical.insert(row.physicalKey).second) << row.physicalKey;
    EXPECT_TRUE(virtualKeys.insert(row.keyCode).second) << row.keyCode;
    EXPECT_EQ(KeyTable::keyCode(row.physicalKey), row.keyCode);
    EXPECT_EQ(KeyTable::physicalKey(row.keyCode), row.physicalKey);
  }
  EXPECT_EQ(KeyTable::keyCode(KEY_RESERVED), kNoVirtualKey);
  EXPECT_EQ(KeyTable::keyCode(KEY_COMPOSE), kNoVirtualKey); // the menu key has no virtual key
  EXPECT_EQ(KeyTable::keyCode(KEY_FN), kNoVirtualKey);      // past the table's range
  EXPECT_EQ(KeyTable::keyCode(0xFFFF), kNoVirtualKey);
  EXPECT_EQ(KeyTable::physicalKey(52), std::nullopt); // a gap in the virtual codes
  EXPECT_EQ(KeyTable::physicalKey(kNoVirtualKey), std::nullopt);
}

// The Linux Control key is the shortcut modifier (Command), Alt is Option, Super is Control.
TEST(KeyTable, ModifiersAndNamedKeys) {
  struct Case {
    std::uint16_t physical;
    std::uint16_t keyCode;
    std::uint64_t flag;
    std::uint64_t device;
  };
  const Case cases[] = {
      {KEY_LEFTSHIFT, vk::shift, flag::shift, flag::leftShift},
      {KEY_RIGHTSHIFT, vk::rightShift, flag::shift, flag::rightShift},
      {KEY_LEFTCTRL, vk::command, flag::command, flag::leftCommand},
      {KEY_RIGHTCTRL, vk::rightCommand, flag::command, flag::rightCommand},
      {KEY_LEFTALT, vk::option, flag::option, flag::leftOption},
      {KEY_RIGHTALT, vk::rightOption, flag::option, flag::rightOption},
      {KEY_LEFTMETA, vk::control, flag::control, flag::leftControl},
      {KEY_RIGHTMETA, vk::rightControl, flag::control, flag::rightControl},
      {KEY_CAPSLOCK, vk::capsLock, 0, 0},
      {KEY_BACKSPACE, vk::backspace, 0, 0},
      {KEY_ESC, vk::escape, 0, 0},
      {KEY_TAB, vk::tab, 0, 0},
      {KEY_SPACE, vk::space, 0, 0},
      {KEY_ENTER, vk::returnKey, 0, 0},
      {KEY_DELETE, vk::forwardDelete, 0, 0},
      {KEY_LEFT, vk::left, 0, 0},
      {KEY_RIGHT, vk::right, 0, 0},
      {KEY_DOWN, vk::down, 0, 0},
      {KEY_UP, vk::up, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyTable::keyCode(c.physical), c.keyCode) << c.physical;
    std::optional<ModifierFlags> flags = modifierFlags(c.keyCode);
    EXPECT_EQ(flags ? flags->flag : 0, c.flag) << c.keyCode;
    EXPECT_EQ(flags ? flags->device : 0, c.device) << c.keyCode;
    EXPECT_EQ(isModifierKey(c.keyCode), c.flag != 0 || c.keyCode == vk::capsLock) << c.keyCode;
  }
}

} // namespace
