// Every identifier of Tests/Fixtures/identifiers typed on the simulated desktop, in the right
// layout and in the wrong one, with both kinds of tap, on the classifier stack of the engine
// scripts (hunspell and the corpus's open model): a token is corrected whole or not at all, and the
// word typed in the wrong layout after it is corrected as before.
#include "VelloquinApp/Engine.h"

#include "Model/ClassifierRecipe.h"
#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/HunspellSpellChecker.h"
#include "Text/LayoutMap.h"

#include "Support/Corpus.h"
#include "Support/Identifiers.h"

#include <gtest/gtest.h>

namespace {

using platform::desktop::SimulatedDesktop;
using velloquin::Engine;
using velloquin::Settings;

class EngineTokens : public ::testing::TestWithParam<bool> {};

TEST_P(EngineTokens, IdentifiersAreNeverHalfConverted) {
  const std::vector<std::string> list = testing_support::identifiers();
  ASSERT_EQ(list.size(), 200u);
  SimulatedDesktop::Options options;
  options.canSwallow = GetParam();
  SimulatedDesktop desktop(options);
  Settings settings(std::make_unique<Settings::MemoryStore>(), desktop.mainLoop());
  zarn::VelloquinClassifier classifier = zarn::ClassifierRecipe::classifier(
      std::make_shared<const zarn::Lexicon>(zarn::Lexicon::empty()), testing_support::corpusOpenModel(),
      platform::systemSpellChecker(), nullptr);
  velloquin::EngineOptions quiet;
  quiet.debug = false;
  Engine engine(desktop, nullptr, std::move(classifier), zarn::Lexicon::empty(), settings, nullptr, quiet);
  ASSERT_TRUE(engine.start());

  int whole = 0, asTyped = 0;
  for (const std::string& identifier : list) {
    for (std::uint32_t group : {0u, 1u}) {
      // The keys of the identifier and of "ghbdtn" (привет) on the English layout, or of "hello"
      // on the Russian one: a word in the wrong layout after the token.
      const std::string after = group == 0 ? "ghbdtn" : "hello";
      const std::string typed = group == 0 ? identifier : zarn::LayoutMap::convert(identifier);
      desktop.field().setText("");
      desktop.setGroup(group);
      desktop.type(identifier + " " + after + " ", 0);
      desktop.scheduler().runUntilIdle();
      const std::string text = desktop.field().text();
      const std::string fixed = " " + (group == 0 ? std::string("привет") : std::string("hello")) + " ";
      ASSERT_TRUE(text.ends_with(fixed)) << identifier << " on group " << group << ": " << text;
      const std::string result = text.substr(0, text.size() - fixed.size());
      if (result == typed)
        ++asTyped;
      else if (result == zarn::LayoutMap::convert(typed))
        ++whole;
      else
        ADD_FAILURE() << "half converted: " << identifier << " on group " << group << " → " << result;
    }
  }
  std::printf("%s tap: %d converted whole, %d left as typed\n", GetParam() ? "swallowing" : "observe-only",
              whole, asTyped);
}

INSTANTIATE_TEST_SUITE_P(Taps, EngineTokens, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "swallow" : "observe";
                         });

} // namespace
