// train through the real binary: samples, the comparison that keeps or refuses the new weights,
// the cost rules, the reset, and one run in process where no dictionary word can be sampled.
#include "Cli/CommandLineHarness.h"
#include "Support/FakeClock.h"
#include "Support/FakeEnvironment.h"
#include "velloquin-cli/Dispatcher.h"

#include <cstdlib>

namespace {

using namespace cli_testing;
using Kind = zarn::FeedbackEvent::Kind;

const std::string kSaved = " — Velloquin picks them up after restart or «Правила и исключения…»";
const std::string kRefused =
    "error: trained weights make more false switches or lose accuracy; not saved (use --force)\n";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TrainCommandTest : public CommandLineTest {
protected:
  void SetUp() override {
    importBase();
    // "я" is a one-letter word: it gives no training sample either way.
    store()->addWords({"привет", "мир", "дом", "работа", "время", "я"}, "ru", 0);
    // Words any sound weights switch, here meant as typed: the never-switching weights below keep
    // them, trained weights switch them.
    writeText(evalDir / "cases.tsv", "greet\ten\t-\tпривет hello\n"
                                     "greet\tru\t-\thello привет\n"
                                     "trap\ten\t-\tghbdtn\n"
                                     "trap\tru\t-\tруддщ\n");
  }

  Args train(Args extra = {}) const {
    Args args{"train", "--dir", evalDir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  void storeNeverSwitching() const { store()->setLearnedWeights(zeroWeights(2.0)); }

  std::filesystem::path evalDir = dir / "eval";
};

// The lines every training run prints before its verdict.
const std::string kTrainingLines = "training on *\n"
                                   "  bias             *\n"
                                   "  ngram_delta      *\n"
                                   "  typed_known      *\n"
                                   "  converted_known  *\n"
                                   "  typed_valid      *\n"
                                   "  converted_valid  *\n"
                                   "  context          *\n"
                                   "  short            *\n"
                                   "  all_caps         *\n"
                                   "  open_delta       *\n";
const std::string kComparisonLines = "eval/cases  current: accuracy *\n"
                                     "eval/cases  trained: accuracy *\n"
                                     "dictionary  current: recall *\n"
                                     "dictionary  trained: recall *\n";

TEST_F(TrainCommandTest, TrainsReproduciblyAndSavesWhatIsNotWorse) {
  ChildResult first = run(train({"--force"}));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_TRUE(linesMatch(kTrainingLines + kComparisonLines + "saved learned weights*\n", first.out));
  std::vector<std::string> lines = linesOf(first.out);

  ASSERT_TRUE(shaped(lines[0], "training on * synthetic + 0 feedback samples…")) << lines[0];
  const std::int64_t synthetic = std::stoll(lines[0].substr(std::string("training on ").size()));
  EXPECT_GT(synthetic, 0);
  EXPECT_LT(synthetic, 2 * (7 + 1500)); // the six words, ещё of the base, 1500 English words
  for (std::size_t i = 1; i <= 10; ++i)
    EXPECT_TRUE(lines[i].size() > 20 && (lines[i][19] == '+' || lines[i][19] == '-') &&
                shaped(lines[i].substr(20), "#*.###"))
        << lines[i];
  for (std::size_t i = 11; i <= 12; ++i)
    EXPECT_TRUE(shaped(lines[i], "eval/cases  ???????: accuracy *#.#%  recall *#.#%  false switches *#.#%"))
        << lines[i];
  for (std::size_t i = 13; i <= 14; ++i)
    EXPECT_TRUE(shaped(lines[i], "dictionary  ???????: recall #.####  false switches #.####")) << lines[i];
  std::optional<zarn::LearnedWeights> saved = store()->learnedWeights();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->samples, synthetic);

  // The same inputs train the same weights; compared with themselves they are not worse, so they
  // are saved without --force, and --force adds nothing to the line.
  for (const Args& args : {train(), train({"--force"})}) {
    ChildResult again = run(args);
    ASSERT_EQ(again.status, 0) << again.err;
    std::vector<std::string> repeated = linesOf(again.out);
    ASSERT_EQ(repeated.size(), 16u) << again.out;
    EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + 11, repeated.begin()));
    EXPECT_EQ(repeated[11].substr(21), repeated[12].substr(21)); // current and trained agree
    EXPECT_EQ(repeated[13].substr(21), repeated[14].substr(21));
    EXPECT_EQ(repeated[15], "saved learned weights" + kSaved);
    EXPECT_EQ(store()->learnedWeights()->weights, saved->weights);
  }
}

