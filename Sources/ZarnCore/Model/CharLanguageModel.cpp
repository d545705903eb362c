#include "Model/CharLanguageModel.h"

#include "Text/Unicode.h"

#include <bit>
#include <cmath>

namespace zarn {

namespace {

constexpr std::string_view kStartMark = "^";
constexpr std::string_view kEndMark = "$";

// "^^" + lower-cased word + "$", and the byte offset where each of its characters starts (with
// the end of the text as a final entry). The marks are characters of their own, whatever the
// word begins with.
struct MarkedWord {
  std::string text;
  std::vector<std::size_t> starts;

  explicit MarkedWord(std::string_view word) {
    std::string lowered = unicode::lowerNFC(word);
    text.reserve(lowered.size() + 3);
    starts.reserve(lowered.size() + 4);
    for (int i = 0; i < 2; ++i) {
      starts.push_back(text.size());
      text += kStartMark;
    }
    unicode::forEachCharacter(lowered, [&](std::string_view c) {
      starts.push_back(text.size());
      text += c;
    });
    starts.push_back(text.size());
    text += kEndMark;
    starts.push_back(text.size());
  }

  std::size_t characterCount() const { return starts.size() - 1; }
  std::string_view slice(std::size_t from, std::size_t to) const { // characters [from, to)
    return std::string_view(text).substr(starts[from], starts[to] - starts[from]);
  }
};

} // namespace

CharLanguageModel::CharLanguageModel(const std::vector<WordCount>& words, float prune) {
  struct Gram {
    float weight = 0;
    int length = 0; // characters, as first counted
  };
  StringMap<Gram> grams;
  StringSet characters;
  for (const WordCount& entry : words) {
    auto w = static_cast<float>(std::log(static_cast<double>(entry.count) + 1.0));
    MarkedWord marked(entry.word);
    std::size_t last = marked.characterCount() - 1;
    for (std::size_t i = 2; i < last; ++i) characters.emplace(marked.slice(i, i + 1));
    for (std::size_t i = 2; i <= last; ++i) {
      for (int length = 1; length <= order; ++length) {
        std::string_view key = marked.slice(i + 1 - static_cast<std::size_t>(length), i + 1);
        auto it = grams.find(key);
        if (it == grams.end()) it = grams.emplace(std::string(key), Gram{0, length}).first;
        it->second.weight += w;
      }
      total += w;
    }
  }
  counts.reserve(grams.size());
  for (auto& [key, gram] : grams)
    if (gram.length < order || gram.weight >= prune) counts.emplace(key, gram.weight);
  alphabet = static_cast<std::int64_t>(characters.size()) + 1;
}

double CharLanguageModel::backOff(std::string_view gram, const std::size_t* contextStarts,
                                  std::size_t contextLength, std::size_t characterStart) const {
  double acc = 0;
  for (std::size_t k = 0; k < contextLength; ++k) {
    std::size_t from = contextStarts[k];
    auto withCharacter = counts.find(gram.substr(from));
    if (withCharacter != counts.end()) {
      auto context = counts.find(gram.substr(from, characterStart - from));
      if (context != counts.end() && context->second > 0)
        return acc +
               std::log(static_cast<double>(withCharacter->second) / static_cast<double>(context->second));
    }
    acc += kLogBackoff;
  }
  auto single = counts.find(gram.substr(characterStart));
  double weight = single == counts.end() ? 0.0 : static_cast<double>(single->second);
  return acc + std::log((weight + 1.0) / (static_cast<double>(total) + static_cast<double>(alphabet)));
}

double CharLanguageModel::prob(std::string_view character, const std::vector<std::string>& context) const {
  std::string gram;
  std::vector<std::size_t> starts;
  starts.reserve(context.size());
  for (const std::string& c : context) {
    starts.push_back(gram.size());
    gram += c;
  }
  std::size_t characterStart = gram.size();
  gram += character;
  return backOff(gram, starts.data(), starts.size(), characterStart);
}

double CharLanguageModel::score(std::string_view word) const {
  MarkedWord marked(word);
  std::size_t last = marked.characterCount() - 1;
  double sum = 0;
  for (std::size_t i = 2; i <= last; ++i) {
    std::size_t base = marked.starts[i - 2];
    std::size_t contextStarts[2] = {0, marked.starts[i - 1] - base};
    std::string_view gram = std::string_view(marked.text).substr(base, marked.starts[i + 1] - base);
    sum += backOff(gram, contextStarts, 2, marked.starts[i] - base);
  }
  return sum / static_cast<double>(last - 1);
}

bool CharLanguageModel::sameBits(const CharLanguageModel& other) const {
  auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
  if (alphabet != other.alphabet || bits(total) != bits(other.total) || counts.size() != other.counts.size())
    return false;
  for (const auto& [gram, weight] : counts) {
    auto it = other.counts.find(gram);
    if (it == other.counts.end() || bits(it->second) != bits(weight)) return false;
  }
  return true;
}

} // namespace zarn
