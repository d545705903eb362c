// The whole stack on real data: hunspell with Debian's dictionaries and the open model built from
// the corpus, over an empty lexicon (no base dictionary), as a fresh installation runs.
#include "Model/SystemSpellValidator.h"
#include "Model/VelloquinClassifier.h"
#include "Platform/HunspellSpellChecker.h"

#include "Support/Corpus.h"

#include <gtest/gtest.h>

using zarn::Decision;
using zarn::TypingContext;
using zarn::VelloquinClassifier;
using Script = zarn::LayoutMap::Script;

namespace {

const VelloquinClassifier& stack() {
  static const VelloquinClassifier instance = [] {
    auto lexicon = std::make_shared<const zarn::Lexicon>(zarn::Lexicon::empty());
    auto validator = std::make_shared<zarn::SystemSpellValidator>(platform::systemSpellChecker());
    zarn::EnsembleClassifier ensemble(zarn::NGramClassifier(lexicon, "ru-en", 2), validator,
                                      testing_support::corpusOpenModel(), 2);
    return VelloquinClassifier(std::move(ensemble));
  }();
  return instance;
}

} // namespace

TEST(ClassifierEndToEnd, CorpusParsesIntoBothScripts) {
  auto model = testing_support::corpusOpenModel();
  EXPECT_GT(model->frequency.at(Script::cyrillic).size(), 10000u);
  EXPECT_GT(model->frequency.at(Script::latin).size(), 10000u);
  EXPECT_GT(model->count("привет"), 1000);
  EXPECT_GT(model->count("hello"), 1000);
}

TEST(ClassifierEndToEnd, WrongLayoutWordsSwitchAndRightOnesStay) {
  ASSERT_EQ(platform::systemSpellChecker()->availableLanguages(),
            (std::vector<std::string>{"ru_RU", "en_US"}))
      << "hunspell-ru and hunspell-en-us are not installed";
  struct Case {
    std::string typed;
    Decision::Action action;
    std::string converted;
  };
  const std::vector<Case> cases = {
      {"ghbdtn", Decision::Action::switchLayout, "привет"},
      {"руддщ", Decision::Action::switchLayout, "hello"},
      {"hello", Decision::Action::keep, "руддщ"},
      {"привет", Decision::Action::keep, "ghbdtn"},
      {"Ghbdtn", Decision::Action::switchLayout, "Привет"},
      {"ntcn", Decision::Action::switchLayout, "тест"},
      {"цщкдв", Decision::Action::switchLayout, "world"},
      {"world", Decision::Action::keep, "цщкдв"},
      {"спасибо", Decision::Action::keep, "cgfcb,j"},
  };
  for (std::optional<Script> previous :
       {std::optional<Script>(), std::optional(Script::latin), std::optional(Script::cyrillic)}) {
    for (const Case& c : cases) {
      Decision d = stack().decide(c.typed, TypingContext(previous));
      EXPECT_EQ(d.action, c.action) << c.typed << " (" << d.source << ")";
      EXPECT_EQ(d.converted, c.converted) << c.typed;
    }
  }
}
