#include "Text/Yofikator.h"

#include "Text/Unicode.h"
#include "Text/Yo.h"

#include <algorithm>

namespace zarn {

namespace {

constexpr unsigned char kWordStart = 0x02;
constexpr unsigned char kWordEnd = 0x03;

// Stores key → value unless the key holds a rule that wins: a higher rank, then the smaller
// value in code-point order (UTF-8 byte order is code-point order).
template <class Rank>
void offer(StringMap<std::pair<std::string, Rank>>& rules, const std::string& key, const std::string& value,
           Rank rank) {
  auto [it, inserted] = rules.try_emplace(key, value, rank);
  if (inserted) return;
  auto& [current, currentRank] = it->second;
  if (rank > currentRank || (rank == currentRank && value < current)) it->second = {value, rank};
}

template <class Rank> StringMap<std::string> values(StringMap<std::pair<std::string, Rank>>&& rules) {
  StringMap<std::string> out;
  out.reserve(rules.size());
  for (auto& [key, rule] : rules) out.emplace(key, std::move(rule.first));
  return out;
}

} // namespace

const StringSet& Yofikator::ambiguous() {
  static const StringSet instance{
      "все",    "всем",     "черта",   "черту",    "черты",  "нем",        "небо",        "осел",
      "мел",    "лен",      "сел",     "отсек",    "падеж",  "передохнем", "совершенный", "совершенно",
      "узнаем", "признаем", "поймем",  "звезды",   "слезы",  "березы",     "озера",       "ведра",
      "весла",  "стекла",   "села",    "жены",     "сестры", "гнезда",     "свекла",      "трехсот",
      "елей",   "белены",   "бочонок", "истекший", "заем",   "чем",        "мед",         "лет",
      "плен",   "шест",     "вед",     "пес",      "зев",    "мнем",       "клен"};
  return instance;
}

Yofikator::Yofikator(const StringMap<std::int64_t>& frequency, double minShare) {
  StringMap<std::pair<std::string, std::int64_t>> chosen;
  for (const auto& [word, count] : frequency) {
    if (word.find("ё") == std::string::npos) continue;
    std::string plain = withoutYo(word);
    if (ambiguous().count(plain)) continue;
    auto found = frequency.find(plain);
    std::int64_t plainCount = found == frequency.end() ? 0 : found->second;
    if (minShare * static_cast<double>(plainCount) <= static_cast<double>(count))
      offer(chosen, plain, word, count);
  }
  words = values(std::move(chosen));
}

Yofikator::Yofikator(const StringMap<AutocorrectRule>& autocorrect) {
  // Two patterns may give one key; no count tells them apart, so every rule ranks the same.
  StringMap<std::pair<std::string, int>> wholeWords, prefixRules;
  for (const auto& [pattern, rule] : autocorrect) {
    if (pattern.empty() || static_cast<unsigned char>(pattern[0]) != kWordStart) continue;
    if (!containsYo(rule.replacement)) continue;
    bool whole = pattern.size() > 1 && static_cast<unsigned char>(pattern.back()) == kWordEnd;
    std::string_view body = std::string_view(pattern).substr(1, pattern.size() - 1 - (whole ? 1 : 0));
    std::string key = unicode::lowerNFC(unicode::repairUtf8(body));
    std::string replacement = unicode::lowerNFC(rule.replacement);
    if (unicode::characterCount(key) != unicode::characterCount(replacement)) continue;
    if (withoutYo(replacement) != key) continue;
    if (whole) {
      offer(wholeWords, key, replacement, 0);
    } else {
      offer(prefixRules, key, replacement, 0);
      maxPrefix = std::max(maxPrefix, static_cast<std::int64_t>(unicode::characterCount(key)));
    }
  }
  words = values(std::move(wholeWords));
  prefixes = values(std::move(prefixRules));
}

void Yofikator::merge(const Yofikator& other) {
  for (const auto& [key, value] : other.words) words.try_emplace(key, value);
  for (const auto& [key, value] : other.prefixes) prefixes.try_emplace(key, value);
  maxPrefix = std::max(maxPrefix, other.maxPrefix);
}

std::optional<std::string> Yofikator::apply(std::string_view word) const {
  std::string lower = unicode::lowerNFC(word);
  if (lower.find("е") == std::string::npos) return std::nullopt;
  std::string candidate;
  if (auto whole = words.find(lower); whole != words.end()) {
    candidate = whole->second;
  } else {
    if (maxPrefix < 1) return std::nullopt;
    std::vector<std::string_view> characters = unicode::characters(lower);
    std::size_t n = std::min(characters.size(), static_cast<std::size_t>(maxPrefix));
    bool found = false;
    for (std::size_t k = n; k >= 2 && !found; --k) {
      std::size_t end =
          static_cast<std::size_t>(characters[k - 1].data() + characters[k - 1].size() - lower.data());
      auto prefix = prefixes.find(std::string_view(lower).substr(0, end));
      if (prefix == prefixes.end()) continue;
      candidate = prefix->second + lower.substr(end);
      found = true;
    }
    if (!found) return std::nullopt;
  }
  if (candidate == lower) return std::nullopt;

  std::vector<std::string_view> typed = unicode::characters(word);
  std::vector<std::string_view> target = unicode::characters(candidate);
  std::string result;
  result.reserve(candidate.size());
  for (std::size_t i = 0; i < std::min(typed.size(), target.size()); ++i) {
    if (unicode::isUppercaseCharacter(typed[i]))
      result += unicode::upper(target[i]);
    else
      result.append(target[i]);
  }
  if (result == word) return std::nullopt;
  return result;
}

} // namespace zarn
