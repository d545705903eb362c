#include "Model/EvalCases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zarn;

namespace {

using Script = LayoutMap::Script;

EvalCase makeCase(std::string category, std::string intended, std::string typed,
                  std::optional<Script> previous, bool expectSwitch) {
  return EvalCase{std::move(category), std::move(intended), std::move(typed), TypingContext(previous),
                  expectSwitch};
}

EvalCase switchCase(std::string category) {
  return makeCase(std::move(category), "привет", "ghbdtn", std::nullopt, true);
}
EvalCase keepCase(std::string category) {
  return makeCase(std::move(category), "hello", "hello", std::nullopt, false);
}

} // namespace

TEST(EvalCases, ParseTable) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<EvalCase> expected;
  };
  const std::vector<Case> cases = {
      {"one line, three words",
       "greet\ten\tru\tпривет  hello 123\n",
       {makeCase("greet", "привет", "ghbdtn", Script::cyrillic, true),
        makeCase("greet", "hello", "hello", Script::cyrillic, false),
        makeCase("greet", "123", "123", Script::cyrillic, false)}},
      {"english typed on the russian layout",
       "g\tru\ten\thello\n",
       {makeCase("g", "hello", "руддщ", Script::latin, true)}},
      {"three fields", "g\ten\tru\n", {}},
      {"layout compared exactly", "g\tEN\tru\tпривет\ng\tde\tru\tпривет\n", {}},
      {"previous compared exactly",
       "g\ten\tEN\thello\ng\ten\t-\thello\ng\ten\tother\thello",
       {makeCase("g", "hello", "hello", std::nullopt, false),
        makeCase("g", "hello", "hello", std::nullopt, false),
        makeCase("g", "hello", "hello", std::nullopt, false)}},
      {"comments and empty lines",
       "# a comment\tru\tru\tпривет\n\n\ng\ten\t-\tok\n",
       {makeCase("g", "ok", "ok", std::nullopt, false)}},
      {"a comment mark later in the line is no comment",
       " #g\ten\t-\tok\n",
       {makeCase(" #g", "ok", "ok", std::nullopt, false)}},
      {"a hash with a keycap mark on it is no comment mark",
       "#\u20E3\ten\t-\tok\n",
       {makeCase("#\u20E3", "ok", "ok", std::nullopt, false)}},
      {"a space carrying a combining mark does not split the words",
       "g\ten\t-\tok \u0301ok ok\n",
       {makeCase("g", "ok \u0301ok", "ok \u0301ok", std::nullopt, false),
        makeCase("g", "ok", "ok", std::nullopt, false)}},
      {"fields after the fourth are ignored",
       "g\ten\t-\tok\tignored\tmore\n",
       {makeCase("g", "ok", "ok", std::nullopt, false)}},
      {"two tabs in a row shift the fields", "g\t\ten\t-\tok\n", {}},
      {"empty category", "\ten\tru\tok\n", {makeCase("", "ok", "ok", Script::cyrillic, false)}},
      {"empty word field", "g\ten\tru\t\n", {}},
      {"mixed letters tie to latin",
       "mix\ten\t-\tghbвет\n",
       {makeCase("mix", "ghbвет", "ghbвет", std::nullopt, false)}},
      {"mixed letters, more cyrillic",
       "mix\ten\t-\tghвет\n",
       {makeCase("mix", "ghвет", "ghdtn", std::nullopt, true)}},
      {"punctuation converts with the word",
       "p\ten\t-\tпривет,\n",
       {makeCase("p", "привет,", "ghbdtn?", std::nullopt, true)}},
      {"CRLF line ends read the same words",
       "g\ten\tru\tпривет hello\r\n# c\r\n\r\ng\tru\tru\tмир\r\n",
       {makeCase("g", "привет", "ghbdtn", Script::cyrillic, true),
        makeCase("g", "hello", "hello", Script::cyrillic, false),
        makeCase("g", "мир", "мир", Script::cyrillic, false)}},
      {"CR before the end of a field stays",
       "g\ten\tru\tok\rx\n",
       {makeCase("g", "ok\rx", "ok\rx", Script::cyrillic, false)}},
      {"no final line feed", "a\tru\t-\tруддщ", {makeCase("a", "руддщ", "руддщ", std::nullopt, false)}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(EvalCases::parse(c.text), c.expected) << c.name;
}

TEST(EvalCases, SplitLines) {
  EXPECT_EQ(EvalCases::splitLines("a\r\n\r\nb\n\nc\r"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(EvalCases::splitLines("a\r\r\n"), (std::vector<std::string_view>{"a\r"})); // one CR per line end
  EXPECT_TRUE(EvalCases::splitLines("\n\r\n").empty());
}

TEST(EvalCases, RunCountsPerCategoryFalseSwitchesAndMisses) {
  std::vector<EvalCase> cases = {switchCase("a"), keepCase("b"), switchCase("a"), keepCase("a"),
                                 keepCase("c")};
  cases[0].typed = "switch me";
  cases[2].typed = "miss me";
  cases[3].typed = "switch me";
  std::vector<std::string> asked;
  EvalReport report = EvalCases::run(cases, [&](const std::string& typed, const TypingContext&) {
    asked.push_back(typed);
    return typed == "switch me";
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"switch me", "hello", "miss me", "switch me", "hello"}));
  EXPECT_EQ(report.categories, (std::vector<EvalReport::Category>{{"a", 1, 3}, {"b", 1, 1}, {"c", 1, 1}}));
  EXPECT_EQ(report.switchCases, 2);
  EXPECT_EQ(report.keepCases, 3);
  EXPECT_EQ(report.misses, std::vector<EvalCase>{cases[2]});
  EXPECT_EQ(report.falsePositives, std::vector<EvalCase>{cases[3]});
}

TEST(EvalCases, RunPassesTheCasesContext) {
  std::vector<EvalCase> cases = EvalCases::parse("g\ten\tru\tghbdtn\ng\ten\ten\tghbdtn\ng\ten\t-\tghbdtn\n");
  std::vector<std::optional<Script>> seen;
  EvalCases::run(cases, [&](const std::string&, const TypingContext& context) {
    seen.push_back(context.previous);
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::optional<Script>>{Script::cyrillic, Script::latin, std::nullopt}));
}

TEST(EvalReport, Measures) {
  struct Case {
    std::string name;
    std::vector<EvalCase> cases;
    std::vector<bool> decisions;
    double recall, falsePositiveRate, accuracy;
  };
  std::vector<EvalCase> ten;
  for (int i = 0; i < 5; ++i) ten.push_back(switchCase("s"));
  for (int i = 0; i < 5; ++i) ten.push_back(keepCase("k"));
  const std::vector<Case> cases = {
      {"empty", {}, {}, 0, 0, 0},
      {"one miss, two false switches",
       ten,
       {true, true, false, true, true, true, false, true, false, false},
       0.8,
       0.4,
       0.7},
      {"all right", ten, {true, true, true, true, true, false, false, false, false, false}, 1, 0, 1},
      {"only keep cases, one switched", {keepCase("k"), keepCase("k")}, {true, false}, 0, 0.5, 0.5},
      {"only switch cases, all found", {switchCase("s")}, {true}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    EvalReport report = EvalCases::run(
        c.cases, [&](const std::string&, const TypingContext&) { return c.decisions[next++]; });
    EXPECT_DOUBLE_EQ(report.recall(), c.recall) << c.name;
    EXPECT_DOUBLE_EQ(report.falsePositiveRate(), c.falsePositiveRate) << c.name;
    EXPECT_DOUBLE_EQ(report.accuracy(), c.accuracy) << c.name;
  }
  EvalReport empty = EvalCases::run({}, [](const std::string&, const TypingContext&) { return true; });
  EXPECT_TRUE(empty.categories.empty());
  EXPECT_EQ(empty.switchCases + empty.keepCases, 0);
}

TEST(EvalCases, LinesFromTheJournal) {
  using Kind = FeedbackEvent::Kind;
  std::vector<FeedbackEvent> events = {
      FeedbackEvent::make(Kind::manualSwitch, "ghbdtn", "", 1),
      FeedbackEvent::make(Kind::undoAutoswitch, "ghbdtn", "", 2), // same word: the first event decides
      FeedbackEvent::make(Kind::undoAutoswitch, "руддщ", "", 3),
      FeedbackEvent::make(Kind::backspaceAfterAutoswitch, "ntcn", "", 4),
      FeedbackEvent::make(Kind::manualSwitch, "руддщ", "", 5),
      FeedbackEvent::make(Kind::manualSwitch, "123", "", 6),
  };
  std::vector<std::string> lines = EvalCases::lines(events);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "personal_manual_switch\ten\t-\tпривет",
                       "personal_undo_auto\tru\t-\tруддщ",
                       "personal_backspace_after_auto\ten\t-\tntcn",
                       "personal_manual_switch\ten\t-\t123",
                   }));
  EXPECT_TRUE(EvalCases::lines({}).empty());

  // Read back, each line is the case the correction implies.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::vector<EvalCase> cases = EvalCases::parse(text);
  ASSERT_EQ(cases.size(), 4u);
  EXPECT_EQ(cases[0], makeCase("personal_manual_switch", "привет", "ghbdtn", std::nullopt, true));
  EXPECT_EQ(cases[1], makeCase("personal_undo_auto", "руддщ", "руддщ", std::nullopt, false));
  EXPECT_EQ(cases[2], makeCase("personal_backspace_after_auto", "ntcn", "ntcn", std::nullopt, false));
  EXPECT_EQ(cases[3], makeCase("personal_manual_switch", "123", "123", std::nullopt, false));
}
