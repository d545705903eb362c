// The letter ё and its plain form: "ё" folds to "е" and "Ё" to "Е" wherever a plain form is
// looked up. Both pairs are two bytes in UTF-8, so folding keeps every byte offset.
#pragma once

#include <string>
#include <string_view>

namespace zarn {

bool containsYo(std::string_view text) noexcept; // "ё" or "Ё"
std::string withoutYo(std::string_view text);    // every "ё" → "е", every "Ё" → "Е"
void foldYo(std::string& text) noexcept;         // the same, in place

} // namespace zarn
