#include "velloquin-cli/Evaluation.h"

#include "Model/ClassifierRecipe.h"
#include "Model/NGramClassifier.h"
#include "Model/OpenModelFile.h"
#include "Platform/DataLocation.h"
#include "Platform/FileSystem.h"
#include "Platform/HunspellSpellChecker.h"
#include "Text/Format.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "Text/WordFixes.h"
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/SplitMix64.h"
#include "velloquin-cli/Store.h"
#include "velloquin-cli/WordLists.h"

#include <algorithm>
#include <map>

namespace cli {

namespace {

using zarn::Decision;
using zarn::LayoutMap;

zarn::NGramClassifier ngramOver(std::shared_ptr<const zarn::Lexicon> lexicon) {
  return zarn::ClassifierRecipe::ngram(std::move(lexicon));
}

// A whole-word autocorrect pattern: 0x02, the word, 0x03.
bool isWholeWordPattern(std::string_view pattern) {
  return !pattern.empty() && pattern.front() == '\x02' && pattern.back() == '\x03';
}

std::vector<std::string> englishCandidates(const std::filesystem::path& wordList) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = platform::SystemFileSystem::shared().readFile(wordList);
  } catch (const std::exception&) {
    return {};
  }
  return sampleableWords(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> russianCandidates(const zarn::Lexicon& lexicon) {
  // Keyed by the composed form, which both dedupes canonically equal texts and gives the sort
  // order; of two equal texts the smaller spelling is kept, so the map's order does not matter.
  std::map<std::string, std::string> set;
  auto add = [&set](const std::string& word) {
    std::string key = zarn::unicode::nfc(word);
    auto [it, inserted] = set.try_emplace(std::move(key), word);
    if (!inserted && word < it->second) it->second = word;
  };
  for (const auto& [pattern, rule] : lexicon.autocorrect) {
    if (!isWholeWordPattern(pattern)) continue;
    if (LayoutMap::script(rule.replacement) != LayoutMap::Script::cyrillic) continue;
    if (!zarn::unicode::isAllLetters(rule.replacement)) continue;
    add(rule.replacement);
  }
  for (const auto& [word, lang] : lexicon.words)
    if (lang == "ru") add(word);
  std::vector<std::string> sorted;
  sorted.reserve(set.size());
  for (auto& entry : set) sorted.push_back(std::move(entry.second));
  return sorted;
}

void cut(std::vector<std::string>& list, std::int64_t count) {
  auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0));
  if (list.size() > limit) list.resize(static_cast<std::size_t>(limit));
}

} // namespace

std::filesystem::path storeLocation() {
  std::filesystem::path location = zarn::ZarnDatabase::defaultURL();
  if (location.empty()) throw CommandFailure("no database location: " + platform::missingDatabaseReason());
  return location;
}

std::unique_ptr<zarn::ZarnDatabase> openStore(StoreUse use) {
  return std::make_unique<zarn::ZarnDatabase>(
      storeLocation(), use == StoreUse::create, zarn::ZarnDatabase::toolBusyTimeout,
      use == StoreUse::read ? zarn::ZarnDatabase::Access::readOnly : zarn::ZarnDatabase::Access::readWrite);
}

std::shared_ptr<const zarn::OpenModel> readDatabaseOpenModel(std::ostream& warnings) {
  const std::filesystem::path path = zarn::OpenModelFile::defaultURL();
  std::error_code ignored;
  if (path.empty() || !std::filesystem::exists(path, ignored)) return nullptr;
  try {
    return std::make_shared<const zarn::OpenModel>(zarn::OpenModelFile::read(path));
  } catch (const std::exception& error) {
    // A damaged file would make every decision worse without a word: say so, and go on without it.
    warnings << "warning: " << path.string() << " rejected: " << error.what() << '\n';
    warnings.flush();
    return nullptr;
  }
}

zarn::EnsembleClassifier ensembleAround(zarn::NGramClassifier ngram,
                                        std::shared_ptr<const zarn::OpenModel> open) {
  return zarn::ClassifierRecipe::ensemble(
      std::move(ngram), zarn::ClassifierRecipe::validator(platform::systemSpellChecker()), std::move(open));
}

