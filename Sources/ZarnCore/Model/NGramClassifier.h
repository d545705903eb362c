// The first judge of a finished word: scores the word as typed and its other-layout conversion by
// the weighted byte n-grams of a shared lexicon for one language pair, and switches when the
// conversion leads by `margin` and the typed word is not known. Named "ngram".
//
// The lexicon is shared read-only data, never copied. A look-up builds the marked word
// (0x02, the lower-cased word, 0x03) in a stack buffer and probes the maps by byte view, so scoring
// plain ASCII or Cyrillic words allocates nothing. The n-grams are read through a flat index of the
// pair's keys (NGramIndex), built once at construction and shared by copies; a lexicon whose keys
// it cannot hold is probed directly, with the same result. Only construction throws (`bad_alloc`).
#pragma once

#include "Model/LayoutModel.h"
#include "Model/Lexicon.h"
#include "Model/NGramIndex.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

class NGramClassifier final : public LayoutModel {
public:
  struct Score {
    std::int64_t total = 0;
    bool known = false;
    friend bool operator==(const Score&, const Score&) = default;
  };

  // `langID` is the lexicon's id for `pair`, or 0 when it has none. A null lexicon stands for
  // Lexicon::empty().
  NGramClassifier(std::shared_ptr<const Lexicon> lexicon, std::string_view pair, std::int64_t margin);

  std::string name() const override { return "ngram"; }
  Decision evaluate(std::string_view typed) const override;
  // The same decision when the caller has `converted` = LayoutMap::convert(typed) already.
  Decision evaluate(std::string_view typed, std::string converted) const;

  Score score(std::string_view word) const;
  // The score of the word or of its form with ё/Ё read as е/Е, whichever is better.
  Score bestScore(std::string_view word) const;
  // An address, identifier or number: "@", "://" or "_"; only numbers and punctuation (also the
  // empty word); or a number next to a letter.
  static bool looksTechnical(std::string_view word);
  // The replacement of the autocorrect rule for exactly this word (case as typed).
  std::optional<std::string> autocorrect(std::string_view word) const;

  std::uint32_t langID() const { return langID_; }
  const Lexicon& lexicon() const { return *lexicon_; }
  const std::shared_ptr<const Lexicon>& sharedLexicon() const { return lexicon_; }

  // How far the converted word's score must lead; the application and the tool use 2.
  std::int64_t margin;

private:
  // Scores a marked word; `marked` holds 0x02, the lower-cased word, 0x03.
  Score scoreMarked(std::string_view marked) const;

  std::shared_ptr<const Lexicon> lexicon_;
  std::uint32_t langID_;
  std::size_t longest_;                      // max(maxNgramLength, 1)
  std::shared_ptr<const NGramIndex> index_; // none without n-grams or with keys it cannot hold
};

} // namespace zarn
