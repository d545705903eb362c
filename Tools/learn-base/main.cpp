// learn-base <corpus folder> <output file> [--open <open.zro>] [name=value ...]
//
// The optional name=value pairs replace the learner's settings (LearnerOptions, by field name).
// With --open, the weights are fitted to the decision stack (StackOracle): that open model, the
// system's Hunspell dictionaries behind the spell validator, and the words of ru_words.txt as the
// known words the setup adds.
// Writes the learned base dictionary that the setup imports: the default base's language pair,
// timings and application names, plus n-gram features for "ru-en" learned from the word lists that
// scripts/prepare-data.sh puts in the corpus folder (the method is in BaseLearner.h): the
// FrequencyWords lists ru_50k.txt and en_50k.txt, the Hunspell word forms hunspell/ru_raw.txt and
// hunspell/en_raw.txt, and the programmer vocabulary code/vocabulary.txt. The most frequent words are
// also learnt as running text has them, with their signs (runningTextForms). A missing list stops it
// before anything is written; the file is written beside its final name and renamed over it.
#include "BaseLearner.h"
#include "DefaultBase.h"
#include "StackOracle.h"

#include "Import/BaseWriter.h"
#include "Model/OpenModel.h"
#include "Model/OpenModelFile.h"
#include "Model/SystemSpellValidator.h"
#include "Platform/HunspellSpellChecker.h"
#include "Text/StringMap.h"
#include "Text/Unicode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::string readList(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string() + " (run scripts/prepare-data.sh)");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return out;
}

