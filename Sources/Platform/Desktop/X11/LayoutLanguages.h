// The languages an XKB layout types, from the XKB layout registry (libxkbregistry, the
// evdev rules' own list): its ISO 639 codes in the registry's order, each as its two-letter
// code where one exists ("us" → "en", "ru" → "ru"), else as the three-letter code. The registry
// is read once per process. A layout the registry does not know has no languages.
#pragma once

#include <string>
#include <vector>

namespace platform::x11 {

std::vector<std::string> layoutLanguages(const std::string& layout, const std::string& variant = {});

// The two-letter ISO 639-1 code of a three-letter ISO 639-2 code, the code itself when there is none.
std::string shortLanguageCode(const std::string& code);

} // namespace platform::x11
