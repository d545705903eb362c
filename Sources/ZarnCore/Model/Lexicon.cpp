#include "Model/Lexicon.h"

#include "Text/Unicode.h"

namespace zarn {

const Timings& Timings::defaults() {
  static const Timings instance{};
  return instance;
}

const Lexicon& Lexicon::empty() {
  static const Lexicon instance = [] {
    Lexicon lexicon;
    lexicon.languages = {{1, "ru-en"}};
    return lexicon;
  }();
  return instance;
}

std::optional<std::uint32_t> Lexicon::langID(std::string_view pair) const {
  for (const auto& [id, name] : languages)
    if (name == pair) return id;
  return std::nullopt;
}

std::vector<std::uint32_t> Lexicon::appTags(std::string_view bundleID) const {
  std::string id = unicode::lower(bundleID);
  std::vector<std::uint32_t> tags;
  for (const auto& [pattern, patternTags] : appPatterns)
    if (id.find(pattern) != std::string::npos)
      tags.insert(tags.end(), patternTags.begin(), patternTags.end());
  return tags;
}

bool Lexicon::isTerminal(std::string_view bundleID) const {
  std::string id = unicode::lower(bundleID);
  for (const std::string& terminal : terminals)
    if (id.find(terminal) != std::string::npos) return true;
  return false;
}

} // namespace zarn
