#include "StackOracle.h"

#include "Model/EnsembleClassifier.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"

namespace tools {

namespace {

constexpr std::int64_t kMargin = 2; // what the application and the tool give both layers

// A word with every ё read as е, as the n-gram layer also scores a converted word.
std::string plainForm(std::string word) {
  for (std::size_t at = word.find("ё"); at != std::string::npos; at = word.find("ё", at + 2))
    word.replace(at, 2, "е");
  return word;
}

} // namespace

StackOracle::StackOracle(std::shared_ptr<const zarn::WordValidator> validator,
                         std::shared_ptr<const zarn::OpenModel> open,
                         std::shared_ptr<const zarn::StringSet> known)
    : validator_(std::move(validator)), open_(std::move(open)), known_(std::move(known)) {}

bool StackOracle::switches(std::string_view typed, std::int64_t lead) const {
  // A lexicon that scores exactly the two words: the typed one at `lead`, its conversion at 0.
  auto lexicon = std::make_shared<zarn::Lexicon>();
  lexicon->languages = {{1, "ru-en"}};
  lexicon->featureSets[1] = {zarn::Feature{1, static_cast<std::int32_t>(lead), false, false, false}};
  lexicon->featureSets[2] = {zarn::Feature{1, 0, false, false, false}};
  const std::string word = zarn::unicode::lowerNFC(typed);
  const std::string converted = zarn::unicode::lowerNFC(zarn::LayoutMap::convert(typed));
  const std::string words[] = {word, converted, plainForm(converted)};
  for (std::size_t i = 0; i < std::size(words); ++i) {
    const std::string& w = words[i];
    const std::string marked = "\x02" + w + "\x03";
    lexicon->ngrams.emplace(marked, i == 0 ? 1 : 2);
    lexicon->maxNgramLength =
        std::max<std::int64_t>(lexicon->maxNgramLength, static_cast<std::int64_t>(marked.size()));
    if (known_ && known_->count(w)) lexicon->words.emplace(w, "ru");
  }
  zarn::EnsembleClassifier ensemble(zarn::NGramClassifier(std::move(lexicon), "ru-en", kMargin), validator_,
                                    open_, kMargin);
  return ensemble.evaluate(typed).shouldSwitch();
}

StackNeeds StackOracle::needs(std::string_view word) const {
  StackNeeds out;
  const std::string converted = zarn::unicode::lowerNFC(zarn::LayoutMap::convert(word));
  if (converted == word) return out;
  // Typed as it is: the lead is L itself. Bands from the lowest.
  if (switches(word, -2)) {
    if (!switches(word, 0))
      out.right = -1;
    else if (!switches(word, 3))
      out.right = 3;
  }
  // Typed in the other layout: the lead is −L, so the bands come from the highest lead down.
  if (!switches(converted, 3)) {
    if (switches(converted, 0))
      out.wrong = -2;
    else if (switches(converted, -2))
      out.wrong = 2;
  }
  return out;
}

} // namespace tools
