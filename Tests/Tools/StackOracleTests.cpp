// What the decision stack asks of the n-gram layer, found through the real ensemble with a fake
// spell checker and corpus counts: one row per way the stack treats a word.
#include "StackOracle.h"

#include "Support/ClassifierFixtures.h"
#include "Support/FakeSpelling.h"

#include <gtest/gtest.h>

namespace {

using tools::StackNeeds;
constexpr std::nullopt_t none = std::nullopt;

TEST(StackOracle, AsksForTheLeadEachBandOfTheStackNeeds) {
  auto validator = std::make_shared<testing_support::FakeValidator>(std::map<std::string, std::set<std::string>>{
      {"ru", {"привет", "мир", "из"}}, {"en", {"hs", "bp", "hello"}}});
  auto open = testing_support::countingOpenModel({{"привет", 5000}, {"из", 90000}}, {{"bp", 1500}});
  auto known = std::make_shared<zarn::StringSet>(zarn::StringSet{"дом"});
  tools::StackOracle oracle(validator, open, known);
  struct Case {
    const char* word;
    StackNeeds needs;
    const char* why;
  };
  const Case cases[] = {
      {"цп", {-1, 2}, "no checker or corpus knows either form: the n-gram layer decides both ways"},
      {"привет", {none, none}, "the checker keeps it, the open model's common word switches it back"},
      {"мир", {none, -2}, "the checker switches it back unless the n-gram layer is strongly against"},
      {"ры", {3, none}, "its conversion is a valid word: only a strong n-gram lead keeps it"},
      {"из", {none, none}, "both forms valid and both common: the stack keeps both, whatever the lead"},
      {"дом", {none, 2}, "a known word keeps; typed in the other layout only the n-gram layer switches it"},
      {"123", {none, none}, "no other form"},
  };
  for (const Case& c : cases) EXPECT_EQ(oracle.needs(c.word), c.needs) << c.word << ": " << c.why;
}

} // namespace
