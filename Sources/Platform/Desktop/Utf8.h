// UTF-8 for the desktop seam, which sits below the core's text module: decoding into scalars
// (each ill-formed byte becomes U+FFFD, so nothing fails), encoding, and a strict validity check
// (no overlong forms, no surrogates, nothing past U+10FFFF).
#pragma once

#include <string>
#include <string_view>

namespace platform::desktop::utf8 {

std::u32string decode(std::string_view text);
void append(std::string& out, char32_t scalar); // surrogates and values past U+10FFFF become U+FFFD
std::string encode(std::u32string_view scalars);
bool isValid(std::string_view text);

} // namespace platform::desktop::utf8
