#include "Text/LayoutMap.h"

#include "Text/Unicode.h"

#include <array>
#include <cassert>

namespace zarn {

namespace {

constexpr std::string_view kLatinSide = "`qwertyuiop[]asdfghjkl;'zxcvbnm,./"
                                        "~QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?"
                                        "@#$^&";
constexpr std::string_view kCyrillicSide = "ёйцукенгшщзхъфывапролджэячсмитьбю."
                                           "ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,"
                                           "\"№;:?";

std::vector<std::string> splitCharacters(std::string_view side) {
  std::vector<std::string> out;
  for (std::string_view c : unicode::characters(side)) out.emplace_back(c);
  return out;
}

struct Tables {
  std::vector<std::string> en = splitCharacters(kLatinSide);
  std::vector<std::string> ru = splitCharacters(kCyrillicSide);
  StringMap<std::string> enToRu;
  StringMap<std::string> ruToEn;
  // Fast tables for text whose every scalar is its own character (ASCII and Cyrillic).
  std::array<std::string, 128> asciiToRu;      // Latin side key → Cyrillic character
  std::array<char, 128> asciiToEnFromRuSide{}; // ASCII marks on the Cyrillic side → Latin
  std::array<char, 256> cyrillicToEn{};        // U+0400 + index → Latin character

  Tables() {
    assert(en.size() == 73 && ru.size() == 73);
    for (std::size_t i = 0; i < en.size(); ++i) {
      [[maybe_unused]] bool uniqueEn = enToRu.emplace(en[i], ru[i]).second;
      [[maybe_unused]] bool uniqueRu = ruToEn.emplace(ru[i], en[i]).second;
      assert(uniqueEn && uniqueRu);
      asciiToRu[static_cast<unsigned char>(en[i][0])] = ru[i];
      std::size_t pos = 0;
      char32_t r = unicode::decodeScalar(ru[i], pos);
      if (r < 0x80)
        asciiToEnFromRuSide[r] = en[i][0];
      else if (r >= 0x0400 && r <= 0x04FF)
        cyrillicToEn[r - 0x0400] = en[i][0];
    }
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

bool convertFast(std::string_view text, bool toCyrillic, std::string& out) {
  const Tables& t = tables();
  out.clear();
  // Latin to Cyrillic about doubles the bytes; the other way never grows them.
  out.reserve(toCyrillic ? text.size() * 2 : text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
      if (toCyrillic) {
        const std::string& mapped = t.asciiToRu[b0];
        if (mapped.empty())
          out.push_back(static_cast<char>(b0));
        else
          out += mapped;
      } else {
        char mapped = t.asciiToEnFromRuSide[b0];
        out.push_back(mapped ? mapped : static_cast<char>(b0));
      }
      ++pos;
      continue;
    }
    std::size_t start = pos;
    char32_t c = unicode::decodeScalar(text, pos);
    if (c < 0x0400 || c > 0x04FF || (c >= 0x0483 && c <= 0x0489)) return false;
    char mapped = toCyrillic ? 0 : t.cyrillicToEn[c - 0x0400];
    if (mapped)
      out.push_back(mapped);
    else
      out.append(text.substr(start, pos - start));
  }
  return true;
}

std::string convertWith(std::string_view text, bool toCyrillic) {
  std::string out;
  if (convertFast(text, toCyrillic, out)) return out;
  const StringMap<std::string>& map = toCyrillic ? tables().enToRu : tables().ruToEn;
  out.clear();
  unicode::forEachCharacter(text, [&](std::string_view c) {
    auto it = map.find(c);
    if (it == map.end() && !unicode::isTriviallyNFC(c)) it = map.find(unicode::nfc(c));
    if (it != map.end())
      out += it->second;
    else
      out.append(c);
  });
  return out;
}

} // namespace

LayoutMap::Script LayoutMap::script(std::string_view text) noexcept {
  std::size_t latin = 0, cyrillic = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
      if ((b0 | 0x20) >= 'a' && (b0 | 0x20) <= 'z') ++latin;
      ++pos;
      continue;
    }
    char32_t c = unicode::decodeScalar(text, pos);
    if (c >= 0x0400 && c <= 0x04FF) ++cyrillic;
  }
  if (cyrillic > latin) return Script::cyrillic;
  if (latin >= 1) return Script::latin;
  return Script::neutral;
}

std::string LayoutMap::convert(std::string_view text) {
  return convertWith(text, script(text) != Script::cyrillic);
}

std::string LayoutMap::convert(std::string_view text, Script target) {
  return convertWith(text, target == Script::cyrillic);
}

const std::vector<std::string>& LayoutMap::en() { return tables().en; }
const std::vector<std::string>& LayoutMap::ru() { return tables().ru; }
const StringMap<std::string>& LayoutMap::enToRu() { return tables().enToRu; }
const StringMap<std::string>& LayoutMap::ruToEn() { return tables().ruToEn; }

} // namespace zarn
