#include "BaseLearner.h"

#include "Text/LayoutMap.h"
#include "Text/StringMap.h"
#include "Text/Unicode.h"
#include "Text/WordBuffer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

namespace tools {

namespace {

using Script = zarn::LayoutMap::Script;

constexpr double kClassifierMargin = 2; // the margin the application and the tool give the layer

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// SplitMix64: a seeded generator whose output is the same on every machine.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t bound) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
  }
};

bool isRussianWord(std::string_view word) {
  if (word.empty()) return false;
  bool ok = true;
  zarn::unicode::forEachCharacter(word, [&](std::string_view c) {
    ok = ok && zarn::unicode::isLetterCharacter(c) && zarn::LayoutMap::script(c) == Script::cyrillic;
  });
  return ok;
}

// Latin letters with apostrophes only between letters ("don't").
bool isEnglishWord(std::string_view word) {
  if (word.empty() || word.front() == '\'' || word.back() == '\'') return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c == '\'' && word[i - 1] != '\'') continue;
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

// Byte slices of a marked word packed into 64 bits: the length in the low byte, the bytes above
// it, so a key of up to 7 bytes is one number.
class SliceTable {
public:
  explicit SliceTable(int maxLength) : maxLength_(maxLength) {
    if (maxLength < 1 || maxLength > 7) throw std::invalid_argument("key length must be 1 to 7");
    grow(1u << 20);
  }

  // Calls visit(index) for every slice of `marked`; new slices get the next index when `add`.
  template <class Visit> void forEachSlice(std::string_view marked, bool add, Visit&& visit) {
    const std::size_t n = marked.size();
    for (std::size_t s = 0; s < n; ++s) {
      std::uint64_t bytes = 0;
      const std::size_t lengths = std::min<std::size_t>(static_cast<std::size_t>(maxLength_), n - s);
      for (std::size_t len = 1; len <= lengths; ++len) {
        bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(marked[s + len - 1])) << (8 * len);
        std::uint64_t key = bytes | len;
        std::uint32_t index = add ? insert(key) : find(key);
        if (index != kMissing) visit(index);
      }
    }
  }

  std::size_t size() const { return keys_.size(); }
  std::uint64_t key(std::uint32_t index) const { return keys_[index]; }

  static zarn::Bytes bytesOf(std::uint64_t key) {
    zarn::Bytes out(static_cast<std::size_t>(key & 0xFF));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(key >> (8 * (i + 1)));
    return out;
  }

  static constexpr std::uint32_t kMissing = 0xFFFFFFFFu;

private:
  std::uint32_t find(std::uint64_t key) const {
    for (std::size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
      if (slots_[at] == kMissing) return kMissing;
      if (keys_[slots_[at]] == key) return slots_[at];
    }
  }
  std::uint32_t insert(std::uint64_t key) {
    if ((keys_.size() + 1) * 2 > slots_.size()) grow(slots_.size() * 2);
    std::size_t at = hash(key) & mask_;
    for (; slots_[at] != kMissing; at = (at + 1) & mask_)
      if (keys_[slots_[at]] == key) return slots_[at];
    slots_[at] = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(key);
    return slots_[at];
  }
  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
  }
  void grow(std::size_t capacity) {
    slots_.assign(capacity, kMissing);
    mask_ = capacity - 1;
    for (std::uint32_t i = 0; i < keys_.size(); ++i) {
      std::size_t at = hash(keys_[i]) & mask_;
      while (slots_[at] != kMissing) at = (at + 1) & mask_;
      slots_[at] = i;
    }
  }

  int maxLength_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> keys_;
  std::size_t mask_ = 0;
};

std::string marked(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 2);
  out.push_back('\x02');
  out += word;
  out.push_back('\x03');
  return out;
}

// The lower-case form of the other layout, as the classifier scores it.
std::string conversion(std::string_view word) {
  return zarn::unicode::lowerNFC(zarn::LayoutMap::convert(word));
}

// Whether the keys of `word` typed in the other layout make one word of the word buffer.
bool otherLayoutIsOneWord(std::string_view word) {
  bool whole = true;
  zarn::unicode::forEachCharacter(zarn::LayoutMap::convert(word), [&](std::string_view c) {
    whole = whole && zarn::WordBuffer::isWordCharacter(c);
  });
  return whole;
}

} // namespace

