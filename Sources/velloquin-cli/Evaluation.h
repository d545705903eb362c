// The tool's shared evaluation operations: building classifiers from the database, sampling
// dictionary words reproducibly, measuring a classifier on them and printing the results. The
// classify and eval commands use them, and so do the case evaluation, the weight training, the
// open model builder and the model packaging.
//
// Store operations throw DatabaseError (a missing database is DatabaseError::notFound); a
// missing or unreadable open model file only means no open model (an unreadable one is named in
// one warning line), and an unreadable word list only means no English words. The samplers are
// bit-exact for a seed and unchanged data.
#pragma once

#include "Model/EnsembleClassifier.h"
#include "Model/LayoutModel.h"
#include "Model/Lexicon.h"
#include "Model/OpenModel.h"
#include "Model/VelloquinClassifier.h"
#include "Text/Yofikator.h"
#include "velloquin-cli/Context.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// The open model in "open.zro" beside the database, read once per call; null when the file is
// missing or cannot be read. A file that is there but does not load is never an error: it is
// named on `warnings` as the start-up loader logs it, "warning: <path> rejected: <reason>".
std::shared_ptr<const zarn::OpenModel> readDatabaseOpenModel(std::ostream& warnings);

// The ensemble over the database's lexicon (with or without the base rows), without the user's
// word rules (and, without the base, without n-grams), with the open model when one reads (read
// after the store was opened, so a missing database fails first), the system spell checker,
// n-gram margin 2 and at most 2 points against a spelling-valid switch.
zarn::EnsembleClassifier plainEnsemble(bool includeBase, std::ostream& warnings);
// The ensemble around a given n-gram classifier and open model, built as plainEnsemble builds it.
zarn::EnsembleClassifier ensembleAround(zarn::NGramClassifier ngram,
                                        std::shared_ptr<const zarn::OpenModel> open);
// "ngram": the n-gram classifier alone; any other name: the ensemble (named "ensemble") with
// `open`. Over `lexicon`.
std::shared_ptr<const zarn::LayoutModel> loadClassifier(std::string_view name,
                                                        std::shared_ptr<const zarn::Lexicon> lexicon,
                                                        std::shared_ptr<const zarn::OpenModel> open);
// The same over the database's whole lexicon with the user's word rules, the ensemble with the
// open model beside the database.
std::shared_ptr<const zarn::LayoutModel> loadClassifier(std::string_view name, std::ostream& warnings);
// The lexicon of an NGramClassifier, or of an EnsembleClassifier's n-gram layer; null for any
// other model.
std::shared_ptr<const zarn::Lexicon> lexiconOf(const zarn::LayoutModel& model);

// The top-level classifier as a word classifier named "learned", deciding without a previous
// word.
class LearnedModel final : public zarn::LayoutModel {
public:
  explicit LearnedModel(zarn::VelloquinClassifier classifier) : classifier(std::move(classifier)) {}
  std::string name() const override { return "learned"; }
  zarn::Decision evaluate(std::string_view typed) const override;

  zarn::VelloquinClassifier classifier;
};

struct EvalWords {
  std::vector<std::string> ru;
  std::vector<std::string> en;
};

// The Russian words of the lexicon's whole-word Cyrillic autocorrect replacements and its "ru"
// words, sorted, and the lower-case letter-only lines (2 characters or more) of the word list,
// in file order; each list shuffled by one SplitMix64 seeded with `seed` (Russian first) and cut
// to `count` entries.
EvalWords evalWords(const zarn::Lexicon& lexicon, std::int64_t count, std::uint64_t seed,
                    const std::filesystem::path& wordList = kSystemWordList);

struct EvalResult {
  double recall = 0;
  double falsePositive = 0;
  std::vector<std::string> falsePositives; // correctly typed words that were switched
  std::vector<std::string> misses;         // wrongly typed forms that were kept
};

// Each word once as typed (must keep) and once converted to the other layout (must switch).
EvalResult evaluate(const zarn::LayoutModel& model, const std::vector<std::string>& words);

// "<name>: recall=0.1234  false-positive=0.0123" and a line feed.
void printEval(std::ostream& out, const EvalResult& result, std::string_view name);
// One decision line, with the ё and double-capital fixes of the chosen word.
void printDecision(std::ostream& out, const zarn::Decision& decision, const zarn::Yofikator& yo);

} // namespace cli
