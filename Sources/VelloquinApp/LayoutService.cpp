#include "VelloquinApp/LayoutService.h"

#include <algorithm>

#include "Platform/Desktop/KeyTable.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"

namespace velloquin {

using platform::desktop::InputSource;

namespace {

// The keys that carry letters on QWERTY or ЙЦУКЕН (evdev codes) and what QWERTY types there.
struct LetterKey {
  std::uint16_t physicalKey;
  char qwerty;
};
constexpr LetterKey kLetterKeys[] = {
    {16, 'q'}, {17, 'w'}, {18, 'e'}, {19, 'r'}, {20, 't'},  {21, 'y'}, {22, 'u'}, {23, 'i'}, {24, 'o'},
    {25, 'p'}, {26, '['}, {27, ']'}, {30, 'a'}, {31, 's'},  {32, 'd'}, {33, 'f'}, {34, 'g'}, {35, 'h'},
    {36, 'j'}, {37, 'k'}, {38, 'l'}, {39, ';'}, {40, '\''}, {41, '`'}, {44, 'z'}, {45, 'x'}, {46, 'c'},
    {47, 'v'}, {48, 'b'}, {49, 'n'}, {50, 'm'}, {51, ','},  {52, '.'}};

} // namespace

std::optional<std::string> LayoutService::currentLanguage() const {
  std::optional<InputSource> current = sources_.currentSource();
  if (!current || current->languages.empty()) return std::nullopt;
  return current->languages.front();
}

std::vector<InputSource> LayoutService::keyboardSources() const { return sources_.keyboardSources(); }

std::optional<InputSource> LayoutService::source(std::string_view language) const {
  std::vector<InputSource> sources = sources_.keyboardSources();
  std::optional<std::size_t> chosen, first;
  for (std::size_t i = 0; i < sources.size() && !chosen; ++i) {
    const InputSource& candidate = sources[i];
    if (candidate.languages.empty() || candidate.languages.front() != language) continue;
    if (typesConversion(i, language))
      chosen = i;
    else if (!first || (language == "en" && candidate.asciiCapable && !sources[*first].asciiCapable))
      first = i;
  }
  if (!chosen) chosen = first;
  if (!chosen) return std::nullopt;
  return std::move(sources[*chosen]);
}

bool LayoutService::typesConversion(std::string_view language) const {
  std::vector<InputSource> sources = sources_.keyboardSources();
  const std::optional<InputSource> chosen = source(language);
  if (!chosen) return false;
  for (std::size_t i = 0; i < sources.size(); ++i)
    if (sources[i] == *chosen) return typesConversion(i, language);
  return false;
}

bool LayoutService::typesConversion(std::size_t group, std::string_view language) const {
  const std::optional<platform::desktop::KeyboardLayout> layout = sources_.currentKeyboardLayout();
  if (!layout || !layout->keymap || group >= layout->keymap->groupCount()) return false;
  const bool russian = language == "ru";
  if (!russian && language != "en") return false;
  for (const LetterKey& key : kLetterKeys) {
    const std::string qwerty(1, key.qwerty);
    const bool latinLetter = key.qwerty >= 'a' && key.qwerty <= 'z';
    if (!russian && !latinLetter) continue;
    const std::string expected =
        russian ? zarn::LayoutMap::convert(qwerty, zarn::LayoutMap::Script::cyrillic) : qwerty;
    const char32_t c =
        layout->keymap->character(key.physicalKey, static_cast<std::uint32_t>(group), false, false);
    std::string typed;
    if (c) zarn::unicode::appendScalar(typed, c);
    if (typed != expected) return false;
  }
  return true;
}

void LayoutService::select(const InputSource& source) const { sources_.select(source); }

std::optional<std::string> LayoutService::character(std::uint16_t keyCode, bool shift, bool capsLock) const {
  return character(keyCode, shift, capsLock, std::optional<std::uint32_t>());
}

std::optional<std::string> LayoutService::character(std::uint16_t keyCode, bool shift, bool capsLock,
                                                    std::string_view language) const {
  const std::optional<platform::desktop::InputSource> wanted = source(language);
  if (!wanted) return std::nullopt;
  const std::vector<platform::desktop::InputSource> sources = keyboardSources();
  const auto it = std::find(sources.begin(), sources.end(), *wanted);
  if (it == sources.end()) return std::nullopt;
  return character(keyCode, shift, capsLock, static_cast<std::uint32_t>(it - sources.begin()));
}

std::optional<std::string> LayoutService::character(std::uint16_t keyCode, bool shift, bool capsLock,
                                                    std::optional<std::uint32_t> group) const {
  const std::optional<std::uint16_t> physicalKey = platform::desktop::KeyTable::physicalKey(keyCode);
  if (!physicalKey) return std::nullopt;
  const std::optional<platform::desktop::KeyboardLayout> layout = sources_.currentKeyboardLayout();
  if (!layout || !layout->keymap) return std::nullopt;
  const char32_t c = layout->keymap->character(*physicalKey, group.value_or(layout->group), shift, capsLock);
  // 0 is no character; past U+FFFF it would take two UTF-16 units.
  if (c < 0x20 || c == 0x7F || c > 0xFFFF || zarn::unicode::isWhitespace(c)) return std::nullopt;
  std::string character;
  zarn::unicode::appendScalar(character, c);
  return character;
}

} // namespace velloquin
