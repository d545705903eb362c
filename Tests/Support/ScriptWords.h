// The words of a line of a test script that a person reads (the engine's, the desktop's): split
// at spaces, a text in double quotes one word with its escapes (\n, \t, \", \\) undone; and a
// text shown back the same way in a failure message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Throws std::invalid_argument for a quote that is not closed.
std::vector<std::string> scriptWords(std::string_view line);
// In double quotes, with line feeds and tabs as \n and \t.
std::string showText(std::string_view text);

} // namespace testing_support
