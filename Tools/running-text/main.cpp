// running-text <ru|en>
//
// Turns prose of one language (UTF-8 on standard input, any line breaks) into evaluation case
// lines: every word as the typing engine's word buffer cuts the text, once typed in the text's own
// layout and once with the same keys in the other layout, cut again by the same rule. So "да,"
// typed in the Russian layout is the word "да," and typed in the Latin layout the word "lf" (the
// comma's key gives "?", which ends the word); a word the engine drops (a digit, "@", "_", "-", "/"
// or a backslash inside it) gives no case. Words of one character (decided from the previous word
// alone), words without a letter of the text's script, pieces of the other script and pieces of
// command syntax (holding "[", "]", "{", "}", "|" or "=") are left out.
//
// Categories: "<lang>_text_right" (typed right, ending in a letter), "<lang>_text_sign_right"
// (typed right, ending in a sign key), "<lang>_text_wrong" (typed in the other layout).
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "Text/WordBuffer.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zarn::LayoutMap;
using Script = LayoutMap::Script;

// The engine's rule for a key that is not a word character: a digit and these signs drop the word
// being typed; any other sign ends it as a boundary; white space is a boundary.
bool dropsWord(std::string_view c) {
  std::size_t pos = 0;
  while (pos < c.size())
    if (zarn::unicode::isNumber(zarn::unicode::decodeScalar(c, pos))) return true;
  return c == "@" || c == "_" || c == "-" || c == "/" || c == "\\";
}

bool isSpace(std::string_view c) {
  std::size_t pos = 0;
  return zarn::unicode::isWhitespace(zarn::unicode::decodeScalar(c, pos));
}

// The words the engine decides when `typed` is typed, in order.
std::vector<std::string> cut(std::string_view typed) {
  std::vector<std::string> words;
  std::string current;
  zarn::unicode::forEachCharacter(typed, [&](std::string_view c) {
    if (!isSpace(c) && zarn::WordBuffer::isWordCharacter(c)) {
      current += c;
    } else if (!isSpace(c) && (current.empty() || dropsWord(c))) {
      current.clear();
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  });
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

bool counts(std::string_view word, Script script) {
  if (zarn::unicode::characterCount(word) < 2) return false;
  bool letter = false;
  zarn::unicode::forEachCharacter(word, [&](std::string_view c) {
    letter = letter || (zarn::unicode::isLetterCharacter(c) && LayoutMap::script(c) == script);
  });
  return letter;
}

bool endsInLetter(std::string_view word) {
  std::string_view last;
  zarn::unicode::forEachCharacter(word, [&](std::string_view c) { last = c; });
  return zarn::unicode::isLetterCharacter(last);
}

void emit(const std::string& category, const char* layout, const std::vector<std::string>& words) {
  constexpr std::size_t kPerLine = 12;
  for (std::size_t i = 0; i < words.size(); i += kPerLine) {
    std::string line = category + "\t" + layout + "\t-\t";
    for (std::size_t j = i; j < words.size() && j < i + kPerLine; ++j) line += (j > i ? " " : "") + words[j];
    std::puts(line.c_str());
  }
}

} // namespace

int main(int argc, char** argv) {
  const std::string_view lang = argc == 2 ? argv[1] : "";
  if (lang != "ru" && lang != "en") {
    std::fprintf(stderr, "usage: running-text <ru|en> < prose\n");
    return 2;
  }
  const Script own = lang == "ru" ? Script::cyrillic : Script::latin;
  const Script other = lang == "ru" ? Script::latin : Script::cyrillic;
  const std::string input(std::istreambuf_iterator<char>(std::cin), {});
  // What is typed in the text's own layout and the same keys in the other layout.
  std::string text, otherText;
  // A letter or sign that only the other layout has (a Latin name inside a Russian word, "[" in
  // Russian text) is typed after a switch of layout: it is left out, as a break between words.
  const auto& ownSide = own == Script::cyrillic ? LayoutMap::ruToEn() : LayoutMap::enToRu();
  const auto& otherSide = own == Script::cyrillic ? LayoutMap::enToRu() : LayoutMap::ruToEn();
  auto type = [&](const std::string& piece) {
    if (piece.empty() || LayoutMap::script(piece) != own) return;
    text += piece + " ";
    otherText += LayoutMap::convert(piece, other) + " ";
  };
  auto typeChunk = [&](const std::string& chunk) {
    // Command syntax ("[OPTION]...", "{a|b}", "KEY=VALUE") is no prose.
    if (chunk.find_first_of("[]{}|=") != std::string::npos) return;
    std::string piece;
    zarn::unicode::forEachCharacter(chunk, [&](std::string_view c) {
      if (otherSide.find(c) != otherSide.end() && ownSide.find(c) == ownSide.end()) {
        type(piece);
        piece.clear();
      } else {
        piece += c;
      }
    });
    type(piece);
  };
  std::string chunk;
  zarn::unicode::forEachCharacter(input, [&](std::string_view c) {
    if (isSpace(c)) {
      typeChunk(chunk);
      chunk.clear();
    } else {
      chunk += c;
    }
  });
  typeChunk(chunk);

  std::vector<std::string> right, signRight, wrong;
  for (std::string& word : cut(text)) {
    if (!counts(word, own) || LayoutMap::script(word) != own) continue;
    (endsInLetter(word) ? right : signRight).push_back(std::move(word));
  }
  // The same keys in the other layout; each case names the word as meant, which the case reader
  // converts back to the keys' characters.
  std::size_t skipped = 0;
  for (const std::string& typed : cut(otherText)) {
    std::string meant = LayoutMap::convert(typed, own);
    if (!counts(meant, own) || LayoutMap::script(meant) != own) continue;
    if (LayoutMap::convert(meant, other) != typed) {
      ++skipped;
      continue;
    }
    wrong.push_back(std::move(meant));
  }
  emit(std::string(lang) + "_text_right", lang.data(), right);
  emit(std::string(lang) + "_text_sign_right", lang.data(), signRight);
  emit(std::string(lang) + "_text_wrong", lang == "ru" ? "en" : "ru", wrong);
  std::fprintf(stderr,
               "running-text: %zu right (%zu ending in a sign), %zu in the other layout, %zu skipped\n",
               right.size() + signRight.size(), signRight.size(), wrong.size(), skipped);
  return 0;
}
