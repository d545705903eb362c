// The column forms of the tool's reports. Widths count UTF-16 code units (one per Latin or
// Cyrillic letter), as the report layout is defined.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// Exactly `width` units: spaces appended, or the text cut to its first `width` units (a character
// that would straddle the cut is dropped and the gap filled with a space).
std::string fitted(std::string_view text, std::size_t width);
// Spaces prepended up to `width` units; a longer text stays whole.
std::string rightAligned(std::string_view text, std::size_t width);
// The measure times 100 as "%5.1f%%": " 97.3%", "  0.0%", "100.0%".
std::string percent(double measure);
// "%+.3f": always signed, three decimals.
std::string signedFixed3(double value);

} // namespace cli