std::vector<Example> runningTextForms(const LearnerMaterial& material, const std::vector<Example>& examples,
                                      const LearnerOptions& options) {
  const std::pair<const char*, double> suffixes[] = {{",", options.commaRate},
                                                     {".", options.stopRate},
                                                     {":", options.colonRate},
                                                     {";", options.semicolonRate},
                                                     {"\"", options.quoteRate}};
  zarn::StringMap<double> counts;
  for (const auto* list : {&material.ruCounts, &material.enCounts})
    for (const zarn::WordCount& entry : *list)
      if (entry.count > 0) counts[zarn::unicode::lowerNFC(entry.word)] += static_cast<double>(entry.count);
  std::vector<Example> out;
  for (Script script : {Script::cyrillic, Script::latin}) {
    std::vector<std::pair<double, const Example*>> frequent; // (count, example)
    for (const Example& e : examples) {
      auto count = counts.find(e.word);
      if (count != counts.end() && zarn::LayoutMap::script(e.word) == script)
        frequent.emplace_back(count->second, &e);
    }
    const std::size_t n = std::min(frequent.size(), options.formWords);
    std::partial_sort(frequent.begin(), frequent.begin() + static_cast<std::ptrdiff_t>(n), frequent.end(),
                      [](const auto& a, const auto& b) {
                        return a.first != b.first ? a.first > b.first : a.second->word < b.second->word;
                      });
    for (std::size_t i = 0; i < n; ++i) {
      const auto [count, e] = frequent[i];
      // The form occurs `rate` times as often as the word; weights grow with the log of the count.
      auto add = [&, count = count, e = e](std::string word, double rate) {
        if (rate <= 0) return;
        Example form;
        form.word = std::move(word);
        form.weight = e->weight * std::log1p(rate * count) / std::log1p(count);
        form.runningText = true;
        if (form.weight > 0) out.push_back(std::move(form));
      };
      for (auto [sign, rate] : suffixes) add(e->word + sign, rate);
      add("\"" + e->word, options.quoteRate);
    }
  }
  std::sort(out.begin(), out.end(), [](const Example& a, const Example& b) { return a.word < b.word; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Example& a, const Example& b) { return a.word == b.word; }),
            out.end());
  return out;
}

std::vector<Example> gatherExamples(const LearnerMaterial& material, const LearnerOptions& options) {
  std::map<std::string, double> weights;
  auto addCounted = [&](const std::vector<zarn::WordCount>& list, bool russian, double scale) {
    for (const zarn::WordCount& entry : list) {
      std::string word = zarn::unicode::lowerNFC(entry.word);
      if (entry.count <= 0 || !(russian ? isRussianWord(word) : isEnglishWord(word))) continue;
      weights[word] += scale * std::log1p(static_cast<double>(entry.count));
    }
  };
  addCounted(material.ruCounts, true, 1);
  addCounted(material.enCounts, false, 1);
  addCounted(material.codeTokens, false, options.codeWeight);

  const std::uint64_t formCut = static_cast<std::uint64_t>(std::clamp(options.formShare, 0.0, 1.0) * 1e6);
  auto addForms = [&](const std::vector<std::string>& forms, bool russian, bool sampled) {
    std::map<std::string, double> found;
    for (const std::string& form : forms) {
      std::string word = zarn::unicode::lowerNFC(form);
      if (!(russian ? isRussianWord(word) : isEnglishWord(word)) || weights.count(word)) continue;
      if (sampled && fnv1a(word) % 1000000 >= formCut) continue;
      found.emplace(std::move(word), options.formWeight);
    }
    weights.merge(found);
  };
  addForms(material.ruForms, true, true);
  addForms(material.enForms, false, false);

  // Each layout is typed in as often as the other: the two scripts get the same total weight, so
  // that neither wins a word by its letters alone.
  // One-letter words are decided by the previous word alone: no pairs for them.
  std::erase_if(weights, [](const auto& entry) { return zarn::unicode::characterCount(entry.first) < 2; });
  double total[2] = {0, 0};
  for (const auto& [word, weight] : weights)
    total[zarn::LayoutMap::script(word) == Script::cyrillic] += weight;
  std::vector<Example> out;
  out.reserve(weights.size());
  for (auto& [word, weight] : weights) {
    const bool russian = zarn::LayoutMap::script(word) == Script::cyrillic;
    const double share = total[russian] / (russian ? options.russianShare : 1 - options.russianShare);
    Example example;
    example.word = word;
    example.weight = weight * (total[0] + total[1]) / share;
    out.push_back(std::move(example));
  }
  return out;
}

