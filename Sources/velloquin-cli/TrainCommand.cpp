// train: learns the weights of the learned decision layer from synthetic typing of dictionary
// words and from the correction journal, compares them with the weights in use on the case files
// and on a fresh dictionary sample, and stores them only when they are not worse (or forced).
#include "Model/ClassifierRecipe.h"
#include "Model/EvalCases.h"
#include "Model/Features.h"
#include "Model/WeightTrainer.h"
#include "Text/Format.h"
#include "Text/LayoutMap.h"
#include "velloquin-cli/CaseCommands.h"
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/Evaluation.h"
#include "velloquin-cli/ReportFormat.h"
#include "velloquin-cli/SplitMix64.h"
#include "velloquin-cli/Store.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

using Script = zarn::LayoutMap::Script;

constexpr std::int64_t kSyntheticWords = 1500;
constexpr std::uint64_t kSyntheticSeed = 7;
constexpr double kSameScriptBelow = 0.6;
constexpr double kNoPreviousBelow = 0.85;
constexpr double kSyntheticWeight = 1.0;
constexpr double kFeedbackWeight = 5.0;
constexpr std::int64_t kEpochs = 400;
constexpr double kRate = 0.5;
constexpr double kL2 = 0.001;
constexpr std::int64_t kComparisonWords = 2000;
constexpr std::uint64_t kComparisonSeed = 99;
constexpr double kAllowedLoss = 0.005;
constexpr std::size_t kNameWidth = 16;
// Within these bounds the training's arithmetic stays finite; outside them a false switch is
// free or costs so much that the weights overflow.
constexpr double kLowestCost = 1e-6;
constexpr double kHighestCost = 1e6;

bool allFinite(const zarn::LearnedWeights& weights) {
  return std::isfinite(weights.threshold) && std::all_of(weights.weights.begin(), weights.weights.end(),
                                                         [](double w) { return std::isfinite(w); });
}

// The weights in use; a store failure or a text the decoder rejects counts as none.
std::optional<zarn::LearnedWeights> currentWeights(zarn::ZarnDatabase& store) {
  return zarn::ClassifierRecipe::learnedWeights(&store);
}

// r = (x mod 1000) / 1000 picks the previous word's script: mostly the word's own.
zarn::TypingContext drawContext(SplitMix64& generator, Script own, Script other) {
  double r = static_cast<double>(generator.next() % 1000) / 1000.0;
  if (r < kSameScriptBelow) return zarn::TypingContext(own);
  if (r < kNoPreviousBelow) return zarn::TypingContext();
  return zarn::TypingContext(other);
}

std::optional<zarn::Features> featuresOf(const zarn::EnsembleClassifier& ensemble, const std::string& word,
                                         const zarn::TypingContext& context) {
  zarn::EnsembleEvidence evidence;
  zarn::Decision decision = ensemble.evaluate(word, &evidence);
  return zarn::Features::extract(word, decision, ensemble, context, &evidence);
}

void printCaseLine(std::ostream& out, std::string_view label, const zarn::EvalReport& report) {
  out << "eval/cases  " << label << ": accuracy " << percent(report.accuracy()) << "  recall "
      << percent(report.recall()) << "  false switches " << percent(report.falsePositiveRate()) << '\n';
}

void printDictionaryLine(std::ostream& out, std::string_view label, const EvalResult& result) {
  out << "dictionary  " << label << ": recall " << zarn::format::fixed(result.recall, 4)
      << "  false switches " << zarn::format::fixed(result.falsePositive, 4) << '\n';
}

