#include "velloquin-cli/Evaluation.h"

#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using cli::EvalResult;
using cli::EvalWords;
using zarn::Decision;
using Strings = std::vector<std::string>;

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

zarn::Lexicon sampleLexicon() {
  zarn::Lexicon lexicon;
  auto rule = [&lexicon](std::string pattern, std::string replacement) {
    lexicon.autocorrect[std::move(pattern)] = zarn::AutocorrectRule{std::move(replacement), false, false};
  };
  rule("\x02ещё\x03", "ещё");
  rule("\x02както\x03", "как-то"); // a hyphen is no letter
  rule("\x02в2\x03", "в2");        // nor a digit
  rule("тоже\x03", "тоже");        // not a whole-word pattern: no leading 0x02
  rule("\x02абв", "абв");          // nor without the trailing 0x03
  rule("\x02hello\x03", "hello");  // not Cyrillic
  lexicon.words = {{"дом", "ru"}, {"кот", "ru"}, {"ещё", "ru"}, {"house", "en"}, {"мир", "RU"}};
  return lexicon;
}

class EvalWordsTest : public ::testing::Test {
protected:
  EvalWordsTest() {
    writeText(wordList, "apple\nBob\nx\nbanana\n\ncafé\nit's\napple\nnaïve\nZ\n\r\nab\nTwo words\n");
  }
  testing_support::TempDir dir;
  std::filesystem::path wordList = dir / "words";
};

TEST_F(EvalWordsTest, SamplesInTheGeneratorsOrderRussianFirst) {
  const zarn::Lexicon lexicon = sampleLexicon();
  EvalWords all = cli::evalWords(lexicon, 100, 42, wordList);
  EXPECT_EQ(all.ru, (Strings{"кот", "ещё", "дом"}));
  EXPECT_EQ(all.en, (Strings{"banana", "café", "apple", "ab", "naïve", "apple"}));

  EvalWords cut = cli::evalWords(lexicon, 2, 42, wordList);
  EXPECT_EQ(cut.ru, (Strings{"кот", "ещё"}));
  EXPECT_EQ(cut.en, (Strings{"banana", "café"}));

  EvalWords other = cli::evalWords(lexicon, 100, 7, wordList);
  EXPECT_EQ(other.ru, (Strings{"ещё", "дом", "кот"}));
  EXPECT_EQ(other.en, (Strings{"ab", "apple", "banana", "café", "naïve", "apple"}));

  EvalWords none = cli::evalWords(lexicon, 0, 42, wordList);
  EXPECT_TRUE(none.ru.empty());
  EXPECT_TRUE(none.en.empty());
}

TEST_F(EvalWordsTest, AOneWordRussianListLeavesTheGeneratorUntouched) {
  zarn::Lexicon lexicon;
  lexicon.words = {{"дом", "ru"}};
  EvalWords words = cli::evalWords(lexicon, 100, 42, wordList);
  EXPECT_EQ(words.ru, Strings{"дом"});
  EXPECT_EQ(words.en, (Strings{"naïve", "banana", "apple", "apple", "café", "ab"}));
}

TEST_F(EvalWordsTest, AnUnreadableWordListGivesNoEnglishWords) {
  const zarn::Lexicon lexicon = sampleLexicon();
  EXPECT_TRUE(cli::evalWords(lexicon, 100, 42, dir / "missing").en.empty());
  writeText(wordList, "apple\n\xff\xfe\nbanana\n");
  EvalWords words = cli::evalWords(lexicon, 100, 42, wordList);
  EXPECT_TRUE(words.en.empty());
  EXPECT_EQ(words.ru.size(), 3u);
}

// Switches exactly the words it is given.
class ListModel final : public zarn::LayoutModel {
public:
  explicit ListModel(Strings switched) : switched_(std::move(switched)) {}
  std::string name() const override { return "list"; }
  Decision evaluate(std::string_view typed) const override {
    Decision d;
    d.typed = typed;
    if (std::find(switched_.begin(), switched_.end(), typed) != switched_.end())
      d.action = Decision::Action::switchLayout;
    return d;
  }

private:
  Strings switched_;
};

TEST(EvaluateTest, CountsFalseSwitchesOfTypedWordsAndMissesOfConvertedOnes) {
  // "дом" and "hello" are switched though typed correctly; of the three words typed in the wrong
  // layout only "rjn" (кот) is caught, "ljv" (дом) and "руддщ" (hello) are kept.
  ListModel model({"дом", "rjn", "hello"});
  EvalResult result = cli::evaluate(model, {"дом", "кот", "hello"});
  EXPECT_DOUBLE_EQ(result.recall, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(result.falsePositive, 2.0 / 3.0);
  EXPECT_EQ(result.falsePositives, (Strings{"дом", "hello"}));
  EXPECT_EQ(result.misses, (Strings{"ljv", "руддщ"}));

  EvalResult empty = cli::evaluate(model, {});
  EXPECT_EQ(empty.recall, 0.0);
  EXPECT_EQ(empty.falsePositive, 0.0);
  EXPECT_TRUE(empty.falsePositives.empty());
  EXPECT_TRUE(empty.misses.empty());
}

TEST(EvaluateTest, PrintsRatesWithFourDecimals) {
  std::ostringstream out;
  cli::printEval(out, EvalResult{0.98765, 1.0 / 81.0, {}, {}}, "ensemble");
  cli::printEval(out, EvalResult{}, "learned");
  EXPECT_EQ(out.str(), "ensemble: recall=0.9877  false-positive=0.0123\n"
                       "learned: recall=0.0000  false-positive=0.0000\n");
}

Decision decision(Decision::Action action, std::string typed, std::string converted) {
  Decision d;
  d.action = action;
  d.typed = std::move(typed);
  d.converted = std::move(converted);
  return d;
}

TEST(PrintDecisionTest, FixesAreLookedForInTheChosenWord) {
  zarn::StringMap<std::int64_t> frequency{{"ещё", 100}, {"еще", 5}};
  const zarn::Yofikator yo(frequency, 0.1);
  constexpr auto keep = Decision::Action::keep;
  constexpr auto switchLayout = Decision::Action::switchLayout;

  Decision known = decision(keep, "ХЭллоу", "{\"kkje");
  known.typedScore = 3;
  known.convertedScore = -12;
  known.typedKnown = true;
  known.source = "ngram";
  Decision both = decision(switchLayout, "tot", "еще");
  both.typedScore = -4;
  both.convertedScore = 9000000000;
  both.typedKnown = true;
  both.convertedKnown = true;
  both.source = "ensemble";

  struct Case {
    Decision d;
    const char* line;
  };
  const Case cases[] = {
      {known, "keep   ХЭллоу → {\"kkje  typed=3+known converted=-12  [ngram]  double caps\n"},
      // Switched: the converted form is looked at, and it has no double capitals.
      {decision(switchLayout, "ХЭллоу", "{\"kkje"), "SWITCH ХЭллоу → {\"kkje  typed=0 converted=0  []\n"},
      {both, "SWITCH tot → еще  typed=-4+known converted=9000000000+known  [ensemble]  ё: ещё\n"},
      {decision(keep, "еще", "tot"), "keep   еще → tot  typed=0 converted=0  []  ё: ещё\n"},
      {decision(switchLayout, "еще", "tot"), "SWITCH еще → tot  typed=0 converted=0  []\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    cli::printDecision(out, c.d, yo);
    EXPECT_EQ(out.str(), c.line);
  }
}

} // namespace
