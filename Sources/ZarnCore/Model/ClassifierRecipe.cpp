#include "Model/ClassifierRecipe.h"

#include "Database/ZarnDatabase.h"
#include "Model/SystemSpellValidator.h"

#include <exception>

namespace zarn {

NGramClassifier ClassifierRecipe::ngram(std::shared_ptr<const Lexicon> lexicon) {
  return NGramClassifier(std::move(lexicon), pair, ngramMargin);
}

std::shared_ptr<const WordValidator>
ClassifierRecipe::validator(std::shared_ptr<const platform::SpellChecker> spelling) {
  return std::make_shared<const SystemSpellValidator>(std::move(spelling));
}

EnsembleClassifier ClassifierRecipe::ensemble(NGramClassifier ngram,
                                              std::shared_ptr<const WordValidator> validator,
                                              std::shared_ptr<const OpenModel> open) {
  return EnsembleClassifier(std::move(ngram), std::move(validator), std::move(open), maxScoreAgainst);
}

StringMap<std::string> ClassifierRecipe::userRules(ZarnDatabase* store) noexcept {
  if (!store) return {};
  try {
    return store->userRules();
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<LearnedWeights> ClassifierRecipe::learnedWeights(ZarnDatabase* store) noexcept {
  if (!store) return std::nullopt;
  try {
    if (std::optional<std::string> json = store->meta(learnedWeightsKey))
      return LearnedWeights::fromJson(*json);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

VelloquinClassifier ClassifierRecipe::classifier(std::shared_ptr<const Lexicon> lexicon,
                                                 std::shared_ptr<const OpenModel> open,
                                                 std::shared_ptr<const platform::SpellChecker> spelling,
                                                 ZarnDatabase* store) {
  EnsembleClassifier layers =
      ensemble(ngram(std::move(lexicon)), validator(std::move(spelling)), std::move(open));
  return VelloquinClassifier(std::move(layers), userRules(store), learnedWeights(store));
}

std::shared_ptr<const Lexicon> ClassifierRecipe::withoutUserRules(std::shared_ptr<const Lexicon> lexicon) {
  if (!lexicon || lexicon->userRules.empty()) return lexicon;
  auto copy = std::make_shared<Lexicon>(*lexicon);
  copy->userRules.clear();
  return copy;
}

} // namespace zarn