void train(Context& context, const std::string& dir, bool force, double cost) {
  std::ostream& out = context.out;
  auto store = openStore(StoreUse::write);
  zarn::EnsembleClassifier ensemble = plainEnsemble(true, context.err);
  zarn::Lexicon lexicon = store->loadLexicon(true);

  EvalWords sampled = evalWords(lexicon, kSyntheticWords, kSyntheticSeed, context.wordList);
  std::vector<std::string> words = std::move(sampled.ru);
  words.insert(words.end(), sampled.en.begin(), sampled.en.end());

  std::vector<zarn::TrainingSample> samples;
  SplitMix64 generator(kSyntheticSeed);
  for (const std::string& word : words) {
    Script own = zarn::LayoutMap::script(word);
    Script other = own == Script::cyrillic ? Script::latin : Script::cyrillic;
    zarn::TypingContext typedContext = drawContext(generator, own, other);
    if (auto f = featuresOf(ensemble, word, typedContext)) samples.emplace_back(*f, false, kSyntheticWeight);
    std::string converted = zarn::LayoutMap::convert(word);
    zarn::TypingContext convertedContext = drawContext(generator, own, other);
    if (auto f = featuresOf(ensemble, converted, convertedContext))
      samples.emplace_back(*f, true, kSyntheticWeight);
  }
  const std::size_t synthetic = samples.size();
  for (const zarn::FeedbackEvent& event : store->feedback(std::nullopt))
    if (auto f = featuresOf(ensemble, event.word, zarn::TypingContext()))
      samples.emplace_back(*f, event.expected == zarn::FeedbackEvent::Expected::switch_, kFeedbackWeight);
  // Weights trained on nothing would replace the ones in use with a constant answer.
  if (samples.empty()) throw CommandFailure("no training samples");

  out << "training on " << zarn::format::unsignedInteger(synthetic) << " synthetic + "
      << zarn::format::unsignedInteger(samples.size() - synthetic) << " feedback samples…\n";
  zarn::LearnedWeights trained = zarn::Trainer::train(samples, kEpochs, kRate, kL2, cost, context.clock);
  // Weights that are not numbers would compare as neither better nor worse; never keep them.
  if (!allFinite(trained))
    throw CommandFailure("training gave weights that are not finite numbers; not saved");
  for (std::size_t i = 0; i < std::min(trained.names.size(), trained.weights.size()); ++i)
    out << "  " << fitted(trained.names[i], kNameWidth) << ' ' << signedFixed3(trained.weights[i]) << '\n';
  out.flush();

  CaseFiles files = readCaseFiles(dir, context.err);
  const std::optional<zarn::LearnedWeights> current = currentWeights(*store);
  zarn::EvalReport a =
      zarn::EvalCases::run(files.cases, deciding(zarn::VelloquinClassifier(ensemble, {}, current)));
  zarn::EvalReport b =
      zarn::EvalCases::run(files.cases, deciding(zarn::VelloquinClassifier(ensemble, {}, trained)));
  printCaseLine(out, "current", a);
  printCaseLine(out, "trained", b);

  EvalWords comparison = evalWords(*lexiconOf(ensemble), kComparisonWords, kComparisonSeed, context.wordList);
  std::vector<std::string> dictionary = std::move(comparison.ru);
  dictionary.insert(dictionary.end(), comparison.en.begin(), comparison.en.end());
  EvalResult d =
      evaluate(LearnedModel(zarn::VelloquinClassifier(ensemble, {}, currentWeights(*store))), dictionary);
  EvalResult n = evaluate(LearnedModel(zarn::VelloquinClassifier(ensemble, {}, trained)), dictionary);
  printDictionaryLine(out, "current", d);
  printDictionaryLine(out, "trained", n);

  const bool refused = b.falsePositiveRate() > a.falsePositiveRate() || n.falsePositive > d.falsePositive ||
                       a.accuracy() - kAllowedLoss > b.accuracy() || d.recall - kAllowedLoss > n.recall;
  if (refused && !force)
    throw CommandFailure(
        "trained weights make more false switches or lose accuracy; not saved (use --force)");
  store->setLearnedWeights(trained);
  out << "saved learned weights" << (refused ? " (forced)" : "")
      << " — Velloquin picks them up after restart or «Правила и исключения…»\n";
}

} // namespace

void trainCommand(Context& context, const TrainOptions& options) {
  if (options.reset) {
    openStore(StoreUse::write)->setLearnedWeights(std::nullopt);
    context.out << "learned weights removed\n";
    return;
  }
  // A cost of zero or below rewards false switches; NaN, infinity or a huge cost makes the weights
  // NaN. The negated test also refuses NaN.
  if (!(options.cost >= kLowestCost && options.cost <= kHighestCost))
    throw CommandFailure("--cost must be a positive number");
  train(context, options.dir, options.force, options.cost);
}

} // namespace cli
