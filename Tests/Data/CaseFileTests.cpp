// The shared evaluation cases in eval/cases.tsv: every hand-written line must read as the writer
// meant it, the categories must hold what their names promise, and there must be enough cases to
// keep to measure false switches.
#include "Model/EvalCases.h"
#include "Support/TestPaths.h"
#include "Text/LayoutMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

using namespace zarn;

namespace {

std::string caseFileText() {
  std::vector<unsigned char> bytes =
      testing_support::readFile(testing_support::sourceDir() / "eval" / "cases.tsv");
  return std::string(bytes.begin(), bytes.end());
}

std::size_t countWords(std::string_view words) {
  std::size_t count = 0;
  bool inWord = false;
  for (char c : words) {
    if (c != ' ' && !inWord) ++count;
    inWord = c != ' ';
  }
  return count;
}

class CaseFileTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    text = new std::string(caseFileText());
    cases = new std::vector<EvalCase>(EvalCases::parse(*text));
  }
  static void TearDownTestSuite() {
    delete cases;
    delete text;
  }
  static std::string* text;
  static std::vector<EvalCase>* cases;
};

std::string* CaseFileTest::text = nullptr;
std::vector<EvalCase>* CaseFileTest::cases = nullptr;

} // namespace

TEST_F(CaseFileTest, EveryLineHasFourFieldsAndGivesOneCasePerWord) {
  std::size_t lines = 0;
  for (std::string_view line : EvalCases::splitLines(*text)) {
    if (line.starts_with('#')) continue;
    ++lines;
    std::size_t tabs = std::count(line.begin(), line.end(), '\t');
    EXPECT_EQ(tabs, 3u) << line;
    std::string_view words = line.substr(line.rfind('\t') + 1);
    std::size_t parsed = EvalCases::parse(line).size();
    EXPECT_GT(parsed, 0u) << line;
    EXPECT_EQ(parsed, countWords(words)) << line;
    EXPECT_EQ(words.find("  "), std::string_view::npos) << "double space: " << line;
  }
  EXPECT_GE(lines, 100u);
}

TEST_F(CaseFileTest, CategoriesHoldWhatTheirNamesPromise) {
  for (const EvalCase& item : *cases) {
    const std::string& category = item.category;
    if (category.ends_with("_right") || category == "technical" || category == "context_keep") {
      EXPECT_FALSE(item.expectSwitch) << category << ": " << item.intended;
    }
    if (category.ends_with("_wrong")) {
      EXPECT_TRUE(item.expectSwitch) << category << ": " << item.intended;
    }
    if (item.expectSwitch) {
      // What the keys gave must turn back into the word as meant: a look-alike letter of the
      // other script, or a character the active layout cannot type, would not.
      EXPECT_EQ(LayoutMap::convert(item.typed, LayoutMap::script(item.intended)), item.intended)
          << category << ": " << item.intended;
      EXPECT_NE(LayoutMap::script(item.typed), LayoutMap::script(item.intended)) << item.intended;
    }
  }
}

TEST_F(CaseFileTest, EnoughCasesPerCategoryAndEnoughToKeep) {
  EvalReport report = EvalCases::run(*cases, [](const std::string&, const TypingContext&) { return false; });
  std::map<std::string, std::int64_t> totals;
  for (const EvalReport::Category& category : report.categories) totals[category.name] = category.total;

  for (const char* name :
       {"ru_right", "ru_wrong", "en_right", "en_wrong", "short_right", "short_wrong", "technical"})
    EXPECT_GE(totals[name], 50) << name;
  for (const char* name : {"yo_right", "yo_wrong", "capital_right", "capital_wrong", "doublecap_right",
                           "doublecap_wrong", "acronym_right", "acronym_wrong", "phrase_wrong",
                           "phrase_mixed", "context_keep", "ambiguous_right", "ambiguous_wrong"})
    EXPECT_GE(totals[name], 5) << name;

  EXPECT_GE(report.switchCases, 300);
  // False switches are measured on the cases to keep: at least as many of those as of the others.
  EXPECT_GE(report.keepCases, report.switchCases);
  // Context matters: some cases follow a word of either script.
  std::map<std::optional<LayoutMap::Script>, int> byPrevious;
  for (const EvalCase& item : *cases) ++byPrevious[item.context.previous];
  EXPECT_GE(byPrevious[LayoutMap::Script::latin], 30);
  EXPECT_GE(byPrevious[LayoutMap::Script::cyrillic], 30);
}
