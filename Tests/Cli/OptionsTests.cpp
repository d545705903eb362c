#include "velloquin-cli/Options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace cli;

TEST(OptionsTest, IntegersTakeASignAndDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"20", 20},
      {"+7", 7},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"abc", std::nullopt},
      {"1e3", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(OptionsTest, UnsignedNumbersTakeAPlusAndDigitsOnly) {
  EXPECT_EQ(readUnsigned("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(readUnsigned("+42"), 42u);
  EXPECT_EQ(readUnsigned("18446744073709551616"), std::nullopt);
  EXPECT_EQ(readUnsigned("-1"), std::nullopt);
  EXPECT_EQ(readUnsigned(""), std::nullopt);
  EXPECT_EQ(readUnsigned("12a"), std::nullopt);
}

TEST(OptionsTest, DecimalNumbersReadAsStrtodDoesWithNothingAround) {
  EXPECT_EQ(readDouble("0.45"), 0.45);
  EXPECT_EQ(readDouble("+1.5e2"), 150.0);
  EXPECT_EQ(readDouble("-.25"), -0.25);
  EXPECT_EQ(readDouble("0x1p3"), 8.0);
  EXPECT_EQ(readDouble("inf"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(readDouble("-Infinity"), -std::numeric_limits<double>::infinity());
  ASSERT_TRUE(readDouble("nan").has_value());
  EXPECT_TRUE(std::isnan(*readDouble("nan")));
  for (const char* bad : {"", " 0.45", "\t1", "\n1", "0.45x", "0,45", "0.45 ", "x", "."})
    EXPECT_EQ(readDouble(bad), std::nullopt) << '"' << bad << '"';
}

TEST(OptionsTest, OpenMarginKeepsTheDefaultForNaNAndUnreadableText) {
  EXPECT_EQ(readOpenMargin(std::string("0.45")), 0.45);
  EXPECT_EQ(readOpenMargin(std::string("inf")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(readOpenMargin(std::string("-inf")), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(readOpenMargin(std::string("nan")), std::nullopt);
  EXPECT_EQ(readOpenMargin(std::string("NAN(123)")), std::nullopt);
  EXPECT_EQ(readOpenMargin(std::string(" 0.45")), std::nullopt);
  EXPECT_EQ(readOpenMargin(std::string("0.45a")), std::nullopt);
  EXPECT_EQ(readOpenMargin(std::string("")), std::nullopt);
  EXPECT_EQ(readOpenMargin(std::nullopt), std::nullopt);
}

std::vector<std::string> argv(std::initializer_list<const char*> entries) {
  return {entries.begin(), entries.end()};
}

TEST(OptionsTest, BuildOpenValuesFollowTheirFirstOccurrence) {
  BuildOpenOptions defaults = readBuildOpenOptions(argv({"build-open"}));
  EXPECT_EQ(defaults.dir, "eval");
  EXPECT_EQ(defaults.size, "full");
  EXPECT_EQ(defaults.minCount, 20);
  EXPECT_EQ(defaults.hunspell, "none");

  BuildOpenOptions set = readBuildOpenOptions(argv(
      {"build-open", "--hunspell", "both", "--size", "50k", "--min", "-3", "--dir", "d1", "--dir", "d2"}));
  EXPECT_EQ(set.dir, "d1");
  EXPECT_EQ(set.size, "50k");
  EXPECT_EQ(set.minCount, -3);
  EXPECT_EQ(set.hunspell, "both");

  EXPECT_EQ(readBuildOpenOptions(argv({"build-open", "--dir"})).dir, "eval");
  EXPECT_EQ(readBuildOpenOptions(argv({"build-open", "--min", "x"})).minCount, 20);
  EXPECT_EQ(readBuildOpenOptions(argv({"build-open", "--min", "99999999999999999999"})).minCount, 20);
  // A value is taken as it stands, even when it looks like an option.
  EXPECT_EQ(readBuildOpenOptions(argv({"build-open", "--size", "--dir", "x"})).size, "--dir");
  EXPECT_EQ(readBuildOpenOptions(argv({"build-open", "--size", "--dir", "x"})).dir, "x");
}

TEST(OptionsTest, BuildModelTakesTheFirstModeAnywhere) {
  BuildModelOptions defaults = readBuildModelOptions(argv({"build-model"}));
  EXPECT_EQ(defaults.mode, "personal");
  EXPECT_FALSE(defaults.force);
  EXPECT_EQ(defaults.out, std::nullopt);

  BuildModelOptions set = readBuildModelOptions(argv({"build-model", "--force", "x", "clean", "personal"}));
  EXPECT_EQ(set.mode, "clean");
  EXPECT_TRUE(set.force);

  EXPECT_EQ(readBuildModelOptions(argv({"build-model", "--out"})).out, std::nullopt);
  BuildModelOptions outClean = readBuildModelOptions(argv({"build-model", "--out", "clean"}));
  EXPECT_EQ(outClean.mode, "clean");
  EXPECT_EQ(outClean.out, std::filesystem::path("clean"));
  // The command name itself is no option.
  EXPECT_EQ(readBuildModelOptions(argv({"clean"})).mode, "personal");
}

TEST(OptionsTest, EvalCasesAndTrainFlags) {
  EvalCasesOptions cases = readEvalCasesOptions(argv({"eval-cases"}));
  EXPECT_EQ(cases.dir, "eval");
  EXPECT_FALSE(cases.exportFeedback);
  EXPECT_TRUE(cases.showErrors);
  cases = readEvalCasesOptions(argv({"eval-cases", "--quiet", "--dir", "cases", "--export-feedback"}));
  EXPECT_EQ(cases.dir, "cases");
  EXPECT_TRUE(cases.exportFeedback);
  EXPECT_FALSE(cases.showErrors);

  TrainOptions train = readTrainOptions(argv({"train"}));
  EXPECT_EQ(train.dir, "eval");
  EXPECT_EQ(train.cost, 4.0);
  EXPECT_FALSE(train.force);
  EXPECT_FALSE(train.reset);
  train = readTrainOptions(argv({"train", "--reset", "--cost", "2.5", "--force"}));
  EXPECT_EQ(train.cost, 2.5);
  EXPECT_TRUE(train.force);
  EXPECT_TRUE(train.reset);
  EXPECT_EQ(readTrainOptions(argv({"train", "--cost"})).cost, 4.0);
  EXPECT_EQ(readTrainOptions(argv({"train", "--cost", " 2"})).cost, 4.0);
  EXPECT_TRUE(std::isnan(readTrainOptions(argv({"train", "--cost", "nan"})).cost));
  EXPECT_EQ(readTrainOptions(argv({"train", "--cost", "inf"})).cost, std::numeric_limits<double>::infinity());
}

} // namespace
