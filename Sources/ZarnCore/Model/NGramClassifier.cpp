#include "Model/NGramClassifier.h"

#include "Text/LayoutMap.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <cstring>

namespace zarn {

namespace {

constexpr char kWordStart = '\x02';
constexpr char kWordEnd = '\x03';

// 0x02, a text, 0x03: on the stack for ordinary words, on the heap only past the stack buffer.
class Marked {
public:
  // The word as given (autocorrect patterns keep the typed case).
  static Marked exact(std::string_view word) {
    Marked m;
    std::memcpy(m.reserve(word.size()), word.data(), word.size());
    return m;
  }

  // The word lower-cased; text outside the ASCII/Cyrillic fast path also goes to NFC, so that
  // decomposed input meets the composed keys.
  static Marked lowered(std::string_view word) {
    Marked m;
    if (unicode::lowerFast(word, m.reserve(word.size()))) return m;
    std::string folded = unicode::nfc(unicode::lower(word));
    std::memcpy(m.reserve(folded.size()), folded.data(), folded.size());
    return m;
  }

  Marked(const Marked&) = delete;
  Marked& operator=(const Marked&) = delete;
  Marked(Marked&& other) noexcept : heap_(std::move(other.heap_)), size_(other.size_) {
    std::memcpy(stack_, other.stack_, sizeof stack_);
  }

  char* data() { return heap_.empty() ? stack_ : heap_.data(); }
  std::string_view marked() const { return {heap_.empty() ? stack_ : heap_.data(), size_}; }
  std::string_view word() const { return marked().substr(1, size_ - 2); }

private:
  Marked() = default;

  // Room for a word of `length` bytes between the markers; returns where the word goes.
  char* reserve(std::size_t length) {
    size_ = length + 2;
    if (size_ > sizeof stack_)
      heap_.assign(size_, '\0');
    else
      heap_.clear();
    char* out = data();
    out[0] = kWordStart;
    out[size_ - 1] = kWordEnd;
    return out + 1;
  }

  char stack_[128];
  std::string heap_;
  std::size_t size_ = 0;
};

// cs − margin ≥ ts without overflow.
bool leadsBy(std::int64_t converted, std::int64_t margin, std::int64_t typed) {
  return static_cast<__int128>(converted) - margin >= static_cast<__int128>(typed);
}

bool hasAtLeastTwoCharacters(std::string_view text) {
  std::size_t count = 0;
  unicode::forEachCharacter(text, [&](std::string_view) { ++count; });
  return count >= 2;
}

std::shared_ptr<const Lexicon> orEmpty(std::shared_ptr<const Lexicon> lexicon) {
  if (lexicon) return lexicon;
  // Points at the process-wide empty lexicon without owning it.
  return std::shared_ptr<const Lexicon>(std::shared_ptr<const Lexicon>(), &Lexicon::empty());
}

} // namespace

NGramClassifier::NGramClassifier(std::shared_ptr<const Lexicon> lexicon, std::string_view pair,
                                 std::int64_t margin)
    : margin(margin), lexicon_(orEmpty(std::move(lexicon))), langID_(lexicon_->langID(pair).value_or(0)),
      longest_(static_cast<std::size_t>(std::max<std::int64_t>(lexicon_->maxNgramLength, 1))) {
  if (lexicon_->ngrams.empty()) return;
  if (auto index = NGramIndex::build(*lexicon_, langID_, longest_))
    index_ = std::make_shared<const NGramIndex>(std::move(*index));
}

NGramClassifier::Score NGramClassifier::scoreMarked(std::string_view marked) const {
  const Lexicon& lexicon = *lexicon_;
  Score score;
  score.known = lexicon.words.find(marked.substr(1, marked.size() - 2)) != lexicon.words.end();
  if (lexicon.ngrams.empty()) return score;
  if (index_) {
    index_->score(marked, longest_, score.total, score.known);
    return score;
  }
  const std::size_t longest = longest_;
  const std::size_t n = marked.size();
  for (std::size_t start = 0; start < n; ++start) {
    const std::size_t lengths = std::min(longest, n - start);
    for (std::size_t length = 1; length <= lengths; ++length) {
      auto gram = lexicon.ngrams.find(marked.substr(start, length));
      if (gram == lexicon.ngrams.end()) continue;
      auto set = lexicon.featureSets.find(gram->second);
      if (set == lexicon.featureSets.end()) continue;
      for (const Feature& feature : set->second) {
        if (feature.langID != langID_) continue;
        score.total += feature.weight;
        score.known = score.known || feature.isKnownWord;
      }
    }
  }
  return score;
}

NGramClassifier::Score NGramClassifier::score(std::string_view word) const {
  return scoreMarked(Marked::lowered(word).marked());
}

NGramClassifier::Score NGramClassifier::bestScore(std::string_view word) const {
  Marked marked = Marked::lowered(word);
  const Score own = scoreMarked(marked.marked());
  // Lower-cased and composed, every ё or Ё of the word is now the two bytes of ё.
  constexpr std::string_view yo = "ё";
  if (marked.word().find(yo) == std::string_view::npos) return own;
  char* bytes = marked.data();
  std::string_view view = marked.marked();
  for (std::size_t at = view.find(yo); at != std::string_view::npos; at = view.find(yo, at + 2)) {
    bytes[at] = '\xD0'; // е, U+0435
    bytes[at + 1] = '\xB5';
  }
  const Score plain = scoreMarked(marked.marked());
  if (!own.known && plain.known) return plain;
  if (plain.total > own.total) return plain;
  return own;
}

Decision NGramClassifier::evaluate(std::string_view typed) const { return evaluate(typed, LayoutMap::convert(typed)); }

Decision NGramClassifier::evaluate(std::string_view typed, std::string converted) const {
  Marked marked = Marked::lowered(typed);
  const Score ts = scoreMarked(marked.marked());
  const Score cs = bestScore(converted);

  Decision::Action action = Decision::Action::keep;
  auto rule = lexicon_->userRules.find(marked.word());
  if (rule != lexicon_->userRules.end() && (rule->second == "keep" || rule->second == "switch")) {
    if (rule->second == "switch") action = Decision::Action::switchLayout;
  } else if (!ts.known && leadsBy(cs.total, margin, ts.total) && converted != typed &&
             hasAtLeastTwoCharacters(typed) && !looksTechnical(typed)) {
    // The cheap tests first: most words are decided by their scores.
    action = Decision::Action::switchLayout;
  }
  return Decision{action, std::string(typed), std::move(converted), ts.total, cs.total, ts.known, cs.known,
                  name()};
}

bool NGramClassifier::looksTechnical(std::string_view word) {
  if (word.find('@') != std::string_view::npos || word.find("://") != std::string_view::npos ||
      word.find('_') != std::string_view::npos)
    return true;
  bool onlyNumbersAndPunctuation = true, anyNumber = false, anyLetter = false;
  unicode::forEachCharacter(word, [&](std::string_view character) {
    bool number = unicode::isNumberCharacter(character);
    anyNumber = anyNumber || number;
    anyLetter = anyLetter || unicode::isLetterCharacter(character);
    if (!number && !unicode::isPunctuationCharacter(character)) onlyNumbersAndPunctuation = false;
  });
  return onlyNumbersAndPunctuation || (anyNumber && anyLetter);
}

std::optional<std::string> NGramClassifier::autocorrect(std::string_view word) const {
  Marked key = Marked::exact(word);
  auto rule = lexicon_->autocorrect.find(key.marked());
  if (rule == lexicon_->autocorrect.end()) return std::nullopt;
  return rule->second.replacement;
}

} // namespace zarn
