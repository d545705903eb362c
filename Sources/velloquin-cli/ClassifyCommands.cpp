// classify and eval: decisions for words given on the command line, and recall and false
// switches on a seeded sample of dictionary words.
#include "Model/ClassifierRecipe.h"
#include "Text/Format.h"
#include "Text/LayoutMap.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/Evaluation.h"
#include "velloquin-cli/Options.h"
#include "velloquin-cli/Store.h"

#include <algorithm>
#include <cstdint>

namespace cli {

namespace {

constexpr std::int64_t kDefaultEvalCount = 3000;
constexpr std::size_t kListedErrors = 15;
constexpr double kYoMinShare = 0.1;

const zarn::StringMap<std::int64_t>& cyrillicFrequency(const zarn::OpenModel* open) {
  static const zarn::StringMap<std::int64_t> none;
  if (!open) return none;
  auto it = open->frequency.find(zarn::LayoutMap::Script::cyrillic);
  return it == open->frequency.end() ? none : it->second;
}

void printOpenLine(std::ostream& out, const zarn::OpenModel& open, const std::string& word) {
  std::string converted = zarn::LayoutMap::convert(word);
  out << "  open: " << word << " count=" << zarn::format::integer(open.count(word))
      << " score=" << zarn::format::fixed(open.score(word).value_or(0), 2) << " | " << converted
      << " count=" << zarn::format::integer(open.count(converted))
      << " score=" << zarn::format::fixed(open.score(converted).value_or(0), 2) << '\n';
}

void printList(std::ostream& out, std::string_view label, const std::vector<std::string>& list,
               std::size_t limit) {
  out << label << ' ';
  std::size_t shown = std::min(limit, list.size());
  for (std::size_t i = 0; i < shown; ++i) out << (i ? " " : "") << list[i];
  out << '\n';
}

std::uint64_t evalSeed(const Context& context) {
  if (auto text = context.environment.get("SEED"))
    if (auto seed = readUnsigned(*text)) return *seed;
  // Whole seconds since 1970; a clock before 1970 counts as 0.
  double now = context.clock.now();
  return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

} // namespace

void classifyCommand(Context& context, const std::vector<std::string>& args) {
  const bool clean = std::find(args.begin(), args.end(), "--clean") != args.end();
  std::shared_ptr<const zarn::LayoutModel> model;
  if (clean)
    model = std::make_shared<const zarn::EnsembleClassifier>(plainEnsemble(false, context.err));
  else
    model = loadClassifier("ensemble", context.err);
  // The ensemble read the open model file already; the ё rules take their frequencies from it.
  const auto* ensemble = dynamic_cast<const zarn::EnsembleClassifier*>(model.get());
  const zarn::OpenModel* open = ensemble ? ensemble->open.get() : nullptr;
  const zarn::Yofikator yo(cyrillicFrequency(open), kYoMinShare);

  auto words = [&args](auto&& visit) {
    for (std::size_t i = 1; i < args.size(); ++i)
      if (args[i] != "--clean") visit(args[i]);
  };
  words([&](const std::string& word) { printDecision(context.out, model->evaluate(word), yo); });
  if (clean && open) words([&](const std::string& word) { printOpenLine(context.out, *open, word); });
}

void evalCommand(Context& context, const std::vector<std::string>& args) {
  const std::size_t n = args.size();
  const bool weighted = n >= 3 && (args[2] == "learned" || args[2] == "clean");
  std::shared_ptr<const zarn::LayoutModel> model;
  std::shared_ptr<const zarn::Lexicon> sampled;
  bool hasWeights = false;
  if (weighted) {
    const bool clean = args[2] == "clean";
    zarn::EnsembleClassifier ensemble = plainEnsemble(!clean, context.err);
    std::optional<zarn::LearnedWeights> weights;
    // Unreadable weights count as none.
    if (!clean) weights = zarn::ClassifierRecipe::learnedWeights(openStore(StoreUse::read).get());
    hasWeights = weights.has_value();
    model = std::make_shared<const LearnedModel>(
        zarn::VelloquinClassifier(std::move(ensemble), {}, std::move(weights)));
  } else {
    model = loadClassifier(n >= 3 ? std::string_view(args[2]) : std::string_view("ensemble"), context.err);
  }

  std::int64_t count = kDefaultEvalCount;
  if (n >= 2)
    if (auto read = readInteger(args[1]); read && *read >= 0) count = *read;

  if (weighted)
    sampled = std::make_shared<const zarn::Lexicon>(openStore(StoreUse::read)->loadLexicon(true));
  else
    sampled = lexiconOf(*model);

  EvalWords words = evalWords(*sampled, count, evalSeed(context), context.wordList);
  std::vector<std::string> all = words.ru;
  all.insert(all.end(), words.en.begin(), words.en.end());
  EvalResult result = evaluate(*model, all);

  std::ostream& out = context.out;
  out << "words: ru=" << zarn::format::unsignedInteger(words.ru.size())
      << " en=" << zarn::format::unsignedInteger(words.en.size());
  if (weighted) out << "  weights: " << (hasWeights ? "learned" : "none");
  out << '\n';
  printEval(out, result, weighted ? args[2] : model->name());
  const std::size_t limit = context.environment.get("ALL") ? SIZE_MAX : kListedErrors;
  printList(out, "FP:", result.falsePositives, limit);
  printList(out, "FN:", result.misses, limit);
}

} // namespace cli
