// Hash maps and sets keyed by text that look up by std::string_view without allocating.
// Keys are stored as given; callers that key by words store NFC (see Text/Unicode.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zarn {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class Value> using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

} // namespace zarn

#if defined(__GLIBCXX__)
// libstdc++ keeps no hash code in the nodes of a table whose hash it deems fast, and then rehashes
// the keys of the nodes it walks past on every look-up. With large tables (a lexicon of a million
// n-grams) that doubles the cache misses per look-up; keeping the code costs 8 bytes a node.
template <> struct std::__is_fast_hash<zarn::StringHash> : std::false_type {};
#endif
