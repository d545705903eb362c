// The forms of a word that the classifiers count and send to the spell checker: a typed word
// keeps its letters and the 14 Latin keys that type Russian letters on ЙЦУКЕН
// (WordBuffer::isRussianLetterKey); a converted word keeps its letters only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarn::checkform {

std::string typed(std::string_view word);
std::string converted(std::string_view word);

// Character counts of the two forms, without building them.
std::size_t typedLength(std::string_view word);
std::size_t convertedLength(std::string_view word);

} // namespace zarn::checkform
