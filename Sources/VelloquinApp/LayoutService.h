// The application's one window onto the keyboard input sources: the language of the current
// source, the sources the user can switch to, the source to select for a language, and the
// character a key types in the current layout. It keeps nothing: every answer is read from the
// desktop at the moment of the call, so a switch made by anyone shows at the next call.
//
// Characters: the virtual key goes through the key table to its physical key and through the
// current xkb group with Shift and Caps Lock alone (never Control, Option or Command). There is
// no character for a key without one, a dead key, a key that types more than one UTF-16 unit,
// whitespace, a control code (below U+0020) or U+007F (Delete; taken as a character it would end
// a word and count as a trailing key, so a later fix would erase one character too many).
//
// The conversion (LayoutMap) assumes the US QWERTY and the Russian ЙЦУКЕН keys: a word re-typed
// by its keys comes out right only in a group that types the letters there. So a source for a
// language is preferably one that does (typesConversion); where none does, the caller types the
// word as text. Sources stand for the keymap's groups in order (InputSources.h).
//
// Main loop's thread only (the re-typer hops there). Nothing throws.
#pragma once

#include "Platform/Desktop/InputSources.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin {

class LayoutService {
public:
  explicit LayoutService(platform::desktop::InputSources& sources) : sources_(sources) {}

  // The first language of the current source; none without a current source or languages.
  std::optional<std::string> currentLanguage() const;
  std::vector<platform::desktop::InputSource> keyboardSources() const;
  // Among the sources whose first language is `language` (compared exactly): the first that types
  // the conversion's letters for it; without one, for "en" the first ASCII-capable one, else the
  // first; for any other language the first. None without one.
  std::optional<platform::desktop::InputSource> source(std::string_view language) const;
  // Whether the source for `language` types the conversion's letters at their keys: for "en" the
  // Latin letters at the QWERTY keys, for "ru" the Cyrillic ones at the ЙЦУКЕН keys. False without
  // a source or a keymap.
  bool typesConversion(std::string_view language) const;
  // Asks for the source to become current; whether it did shows in currentLanguage().
  void select(const platform::desktop::InputSource& source) const;
  // One user-perceived character (UTF-8), or none.
  std::optional<std::string> character(std::uint16_t keyCode, bool shift, bool capsLock) const;
  // The same in the layout that source(language) selects (a source is its group of the keymap),
  // whichever is current; none without such a source.
  std::optional<std::string> character(std::uint16_t keyCode, bool shift, bool capsLock,
                                       std::string_view language) const;

private:
  std::optional<std::string> character(std::uint16_t keyCode, bool shift, bool capsLock,
                                       std::optional<std::uint32_t> group) const;
  bool typesConversion(std::size_t group, std::string_view language) const;

  platform::desktop::InputSources& sources_;
};

} // namespace velloquin