TEST_F(TrainCommandTest, RefusesWeightsThatSwitchMoreCasesUnlessForced) {
  storeNeverSwitching();
  expectAll({{train(), kTrainingLines + kComparisonLines, kRefused, 1}});
  EXPECT_EQ(store()->learnedWeights()->threshold, 2.0);
  expectAll({{train({"--force"}),
              kTrainingLines + kComparisonLines + "saved learned weights (forced)" + kSaved + "\n", "", 0}});
  EXPECT_NE(store()->learnedWeights()->threshold, 2.0);
}

TEST_F(TrainCommandTest, TheCostMustBeAPositiveNumber) {
  const std::string refused = "error: --cost must be a positive number\n";
  // Beyond the bounds the training itself is no longer finite.
  for (const char* cost :
       {"0", "-0", "-1", "nan", "inf", "-inf", "1e999", "1.7e308", "1.000001e6", "9.99e-7"})
    expectAll({{train({"--cost", cost}), "", refused, 1}});
  EXPECT_FALSE(store()->learnedWeights());

  // A cost that cannot be read, or none after the option, is the default 4.
  const std::string weights = linesOf(run(train({"--force"})).out)[1];
  for (const Args& args : {train({"--force", "--cost", "abc"}), train({"--force", "--cost", " 2"}),
                           train({"--force", "--cost"}), train({"--cost", "4.0", "--force"})})
    EXPECT_EQ(linesOf(run(args).out)[1], weights);
  for (const char* cost : {"0.25", "1e-6", "1e6"}) {
    ChildResult bounded = run(train({"--force", "--cost", cost}));
    EXPECT_EQ(bounded.status, 0) << cost << ": " << bounded.err;
  }
}

TEST_F(TrainCommandTest, ResetOnlyDeletesTheStoredWeights) {
  storeNeverSwitching();
  expectAll({
      {{"train", "--reset", "--force", "--cost", "nan", "--dir", (dir / "missing").string()},
       "learned weights removed\n",
       "",
       0},
      {{"train", "--reset"}, "learned weights removed\n", "", 0},
  });
  EXPECT_FALSE(store()->meta("learned_weights"));
}

TEST_F(TrainCommandTest, TheJournalAddsWeightedSamples) {
  {
    auto db = store();
    db->addFeedback(zarn::FeedbackEvent::make(Kind::manualSwitch, "ghbdtn", "", 1));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::undoAutoswitch, "руддщ", "", 2));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::undoAutoswitch, "a", "", 3)); // no features
  }
  ChildResult result = run(train({"--force"}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(shaped(linesOf(result.out).at(0), "training on * synthetic + 2 feedback samples…"))
      << result.out;
}

TEST_F(TrainCommandTest, FailuresAndWarnings) {
  // A personal file that cannot be read is named once on standard error; training goes on.
  writeText(evalDir / "personal.tsv", "mine\ten\t-\t\xff\n");
  ChildResult result = run(train({"--force"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "warning: cannot read " + evalDir.string() + "/personal.tsv\n");

  // Without cases.tsv the training lines stand and nothing is saved.
  store()->setLearnedWeights(std::nullopt);
  const std::string missing = (dir / "missing").string();
  expectAll(
      {{{"train", "--dir", missing, "--force"},
        kTrainingLines,
        "error: cannot read " + missing + "/cases.tsv: " + std::generic_category().message(ENOENT) + "\n",
        1}});
  EXPECT_FALSE(store()->learnedWeights());

  std::filesystem::remove(db);
  expectAll({{train({"--force"}), "", notFound(), 1}});
}

TEST(TrainInProcessTest, NoDictionaryWordsAndNoJournalGiveNoSamples) {
  testing_support::TempDir dir;
  const std::filesystem::path db = dir / "velloquin.sqlite";
  { zarn::ZarnDatabase created(db, true, zarn::ZarnDatabase::toolBusyTimeout); }
  writeText(dir / "words", "");
  writeText(dir / "eval" / "cases.tsv", "greet\ten\t-\tпривет\n");
  setenv("VELLOQUIN_DB", db.c_str(), 1);
  std::ostringstream out, err;
  testing_support::FakeClock clock;
  testing_support::FakeEnvironment environment;
  cli::Context context{out, environment, clock, dir / "words", err};
  int status = cli::run({"train", "--dir", (dir / "eval").string(), "--force"}, context);
  unsetenv("VELLOQUIN_DB");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "error: no training samples\n");
  EXPECT_FALSE(zarn::ZarnDatabase(db, false, zarn::ZarnDatabase::toolBusyTimeout).learnedWeights());
}

} // namespace