zarn::EnsembleClassifier plainEnsemble(bool includeBase, std::ostream& warnings) {
  auto lexicon = std::make_shared<zarn::Lexicon>(openStore(StoreUse::read)->loadLexicon(includeBase));
  lexicon->userRules.clear();
  if (!includeBase) {
    lexicon->ngrams.clear();
    lexicon->maxNgramLength = 0;
  }
  return ensembleAround(ngramOver(std::move(lexicon)), readDatabaseOpenModel(warnings));
}

std::shared_ptr<const zarn::LayoutModel> loadClassifier(std::string_view name,
                                                        std::shared_ptr<const zarn::Lexicon> lexicon,
                                                        std::shared_ptr<const zarn::OpenModel> open) {
  zarn::NGramClassifier ngram = ngramOver(std::move(lexicon));
  if (name == "ngram") return std::make_shared<const zarn::NGramClassifier>(std::move(ngram));
  return std::make_shared<const zarn::EnsembleClassifier>(ensembleAround(std::move(ngram), std::move(open)));
}

std::shared_ptr<const zarn::LayoutModel> loadClassifier(std::string_view name, std::ostream& warnings) {
  auto lexicon = std::make_shared<const zarn::Lexicon>(openStore(StoreUse::read)->loadLexicon(true));
  return loadClassifier(name, std::move(lexicon),
                        name == "ngram" ? nullptr : readDatabaseOpenModel(warnings));
}

std::shared_ptr<const zarn::Lexicon> lexiconOf(const zarn::LayoutModel& model) {
  if (auto* ngram = dynamic_cast<const zarn::NGramClassifier*>(&model)) return ngram->sharedLexicon();
  if (auto* ensemble = dynamic_cast<const zarn::EnsembleClassifier*>(&model))
    return ensemble->ngram.sharedLexicon();
  return nullptr;
}

Decision LearnedModel::evaluate(std::string_view typed) const {
  return classifier.decide(typed, zarn::TypingContext{});
}

EvalWords evalWords(const zarn::Lexicon& lexicon, std::int64_t count, std::uint64_t seed,
                    const std::filesystem::path& wordList) {
  EvalWords words{russianCandidates(lexicon), englishCandidates(wordList)};
  SplitMix64 generator(seed);
  generator.shuffle(words.ru);
  cut(words.ru, count);
  generator.shuffle(words.en);
  cut(words.en, count);
  return words;
}

EvalResult evaluate(const zarn::LayoutModel& model, const std::vector<std::string>& words) {
  std::int64_t hits = 0, misses = 0, switched = 0, kept = 0;
  EvalResult result;
  for (const std::string& word : words) {
    std::string converted = LayoutMap::convert(word);
    if (model.evaluate(word).shouldSwitch()) {
      ++switched;
      result.falsePositives.push_back(word);
    } else {
      ++kept;
    }
    if (model.evaluate(converted).shouldSwitch()) {
      ++hits;
    } else {
      ++misses;
      result.misses.push_back(std::move(converted));
    }
  }
  result.recall = static_cast<double>(hits) / static_cast<double>(std::max<std::int64_t>(1, hits + misses));
  result.falsePositive =
      static_cast<double>(switched) / static_cast<double>(std::max<std::int64_t>(1, switched + kept));
  return result;
}

void printEval(std::ostream& out, const EvalResult& result, std::string_view name) {
  out << name << ": recall=" << zarn::format::fixed(result.recall, 4)
      << "  false-positive=" << zarn::format::fixed(result.falsePositive, 4) << '\n';
}

void printDecision(std::ostream& out, const Decision& decision, const zarn::Yofikator& yo) {
  const std::string& chosen = decision.shouldSwitch() ? decision.converted : decision.typed;
  std::string extra;
  if (auto restored = yo.apply(chosen)) extra += "  ё: " + *restored;
  if (zarn::WordFixes::doubleCapsIndex(chosen)) extra += "  double caps";
  out << (decision.shouldSwitch() ? "SWITCH" : "keep  ") << ' ' << decision.typed << " → "
      << decision.converted << "  typed=" << zarn::format::integer(decision.typedScore)
      << (decision.typedKnown ? "+known" : "")
      << " converted=" << zarn::format::integer(decision.convertedScore)
      << (decision.convertedKnown ? "+known" : "") << "  [" << decision.source << "]" << extra << '\n';
}

} // namespace cli
