#include "Model/OpenModel.h"

#include "Model/ScoreArithmetic.h"
#include "Text/Unicode.h"
#include "Text/Yo.h"

namespace zarn {

namespace {

constexpr float kPrune = 1.5f;

// A decimal integer: an optional sign and ASCII digits only, within 64 bits.
std::optional<std::int64_t> parseCount(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  scores::Wide value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > scores::wide(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// Lines end at a line feed; a carriage return before it makes one character with it, which is
// no line feed, so such lines do not end there.
template <class Visit> void forEachLine(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
    if (i > start) visit(text.substr(start, i - start));
    start = i + 1;
  }
  if (start < text.size()) visit(text.substr(start));
}

// The pieces of a line between space characters (a space carrying a combining mark is no
// space), empty pieces dropped; stops at three, which is already too many.
std::vector<std::string_view> pieces(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0, end = 0;
  bool tooMany = false;
  unicode::forEachCharacter(line, [&](std::string_view c) {
    if (tooMany) return;
    std::size_t at = static_cast<std::size_t>(c.data() - line.data());
    if (c == " ") {
      if (end > start) out.push_back(line.substr(start, end - start));
      start = end = at + 1;
      tooMany = out.size() > 2;
    } else {
      end = at + c.size();
    }
  });
  if (!tooMany && end > start) out.push_back(line.substr(start, end - start));
  return out;
}

StringMap<std::int64_t> frequencyTable(const std::vector<WordCount>& words, std::int64_t knownMinCount) {
  StringMap<std::int64_t> table;
  for (const WordCount& entry : words) {
    if (entry.count < knownMinCount) continue;
    auto [it, inserted] = table.try_emplace(entry.word, entry.count);
    if (!inserted) it->second = scores::saturatingAdd(it->second, entry.count);
  }
  return table;
}

std::int64_t lookup(const StringMap<std::int64_t>* table, std::string_view word) {
  if (table == nullptr) return 0;
  auto it = table->find(word);
  return it == table->end() ? 0 : it->second;
}

} // namespace

OpenModel OpenModel::fromLists(const std::vector<WordCount>& ru, const std::vector<WordCount>& en,
                               std::vector<std::string> sources, std::int64_t knownMinCount) {
  std::vector<WordCount> plainRu = ru;
  for (WordCount& entry : plainRu) foldYo(entry.word);
  OpenModel model;
  model.models.emplace(LayoutMap::Script::cyrillic, CharLanguageModel(plainRu, kPrune));
  model.models.emplace(LayoutMap::Script::latin, CharLanguageModel(en, kPrune));
  model.frequency.emplace(LayoutMap::Script::cyrillic, frequencyTable(ru, knownMinCount));
  model.frequency.emplace(LayoutMap::Script::latin, frequencyTable(en, knownMinCount));
  model.sources = std::move(sources);
  return model;
}

std::vector<WordCount> OpenModel::parseFrequencyList(std::string_view text, LayoutMap::Script script) {
  std::vector<WordCount> out;
  forEachLine(text, [&](std::string_view line) {
    std::vector<std::string_view> parts = pieces(line);
    if (parts.size() != 2) return;
    std::optional<std::int64_t> count = parseCount(parts[1]);
    if (!count || *count < 1) return;
    std::string word = unicode::lowerNFC(parts[0]);
    if (!unicode::isAllLetters(word) || LayoutMap::script(word) != script) return;
    out.push_back({std::move(word), *count});
  });
  return out;
}

std::int64_t OpenModel::count(std::string_view word) const {
  std::string lowered = unicode::lowerNFC(word);
  LayoutMap::Script script = LayoutMap::script(word);
  auto table = frequency.find(script);
  const StringMap<std::int64_t>* words = table == frequency.end() ? nullptr : &table->second;
  bool hasYo = lowered.find("ё") != std::string::npos;
  std::string plain;
  if (hasYo) {
    plain = lowered;
    foldYo(plain); // lowered holds no Ё
  }
  std::int64_t n = lookup(words, lowered);
  if (hasYo) n = scores::saturatingAdd(n, lookup(words, plain));
  if (n != 0) return n;
  auto set = forms.find(script);
  if (set == forms.end()) return 0;
  return set->second.contains(lowered) || (hasYo && set->second.contains(plain)) ? 1 : 0;
}

std::optional<double> OpenModel::score(std::string_view word) const {
  auto model = models.find(LayoutMap::script(word));
  if (model == models.end()) return std::nullopt;
  std::string letters;
  unicode::forEachCharacter(unicode::lowerNFC(word), [&](std::string_view c) {
    if (unicode::isLetterCharacter(c)) letters += c;
  });
  foldYo(letters);
  return model->second.score(letters);
}

std::optional<double> OpenModel::delta(std::string_view typed, std::string_view converted) const {
  std::optional<double> t = score(typed), c = score(converted);
  if (!t || !c) return std::nullopt;
  return *c - *t;
}

} // namespace zarn
