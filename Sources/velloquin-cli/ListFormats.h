// Two line formats of outside files that the model commands read: the word-form lists of the
// corpus folder (build-open) and the key of a case line (the journal export compares new case
// lines with the lines of personal.tsv by it). They take any text; nothing here throws.
#pragma once

#include "Text/StringMap.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The lines of a form list (split at line feeds, empty ones dropped), lower-cased, keeping only
// those whose every character is a letter: a hyphen, apostrophe, digit, space or carriage return
// drops a line. In text order, repeats kept.
std::vector<std::string> formListWords(std::string_view text);

// The last tab-separated piece of a line, empty pieces dropped (for a case line, its word field);
// the empty text for a line without pieces.
std::string_view caseLineKey(std::string_view line);
// The keys (in NFC) of the non-empty lines of a case file; a trailing carriage return is no part
// of a line, so a file saved with CRLF line ends gives the same keys.
zarn::StringSet caseFileKeys(std::string_view text);

} // namespace cli
