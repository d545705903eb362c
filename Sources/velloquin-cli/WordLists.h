// The two word-list formats the tool reads: the list of add-words (any line break, each line
// trimmed of spaces and tabs) and the system word list that the English sample comes from. Both
// take text that may be anything; nothing here throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The lines of `text`, split at line feed, vertical tab, form feed, carriage return (a carriage
// return and line feed count as one break), next line, line separator and paragraph separator;
// each trimmed of tabs and space separators (the space, the no-break space, …); without the empty
// ones; in text order, repeats kept.
std::vector<std::string> wordListLines(std::string_view text);

// The lines of `text` (split at line feeds) that can be sampled: at least two characters, already
// lower case, letters only; in text order, repeats kept. Text that is not UTF-8 has none.
std::vector<std::string> sampleableWords(std::string_view text);

} // namespace cli