LearnedBase learnBase(const std::vector<Example>& examples, std::uint32_t langID,
                      const LearnerOptions& options) {
  struct Need {
    double lead, weight;
  };
  struct Pair {
    std::string word, other; // marked
    double weight;
    bool russian;
    std::vector<Need> needs;
    std::optional<double> right; // the lead that keeps the word typed as it is
    bool formOnly = false;       // a running-text form: it moves only the slices that no bare word has
  };
  std::vector<Pair> pairs;
  pairs.reserve(examples.size());
  zarn::StringMap<double> weightOf;
  for (const Example& e : examples) {
    std::string other = conversion(e.word);
    if (other == e.word) continue;
    Pair p{
        marked(e.word), marked(other), e.weight, zarn::LayoutMap::script(e.word) == Script::cyrillic, {}, 0.0,
        e.runningText};
    if (e.fitted) {
      p.right = e.right;
      if (e.right) p.needs.push_back(Need{*e.right, e.weight * options.rightCost});
      if (e.wrong && otherLayoutIsOneWord(e.word)) p.needs.push_back(Need{*e.wrong, e.weight});
    } else {
      p.needs.push_back(Need{0, e.weight});
    }
    // As a rival of a known mark, a word counts only when the n-gram layer decides it typed in
    // the other layout (the stack switches it whatever its lead otherwise).
    weightOf.emplace(e.word, e.fitted && !e.wrong ? 0.0 : e.weight);
    if (!p.needs.empty()) pairs.push_back(std::move(p));
  }

  // The bare words first, in their own order: the running-text forms come after them, so that the
  // bare words train exactly as they would without them.
  std::stable_partition(pairs.begin(), pairs.end(), [](const Pair& p) { return !p.formOnly; });
  const std::size_t bareCount = static_cast<std::size_t>(
      std::find_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.formOnly; }) - pairs.begin());
  SliceTable table(options.maxKeyLength);
  for (const Pair& p : pairs) {
    table.forEachSlice(p.word, true, [](std::uint32_t) {});
    table.forEachSlice(p.other, true, [](std::uint32_t) {});
  }
  std::vector<double> theta(table.size(), 0.0), squares(table.size(), 1e-8);
  // A slice that some bare word has; the others belong to the running-text forms alone.
  std::vector<bool> bareSlice(table.size(), false);
  for (std::size_t i = 0; i < bareCount; ++i) {
    table.forEachSlice(pairs[i].word, false, [&](std::uint32_t k) { bareSlice[k] = true; });
    table.forEachSlice(pairs[i].other, false, [&](std::uint32_t k) { bareSlice[k] = true; });
  }

  Random random{options.seed};
  std::vector<std::uint32_t> mine, theirs;
  // Two passes: the bare words, then the running-text forms on the weights the bare words left.
  for (auto [from, to] : {std::pair{std::size_t{0}, bareCount}, std::pair{bareCount, pairs.size()}}) {
    std::vector<std::uint32_t> order(to - from);
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(from + i);
    for (int epoch = 0; epoch < options.epochs && !order.empty(); ++epoch) {
      for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random.below(i)]);
      for (std::uint32_t at : order) {
        const Pair& p = pairs[at];
        mine.clear();
        theirs.clear();
        table.forEachSlice(p.word, false, [&](std::uint32_t k) { mine.push_back(k); });
        table.forEachSlice(p.other, false, [&](std::uint32_t k) { theirs.push_back(k); });
        double lead = 0;
        for (std::uint32_t k : mine) lead += theta[k];
        for (std::uint32_t k : theirs) lead -= theta[k];
        double slope = 0; // d loss / d lead
        for (const Need& need : p.needs)
          slope -= need.weight / options.temperature /
                   (1 + std::exp((lead - need.lead - options.margin) / options.temperature));
        auto step = [&](std::uint32_t k, double sign) {
          if (p.formOnly && bareSlice[k]) return;
          double g = sign * slope + options.l2 * theta[k];
          squares[k] += g * g;
          theta[k] -= options.rate * g / std::sqrt(squares[k]);
        };
        for (std::uint32_t k : mine) step(k, 1);
        for (std::uint32_t k : theirs) step(k, -1);
      }
    }
  }

  // Rounded weights; the largest ones up to the key budget.
  std::vector<std::pair<std::int64_t, std::uint32_t>> kept; // (weight, slice)
  for (std::uint32_t k = 0; k < theta.size(); ++k) {
    std::int64_t w = std::llround(std::clamp(theta[k], -1e6, 1e6));
    if (w != 0) kept.emplace_back(w, k);
  }
  std::sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
    std::int64_t ma = a.first < 0 ? -a.first : a.first, mb = b.first < 0 ? -b.first : b.first;
    if (ma != mb) return ma > mb;
    return table.key(a.second) < table.key(b.second);
  });
  // The key budget holds the slices of bare words; those of the forms alone have their own.
  std::vector<std::pair<std::int64_t, std::uint32_t>> formOnly;
  std::erase_if(kept, [&](const auto& entry) {
    if (bareSlice[entry.second]) return false;
    formOnly.push_back(entry);
    return true;
  });
  if (kept.size() > options.maxKeys) kept.resize(options.maxKeys);
  if (formOnly.size() > options.formKeys) formOnly.resize(options.formKeys);
  kept.insert(kept.end(), formOnly.begin(), formOnly.end());
  std::map<zarn::Bytes, std::pair<std::int64_t, bool>> entries; // key → (weight, known)
  std::vector<double> rounded(theta.size(), 0.0);
  for (auto [w, k] : kept) {
    rounded[k] = static_cast<double>(w);
    entries.emplace(SliceTable::bytesOf(table.key(k)), std::make_pair(w, false));
  }

  LearnedBase out;
  LearnerReport& report = out.report;
  report.examples = pairs.size();
  double ruTotal = 0, enTotal = 0, needTotal = 0;
  for (const Pair& p : pairs) {
    double lead = 0;
    table.forEachSlice(p.word, false, [&](std::uint32_t k) { lead += rounded[k]; });
    table.forEachSlice(p.other, false, [&](std::uint32_t k) { lead -= rounded[k]; });
    (p.russian ? ruTotal : enTotal) += p.weight;
    if (lead >= kClassifierMargin) (p.russian ? report.ruLeads : report.enLeads) += p.weight;
    if (lead > -kClassifierMargin) (p.russian ? report.ruKept : report.enKept) += p.weight;
    for (const Need& need : p.needs) {
      needTotal += need.weight;
      if (lead >= need.lead) report.needsMet += need.weight;
    }

    // A word the rounded model does not keep safely is marked known when it clearly outweighs its
    // conversion as a real word (one that the mark would keep when typed in the wrong layout);
    // only whole words that fit in a key, so the longest key stays.
    if (!p.right || lead >= *p.right + options.knownBelow || p.weight < options.knownMinWeight ||
        p.word.size() > static_cast<std::size_t>(options.maxKeyLength))
      continue;
    auto rival = weightOf.find(std::string_view(p.other).substr(1, p.other.size() - 2));
    double rivalWeight = rival == weightOf.end() ? 0 : rival->second;
    if (p.weight < options.knownDominance * rivalWeight) continue;
    zarn::Bytes key(p.word.begin(), p.word.end());
    auto [it, inserted] = entries.try_emplace(key, 0, true);
    it->second.second = true;
    ++report.knownMarks;
  }
  report.ruLeads /= std::max(ruTotal, 1e-9);
  report.ruKept /= std::max(ruTotal, 1e-9);
  report.enLeads /= std::max(enTotal, 1e-9);
  report.enKept /= std::max(enTotal, 1e-9);
  report.needsMet /= std::max(needTotal, 1e-9);

  // One feature set per distinct (weight, known) pair, numbered in their sorted order.
  std::map<std::pair<std::int64_t, bool>, std::uint32_t> sets;
  for (const auto& [key, value] : entries) sets.emplace(value, 0);
  std::uint32_t next = 1;
  for (auto& [value, id] : sets) {
    id = next++;
    zarn::Feature feature;
    feature.langID = langID;
    feature.weight = static_cast<std::int32_t>(value.first);
    feature.isKnownWord = value.second;
    out.features.push_back(zarn::ImportedBase::SetFeature{id, feature});
  }
  out.ngrams.reserve(entries.size());
  for (const auto& [key, value] : entries)
    out.ngrams.push_back(zarn::ImportedBase::KeyedSet{key, sets.at(value)});
  report.keys = out.ngrams.size();
  return out;
}

} // namespace tools
