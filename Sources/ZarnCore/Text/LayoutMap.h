// Which character the same physical key gives on the US QWERTY and the Russian ЙЦУКЕН layouts,
// and which script a text is written in. Pure functions over two constant 73-character sides;
// the maps are built once, on first use, from any thread. Nothing here fails.
#pragma once

#include "Text/StringMap.h"

#include <string>
#include <string_view>
#include <vector>

namespace zarn {

class LayoutMap {
public:
  enum class Script { latin, cyrillic, neutral };

  LayoutMap() = delete;

  // Latin letters A-Z/a-z against scalars of U+0400-U+04FF; more Cyrillic wins, a tie with at
  // least one Latin letter is Latin, no letter of either is neutral.
  static Script script(std::string_view text) noexcept;
  // Converts every character that is a key of the map chosen by the text's own script.
  static std::string convert(std::string_view text);
  // Converts toward `target` (cyrillic: en→ru; latin or neutral: ru→en), whatever the text is.
  static std::string convert(std::string_view text, Script target);

  static const std::vector<std::string>& en();
  static const std::vector<std::string>& ru();
  static const StringMap<std::string>& enToRu();
  static const StringMap<std::string>& ruToEn();
};

} // namespace zarn
