// eval-cases through the real binary: the report per decision layer and the journal export.
#include "Cli/CommandLineHarness.h"
#include "Model/OpenModelFile.h"

namespace {

using namespace cli_testing;
using Kind = zarn::FeedbackEvent::Kind;

// Two categories (one with a name longer than the column), a false switch (руддщ meant as typed
// in the Russian layout) and a miss (a made-up word typed in the wrong layout).
const std::string kCases = "# shared cases\n"
                           "greet\ten\tru\tпривет hello 123\n"
                           "words typed in the wrong layout\tru\t-\thello world\n"
                           "greet\tru\t-\tруддщ\n"
                           "odd\ten\t-\tщщщщ\n";

class CaseCommandsTest : public CommandLineTest {
protected:
  void SetUp() override {
    importBase();
    writeText(evalDir / "cases.tsv", kCases);
  }

  std::string dirText() const { return evalDir.string(); }
  std::filesystem::path personal() const { return evalDir / "personal.tsv"; }

  void writeOpenModel() const {
    zarn::OpenModel model = zarn::OpenModel::fromLists({{"привет", 100}, {"мир", 50}},
                                                       {{"hello", 100}, {"world", 50}}, {"test"}, 1);
    zarn::OpenModelFile::write(model, dir / "data" / "open.zro");
  }

