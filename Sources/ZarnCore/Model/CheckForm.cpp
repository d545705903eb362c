#include "Model/CheckForm.h"

#include "Text/Unicode.h"
#include "Text/WordBuffer.h"

namespace zarn::checkform {

namespace {

bool keepTyped(std::string_view c) {
  return unicode::isLetterCharacter(c) || WordBuffer::isRussianLetterKey(c);
}
bool keepConverted(std::string_view c) { return unicode::isLetterCharacter(c); }

template <class Keep> std::string filter(std::string_view word, Keep keep) {
  std::string out;
  out.reserve(word.size());
  unicode::forEachCharacter(word, [&](std::string_view c) {
    if (keep(c)) out += c;
  });
  return out;
}

template <class Keep> std::size_t count(std::string_view word, Keep keep) {
  std::size_t n = 0;
  unicode::forEachCharacter(word, [&](std::string_view c) { n += keep(c) ? 1 : 0; });
  return n;
}

} // namespace

std::string typed(std::string_view word) { return filter(word, keepTyped); }
std::string converted(std::string_view word) { return filter(word, keepConverted); }
std::size_t typedLength(std::string_view word) { return count(word, keepTyped); }
std::size_t convertedLength(std::string_view word) { return count(word, keepConverted); }

} // namespace zarn::checkform
