#include "velloquin-cli/Dispatcher.h"

#include "Database/ZarnDatabase.h"
#include "Model/OpenClassifier.h"
#include "Support/FakeClock.h"
#include "Support/FakeEnvironment.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using testing_support::FakeClock;
using testing_support::FakeEnvironment;

struct Output {
  std::string out, err;
  int status;
};

Output runTool(const std::vector<std::string>& args, const platform::Environment& environment,
               const platform::Clock& clock, const std::filesystem::path& wordList = cli::kSystemWordList) {
  std::ostringstream out, err;
  cli::Context context{out, environment, clock, wordList, err};
  int status = cli::run(args, context);
  return {out.str(), err.str(), status};
}

class OpenMarginTest : public ::testing::Test {
protected:
  ~OpenMarginTest() override { zarn::OpenClassifier::setDefaultMargin(0.6); }
};

TEST_F(OpenMarginTest, ReplacesTheDefaultOnlyWhenItReadsAsANumber) {
  struct Case {
    std::optional<std::string> value;
    double margin;
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"0.45", 0.45}, {"+1e-1", 0.1}, {"-inf", -inf}, {"0x1p-1", 0.5},     {" 0.45", 0.6},
      {"0.45a", 0.6}, {"", 0.6},      {"nan", 0.6},   {std::nullopt, 0.6},
  };
  FakeClock clock;
  for (const Case& c : cases) {
    zarn::OpenClassifier::setDefaultMargin(0.6);
    FakeEnvironment environment;
    if (c.value) environment.set("OPEN_MARGIN", *c.value);
    Output output = runTool({"Info"}, environment, clock);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(zarn::OpenClassifier::defaultMargin(), c.margin) << c.value.value_or("(unset)");
  }
}

// The eval command in this process, against a database named by VELLOQUIN_DB.
class EvalSeedTest : public ::testing::Test {
protected:
  EvalSeedTest() {
    if (const char* old = std::getenv("VELLOQUIN_DB")) oldDatabase_ = old;
    setenv("VELLOQUIN_DB", (dir / "v.sqlite").c_str(), 1);
    zarn::ZarnDatabase db(dir / "v.sqlite", true, zarn::ZarnDatabase::toolBusyTimeout);
    const std::vector<std::string> words{"дом", "кот", "мир", "сад", "лес",
                                         "чай", "сок", "нос", "рот", "дым"};
    db.addWords(words, "ru", 0);
    // Each sampled Russian word then shows in the list of false switches, in sample order.
    for (const std::string& word : words) db.setUserRule(word, "switch");
    std::ofstream(wordList) << "apple\nbanana\ncherry\nlemon\nmango\npeach\nplum\ngrape\n";
  }
  ~EvalSeedTest() override {
    if (oldDatabase_)
      setenv("VELLOQUIN_DB", oldDatabase_->c_str(), 1);
    else
      unsetenv("VELLOQUIN_DB");
  }

  std::string eval(const FakeEnvironment& environment, double now) {
    FakeClock clock(now);
    Output output = runTool({"eval", "4"}, environment, clock, wordList);
    EXPECT_EQ(output.status, 0) << output.err;
    return output.out;
  }

  testing_support::TempDir dir;
  std::filesystem::path wordList = dir / "words";

private:
  std::optional<std::string> oldDatabase_;
};

TEST_F(EvalSeedTest, WithoutASeedTheSampleFollowsTheClocksWholeSeconds) {
  FakeEnvironment none;
  const std::string at1000 = eval(none, 1000.9);
  EXPECT_EQ(at1000, eval(FakeEnvironment{{"SEED", "1000"}}, 5));
  EXPECT_EQ(at1000, eval(FakeEnvironment{{"SEED", "+1000"}}, 5));
  EXPECT_EQ(at1000, eval(FakeEnvironment{{"SEED", "x"}}, 1000));
  EXPECT_EQ(at1000, eval(FakeEnvironment{{"SEED", ""}}, 1000));
  EXPECT_NE(at1000, eval(none, 1001));
  EXPECT_EQ(at1000.rfind("words: ru=4 en=4\n", 0), 0u) << at1000;
  std::string falseSwitches = at1000.substr(at1000.find("FP: ") + 4);
  falseSwitches.resize(falseSwitches.find('\n'));
  EXPECT_EQ(std::count(falseSwitches.begin(), falseSwitches.end(), ' '), 3) << at1000;
}

} // namespace