  std::filesystem::path evalDir = dir / "eval";
};

TEST_F(CaseCommandsTest, ReportsEachLayerWithoutOpenModelOrWeights) {
  const std::string table = "cases: 7 (" + dirText() +
                            "/cases.tsv)\n"
                            "category                 n ensemble  +context  \n"
                            "greet                    4 3/4       3/4       \n"
                            "words typed in the wro   2 2/2       2/2       \n"
                            "odd                      1 0/1       0/1       \n"
                            "ensemble   accuracy  71.4%  recall  75.0%  false switches  33.3% (1)\n"
                            "+context   accuracy  71.4%  recall  75.0%  false switches  33.3% (1)\n";
  const std::string errors = "ensemble false switches: руддщ→hello[greet]\n"
                             "ensemble missed: oooo→щщщщ[odd]\n"
                             "+context false switches: руддщ→hello[greet]\n"
                             "+context missed: oooo→щщщщ[odd]\n";
  expectAll({
      {{"eval-cases", "--dir", dirText()}, table + errors, "", 0},
      // Options in any order; --quiet ends the output with the summary lines.
      {{"eval-cases", "--quiet", "extra", "--dir", dirText(), "--dir", "elsewhere"}, table, "", 0},
  });
  // The default folder is "eval" in the working folder.
  ChildResult result = run({"eval-cases", "--quiet"}, {}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "cases: 7 (eval/cases.tsv)");
}

TEST_F(CaseCommandsTest, AddsTheCleanAndWeightsColumnsWhenThereIsSomethingToMeasure) {
  writeOpenModel();
  store()->setLearnedWeights(zeroWeights(2.0));
  ChildResult result = run({"eval-cases", "--dir", dirText()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(linesMatch("cases: 7 *\n"
                         "category                 n clean     ensemble  +context  +weights  \n"
                         "greet                    4 *\n"
                         "words typed in the wro   2 *\n"
                         "odd                      1 *\n"
                         "clean      accuracy *\n"
                         "ensemble   accuracy *\n"
                         "+context   accuracy *\n"
                         "+weights   accuracy *\n"
                         "clean false switches: *\nclean missed: *\n"
                         "ensemble false switches: *\nensemble missed: *\n"
                         "+context false switches: *\n+context missed: *\n"
                         "+weights false switches: *\n+weights missed: *\n",
                         result.out));
  // Weights the decoder rejects add no layer and no message.
  store()->setMeta("learned_weights", R"({"names": ["bias"]})");
  result = run({"eval-cases", "--dir", dirText(), "--quiet"});
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(linesMatch("cases: 7 *\ncategory                 n clean     ensemble  +context  \n*\n*\n*\n"
                         "clean      *\nensemble   *\n+context   *\n",
                         result.out));
}

TEST_F(CaseCommandsTest, PersonalCasesJoinTheSharedOnes) {
  writeText(personal(), "mine\ten\t-\tпривет");
  expectAll({{{"eval-cases", "--dir", dirText(), "--quiet"},
              "cases: 8 (" + dirText() +
                  "/cases.tsv + personal.tsv)\n*\n*\n*\n*\nmine                     1 1/1 *\n*\n*\n",
              "",
              0}});
  // A personal file that is not UTF-8 is left out, yet named, and a warning says it was not read.
  writeText(personal(), "mine\ten\t-\tпривет \xff\n");
  expectAll({{{"eval-cases", "--dir", dirText(), "--quiet"},
              "cases: 7 (" + dirText() + "/cases.tsv + personal.tsv)\n*\n*\n*\n*\n*\n*\n",
              "warning: cannot read " + personal().string() + "\n",
              0}});
}

TEST_F(CaseCommandsTest, ColumnsAreCutToTheirWidth) {
  // A category of ten thousand cases: its cell "10000/10000" loses the last digit.
  std::string many(10000 * 4, ' ');
  for (std::size_t i = 0; i < 10000; ++i) many.replace(i * 4, 3, "123");
  writeText(evalDir / "cases.tsv", "a category name that is far too long\ten\t-\t" + many + "\n");
  expectAll({{{"eval-cases", "--dir", dirText(), "--quiet"},
              "cases: 10000 (" + dirText() +
                  "/cases.tsv)\n"
                  "category                 n ensemble  +context  \n"
                  "a category name that i10000 10000/100010000/1000\n"
                  "ensemble   accuracy 100.0%  recall   0.0%  false switches   0.0% (0)\n"
                  "+context   accuracy 100.0%  recall   0.0%  false switches   0.0% (0)\n",
              "",
              0}});
}

TEST_F(CaseCommandsTest, AnEmptyCaseListPrintsZeroes) {
  writeText(evalDir / "cases.tsv", "# only comments\n\n");
  const std::string summary = "cases: 0 (" + dirText() +
                              "/cases.tsv)\n"
                              "category                 n ensemble  +context  \n"
                              "ensemble   accuracy   0.0%  recall   0.0%  false switches   0.0% (0)\n"
                              "+context   accuracy   0.0%  recall   0.0%  false switches   0.0% (0)\n";
  expectAll({{{"eval-cases", "--dir", dirText()},
              summary + "ensemble false switches: \nensemble missed: \n+context false switches: \n"
                        "+context missed: \n",
              "",
              0}});
}

TEST_F(CaseCommandsTest, FailuresPrintOneErrorLine) {
  const std::string missingCases = (dir / "nowhere").string() + "/cases.tsv";
  writeText(dir / "bad" / "cases.tsv", "greet\ten\t-\t\xff\n");
  expectAll({
      {{"eval-cases", "--dir", (dir / "nowhere").string()},
       "",
       "error: cannot read " + missingCases + ": " + std::generic_category().message(ENOENT) + "\n",
       1},
      {{"eval-cases", "--dir", (dir / "bad").string()},
       "",
       "error: cannot read " + (dir / "bad").string() +
           "/cases.tsv as UTF-8 text: " + std::generic_category().message(EILSEQ) + "\n",
       1},
  });
  // The store is opened first.
  std::filesystem::remove(db);
  expectAll({{{"eval-cases", "--dir", (dir / "nowhere").string()}, "", notFound(), 1},
             {{"eval-cases", "--dir", dirText(), "--export-feedback"}, "", notFound(), 1}});
  EXPECT_FALSE(std::filesystem::exists(personal()));
}

TEST_F(CaseCommandsTest, ExportAppendsEachJournalWordOnce) {
  const std::string header = "# personal cases from the feedback journal (not committed)\n";
  const std::string added0 = "added 0 cases to " + dirText() + "/personal.tsv\n";
  // An empty journal still writes the file, with the header alone.
  expectAll({{{"eval-cases", "--export-feedback", "--dir", dirText(), "--quiet"},
              added0 + "cases: 7 *\n*\n*\n*\n*\n*\n*\n",
              "",
              0}});
  EXPECT_EQ(readText(personal()), header);

  {
    auto db = store();
    db->addFeedback(zarn::FeedbackEvent::make(Kind::manualSwitch, "ghbdtn", "org.app", 1));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::undoAutoswitch, "ghbdtn", "org.app", 2));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::undoAutoswitch, "руддщ", "org.app", 3));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::backspaceAfterAutoswitch, "ntcn", "org.app", 4));
  }
  ChildResult result = run({"eval-cases", "--dir", dirText(), "--export-feedback", "--quiet"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The export line comes before the report, which counts the new cases.
  EXPECT_TRUE(
      linesMatch("added 3 cases to " + dirText() + "/personal.tsv\ncases: 10 (*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n",
                 result.out));
  const std::string exported = header + "personal_manual_switch\ten\t-\tпривет\n"
                                        "personal_undo_auto\tru\t-\tруддщ\n"
                                        "personal_backspace_after_auto\ten\t-\tntcn\n";
  EXPECT_EQ(readText(personal()), exported);
  // A second export finds every word already there.
  expectAll({{{"eval-cases", "--export-feedback", "--dir", dirText(), "--quiet"},
              added0 + "cases: 10 *\n*\n*\n*\n*\n*\n*\n*\n*\n*\n",
              "",
              0}});
  EXPECT_EQ(readText(personal()), exported);
}

TEST_F(CaseCommandsTest, ExportKeepsWhatTheFileHolds) {
  {
    auto db = store();
    db->addFeedback(zarn::FeedbackEvent::make(Kind::manualSwitch, "ghbdtn", "", 1));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::undoAutoswitch, "руддщ", "", 2));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::undoAutoswitch, "ntcn", "", 3));
  }
  // Hand-written lines whose last field is a journal word (a CRLF line and one with trailing tabs
  // among them) keep the journal from adding it again; the missing last line break is supplied.
  const std::string mine = "greet\ten\t-\tпривет\r\nmine\tru\t-\tруддщ\t\t\nno tab line";
  writeText(personal(), mine);
  expectAll({{{"eval-cases", "--export-feedback", "--dir", dirText(), "--quiet"},
              "added 1 cases to " + dirText() + "/personal.tsv\ncases: 10 *\n*\n*\n*\n*\n*\n*\n*\n*\n",
              "",
              0}});
  EXPECT_EQ(readText(personal()), mine + "\npersonal_undo_auto\ten\t-\tntcn\n");

  // A file that cannot be read as UTF-8 is never replaced, and nothing is evaluated.
  const std::string damaged = "mine\ten\t-\t\xff\n";
  writeText(personal(), damaged);
  expectAll({{{"eval-cases", "--export-feedback", "--dir", dirText()},
              "",
              "error: cannot read " + dirText() +
                  "/personal.tsv as UTF-8 text: " + std::generic_category().message(EILSEQ) + "\n",
              1}});
  EXPECT_EQ(readText(personal()), damaged);
}

TEST_F(CaseCommandsTest, ExportIntoAMissingFolderFails) {
  ChildResult result = run({"eval-cases", "--export-feedback", "--dir", (dir / "missing").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find((dir / "missing").string() + "/personal.tsv"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace
