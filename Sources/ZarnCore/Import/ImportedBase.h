// The base dictionary as the base file reader hands it to the store: every list in the order of
// the file, every field with a default so an empty record exists. Byte arrays are raw bytes (keys
// and patterns are not necessarily UTF-8).
#pragma once

#include "Model/Lexicon.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

using Bytes = std::vector<std::uint8_t>;

struct ImportedBase {
  struct Language {
    std::uint32_t id = 0;
    std::string pair;
    friend bool operator==(const Language&, const Language&) = default;
  };
  // An n-gram or an application pattern with the set it names.
  struct KeyedSet {
    Bytes key;
    std::uint32_t setID = 0;
    friend bool operator==(const KeyedSet&, const KeyedSet&) = default;
  };
  struct SetFeature {
    std::uint32_t setID = 0;
    Feature feature;
    friend bool operator==(const SetFeature&, const SetFeature&) = default;
  };
  struct AppTag {
    std::uint32_t setID = 0;
    std::uint32_t tag = 0;
    friend bool operator==(const AppTag&, const AppTag&) = default;
  };
  struct Autocorrect {
    Bytes pattern;
    AutocorrectRule rule;
    friend bool operator==(const Autocorrect&, const Autocorrect&) = default;
  };

  std::string version;
  std::vector<Language> languages;
  std::vector<KeyedSet> ngrams;
  std::vector<SetFeature> features;
  std::vector<KeyedSet> appPatterns;
  std::vector<AppTag> appTags;
  std::vector<std::string> browsers;
  std::vector<std::string> terminals;
  Timings timings = Timings::defaults();
  std::vector<Autocorrect> autocorrect;

  friend bool operator==(const ImportedBase&, const ImportedBase&) = default;
};

} // namespace zarn
