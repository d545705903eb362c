#include "VelloquinApp/LayoutService.h"

#include <algorithm>

#include "Platform/Desktop/KeyTable.h"
#include "Text/Unicode.h"

namespace velloquin {

using platform::desktop::InputSource;

std::optional<std::string> LayoutService::currentLanguage() const {
  std::optional<InputSource> current = sources_.currentSource();
  if (!current || current->languages.empty()) return std::nullopt;
  return current->languages.front();
}

std::vector<InputSource> LayoutService::keyboardSources() const { return sources_.keyboardSources(); }

std::optional<InputSource> LayoutService::source(std::string_view language) const {
  std::optional<InputSource> first;
  for (InputSource& candidate : sources_.keyboardSources()) {
    if (candidate.languages.empty() || candidate.languages.front() != language) continue;
    if (language != "en" || candidate.asciiCapable) return std::move(candidate);
    if (!first) first = std::move(candidate);
  }
  return first;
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