void setOption(tools::LearnerOptions& o, std::string_view pair) {
  const std::size_t eq = pair.find('=');
  const std::string name(pair.substr(0, eq));
  const std::string text(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') throw std::runtime_error("bad setting " + std::string(pair));
  const std::pair<const char*, double*> reals[] = {{"margin", &o.margin},
                                                   {"temperature", &o.temperature},
                                                   {"rate", &o.rate},
                                                   {"l2", &o.l2},
                                                   {"formWeight", &o.formWeight},
                                                   {"formShare", &o.formShare},
                                                   {"codeWeight", &o.codeWeight},
                                                   {"knownBelow", &o.knownBelow},
                                                   {"knownDominance", &o.knownDominance},
                                                   {"knownMinWeight", &o.knownMinWeight},
                                                   {"rightCost", &o.rightCost},
                                                   {"russianShare", &o.russianShare},
                                                   {"commaRate", &o.commaRate},
                                                   {"stopRate", &o.stopRate},
                                                   {"quoteRate", &o.quoteRate},
                                                   {"colonRate", &o.colonRate},
                                                   {"semicolonRate", &o.semicolonRate}};
  for (auto [key, field] : reals)
    if (name == key) {
      *field = value;
      return;
    }
  if (name == "maxKeyLength")
    o.maxKeyLength = static_cast<int>(value);
  else if (name == "maxKeys")
    o.maxKeys = static_cast<std::size_t>(value);
  else if (name == "formWords")
    o.formWords = static_cast<std::size_t>(value);
  else if (name == "formKeys")
    o.formKeys = static_cast<std::size_t>(value);
  else if (name == "epochs")
    o.epochs = static_cast<int>(value);
  else if (name == "seed")
    o.seed = static_cast<std::uint64_t>(value);
  else
    throw std::runtime_error("unknown setting " + name);
}

// The spell checker's answer on a word taken whole, signs and all, cached per language and word.
// Bare words are fitted to these answers rather than to the validator's (which leaves out the
// signs at a word's edges): fitted to the latter, the needs of many bare words move (a Russian
// word typed in the Latin layout often begins with "'" or ends in ",", "." or ";") and the
// bare-word figures get worse. The running-text forms are fitted to the validator's answers.
class WholeWordValidator : public zarn::WordValidator {
public:
  explicit WholeWordValidator(std::shared_ptr<const platform::SpellChecker> checker)
      : checker_(std::move(checker)) {
    for (const std::string& identifier : checker_->availableLanguages())
      available_.emplace(zarn::unicode::characterPrefix(identifier, 2));
  }
  std::optional<bool> isValid(std::string_view word, std::string_view language) const override {
    if (available_.find(language) == available_.end()) return std::nullopt;
    std::string key = std::string(language) + ":" + zarn::unicode::lowerNFC(word);
    auto [it, inserted] = cache_.try_emplace(std::move(key), false);
    if (inserted) it->second = checker_->isCorrectWord(word, language);
    return it->second;
  }

private:
  std::shared_ptr<const platform::SpellChecker> checker_;
  zarn::StringSet available_;
  mutable zarn::StringMap<bool> cache_; // one validator per thread
};

// Asks the stack about every example, on a few threads: each has its own Hunspell handles (they
// are not thread-safe), and each example's answer depends on that example alone.
void fitToStack(std::vector<tools::Example>& examples, const std::filesystem::path& openFile,
                const std::filesystem::path& knownList) {
  auto open = std::make_shared<const zarn::OpenModel>(zarn::OpenModelFile::read(openFile));
  auto known = std::make_shared<zarn::StringSet>();
  for (const std::string& word : lines(readList(knownList))) known->insert(zarn::unicode::lowerNFC(word));
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      auto checker = std::make_shared<const platform::HunspellSpellChecker>();
      tools::StackOracle bare(std::make_shared<const WholeWordValidator>(checker), open, known);
      tools::StackOracle running(std::make_shared<const zarn::SystemSpellValidator>(checker), open, known);
      for (std::size_t i = t; i < examples.size(); i += threads) {
        tools::StackNeeds needs = (examples[i].runningText ? running : bare).needs(examples[i].word);
        examples[i].fitted = true;
        examples[i].right = needs.right;
        examples[i].wrong = needs.wrong;
      }
    });
  for (std::thread& worker : workers) worker.join();
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
    std::fprintf(stderr,
                 "usage: learn-base <corpus folder> <output file> [--open <open.zro>] [name=value ...]\n");
    return 2;
  }
  try {
    using Script = zarn::LayoutMap::Script;
    const auto began = std::chrono::steady_clock::now();
    const std::filesystem::path corpus = argv[1];
    tools::LearnerMaterial material;
    material.ruCounts =
        zarn::OpenModel::parseFrequencyList(readList(corpus / "ru_50k.txt"), Script::cyrillic);
    material.enCounts = zarn::OpenModel::parseFrequencyList(readList(corpus / "en_50k.txt"), Script::latin);
    material.ruForms = lines(readList(corpus / "hunspell/ru_raw.txt"));
    material.enForms = lines(readList(corpus / "hunspell/en_raw.txt"));
    material.codeTokens =
        zarn::OpenModel::parseFrequencyList(readList(corpus / "code/vocabulary.txt"), Script::latin);
    if (material.ruCounts.empty() || material.enCounts.empty() || material.codeTokens.empty())
      throw std::runtime_error("a word list in " + corpus.string() + " gives no words");

    tools::LearnerOptions options;
    std::filesystem::path openFile;
    for (int i = 3; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--open" && i + 1 < argc)
        openFile = argv[++i];
      else
        setOption(options, argv[i]);
    }
    std::vector<tools::Example> examples = tools::gatherExamples(material, options);
    std::vector<tools::Example> forms = tools::runningTextForms(material, examples, options);
    examples.insert(examples.end(), std::make_move_iterator(forms.begin()),
                    std::make_move_iterator(forms.end()));
    if (!openFile.empty()) {
      fitToStack(examples, openFile, corpus / "ru_words.txt");
      std::size_t right = 0, wrong = 0;
      for (const tools::Example& e : examples) {
        right += e.right.has_value();
        wrong += e.wrong.has_value();
      }
      std::printf(
          "learn-base: fitted to the stack: %zu of %zu words ask a lead typed as they are, %zu typed in "
          "the other layout; %.1f s\n",
          right, examples.size(), wrong,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    tools::LearnedBase learned = tools::learnBase(examples, 1, options);

    zarn::ImportedBase base = tools::defaultBase("velloquin-learned-1");
    base.ngrams = std::move(learned.ngrams);
    base.features = std::move(learned.features);
    tools::writeReplacing(argv[2], zarn::BaseWriter::write(base));

    const tools::LearnerReport& r = learned.report;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("learn-base: %zu words, %zu keys, %zu known words; lead >= margin ru %.4f en %.4f, "
                "not switched ru %.4f en %.4f; needs met %.4f; %.1f s\n",
                r.examples, r.keys, r.knownMarks, r.ruLeads, r.enLeads, r.ruKept, r.enKept, r.needsMet,
                seconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "learn-base: %s\n", error.what());
    return 1;
  }
  return 0;
}
