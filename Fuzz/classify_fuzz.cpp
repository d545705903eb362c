// Words through the whole decision stack, as classify and the typing engine decide them: user
// rules, one-letter words, the n-gram layer, the open model built from the project's frequency
// lists, the system spell checker and learned weights, then the ё and double-capital fixes of the
// printed line. The first byte picks the previous word's script and whether learned weights
// decide; the rest is the word. A word must be decided without a crash, the same way twice, and
// the decision must be about that word and its conversion.
#include "Model/EnsembleClassifier.h"
#include "Model/Features.h"
#include "Model/NGramClassifier.h"
#include "Model/OpenModel.h"
#include "Model/SystemSpellValidator.h"
#include "Model/VelloquinClassifier.h"
#include "Platform/FileSystem.h"
#include "Platform/HunspellSpellChecker.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "Text/Yofikator.h"
#include "velloquin-cli/Evaluation.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

using Script = zarn::LayoutMap::Script;

std::vector<zarn::WordCount> corpusList(const char* name, Script script) {
  try {
    std::vector<std::uint8_t> bytes = platform::SystemFileSystem::shared().readFile(
        std::filesystem::path(VELLOQUIN_SOURCE_DIR) / "Data" / "corpus" / name);
    return zarn::OpenModel::parseFrequencyList(std::string(bytes.begin(), bytes.end()), script);
  } catch (const std::exception&) {
    return {}; // without the lists, the stack has no open model
  }
}

struct Stack {
  std::shared_ptr<const zarn::Lexicon> lexicon;
  std::shared_ptr<const zarn::OpenModel> open;
  zarn::StringMap<std::string> rules;
  zarn::LearnedWeights weights;
  zarn::Yofikator yo;
};

const Stack& stack() {
  static const Stack built = [] {
    Stack s;
    auto lexicon = std::make_shared<zarn::Lexicon>(zarn::Lexicon::empty());
    lexicon->words = {{"привет", "ru"}, {"ещё", "ru"}, {"hello", "en"}};
    lexicon->userRules = {{"ghbdtn", "switch"}, {"руддщ", "keep"}};
    s.lexicon = lexicon;
    std::vector<zarn::WordCount> ru = corpusList("ru_50k.txt", Script::cyrillic);
    std::vector<zarn::WordCount> en = corpusList("en_50k.txt", Script::latin);
    if (!ru.empty() && !en.empty())
      s.open = std::make_shared<const zarn::OpenModel>(zarn::OpenModel::fromLists(ru, en, {"ru", "en"}, 20));
    s.rules = {{"nen", "keep"}, {"ьфшд", "switch"}};
    s.weights.names = zarn::Features::names();
    s.weights.weights = {-1.5, 0.8, -2.0, 2.0, -1.0, 1.0, 0.5, -0.3, 0.2, -0.1};
    s.weights.threshold = 0.6;
    if (s.open) s.yo = zarn::Yofikator(s.open->frequency.at(Script::cyrillic), 0.1);
    return s;
  }();
  return built;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string word(reinterpret_cast<const char*>(data + 1), size - 1);
  // Words come from key presses or from the command line, which refuses anything else.
  if (!zarn::unicode::isValidUtf8(word)) return 0;
  const Stack& s = stack();
  const std::optional<Script> previous[] = {std::nullopt, Script::latin, Script::cyrillic, Script::neutral};
  const zarn::TypingContext context(previous[data[0] % 4]);
  const bool learned = (data[0] & 4) != 0;

  // A validator of its own each time: its cache would otherwise grow with every input.
  auto validator = std::make_shared<const zarn::SystemSpellValidator>(platform::systemSpellChecker());
  zarn::EnsembleClassifier ensemble(zarn::NGramClassifier(s.lexicon, "ru-en", 2), validator, s.open, 2);
  const zarn::VelloquinClassifier classifier(std::move(ensemble), s.rules,
                                             learned ? std::optional(s.weights) : std::nullopt);
  const zarn::Decision decision = classifier.decide(word, context);
  if (decision != classifier.decide(word, context)) __builtin_trap();
  if (decision.typed != word) __builtin_trap();
  if (!zarn::unicode::isValidUtf8(decision.converted)) __builtin_trap();
  std::ostringstream line;
  cli::printDecision(line, decision, s.yo);
  if (line.str().empty() || line.str().back() != '\n') __builtin_trap();
  return 0;
}
