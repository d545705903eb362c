// build-open through the real binary, on small word lists made in the test's corpus folder.
#include "Cli/CommandLineHarness.h"
#include "Model/OpenModelFile.h"

#include <thread>

namespace {

using namespace cli_testing;
using Script = zarn::LayoutMap::Script;

const std::string kRuSource = "FrequencyWords 2018 ru_t (CC BY-SA 4.0)";
const std::string kEnSource = "FrequencyWords 2018 en_t (CC BY-SA 4.0)";
const std::string kRuHunspell = "Hunspell ru_RU, Alexander I. Lebedev (BSD-style)";
const std::string kEnHunspell = "Hunspell en_US, SCOWL (BSD-style)";

class BuildOpenCommandTest : public CommandLineTest {
protected:
  void SetUp() override {
    importBase();
    // Counts below the default minimum of 20 for some words; a line of the wrong script and one
    // with three fields are skipped.
    writeText(corpus / "ru_t.txt", "привет 500\nмир 300\nдом 10\nёлка 25\nhello 99\nкак дела 5 6\n");
    writeText(corpus / "en_t.txt", "hello 500\nworld 300\nhouse 10\nпривет 7\n");
    writeText(evalDir / "cases.tsv", "greet\ten\t-\tпривет hello\n");
  }

  Args buildOpen(Args extra = {}) const {
    Args args{"build-open", "--size", "t", "--dir", evalDir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  zarn::OpenModel written() const { return zarn::OpenModelFile::read(openFile); }

  std::filesystem::path corpus = dir / "data" / "corpus";
  std::filesystem::path openFile = dir / "data" / "open.zro";
  std::filesystem::path evalDir = dir / "eval";
};

// The report of the final evaluation, with the clean column that the new model brings.
const std::string kEvaluation = "cases: 2 *\n"
                                "category                 n clean     ensemble  +context  \n"
                                "greet                    2 *\n"
                                "clean      accuracy *\n"
                                "ensemble   accuracy *\n"
                                "+context   accuracy *\n";

TEST_F(BuildOpenCommandTest, BuildsFromTheListsAndTheFormLists) {
  // Form lists: hyphens, apostrophes, digits, spaces and carriage returns drop a line; capitals
  // are lowered; words already counted in the frequency list are not stored again.
  writeText(corpus / "opencorpora_ru.txt", "Ёлка\nсанкт-петербург\nкошка\nкошка\n\nдом2\nрыба\r\n");
  writeText(corpus / "hunspell" / "ru_raw.txt", "собака\nпривет\nдве ноги\n");
  writeText(corpus / "hunspell" / "en_raw.txt", "hello\ndon't\nCats\ncats\nкот\nzebra\n");
  ChildResult result = run(buildOpen({"--hunspell", "both", "--min", "+1"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(linesMatch("Russian forms: 2 (0.0 MB packed)\n"
                         "English forms added: 2\n"
                         "open model: ru 4 words, en 3 words; *\n"
                         "saved " +
                             openFile.string() + "\n" + kEvaluation,
                         result.out));
  const std::string summary = result.out.substr(result.out.find("open model:"));
  EXPECT_TRUE(
      shaped(summary.substr(0, summary.find('\n')),
             "open model: ru 4 words, en 3 words; #*+#* n-grams; 0.0 MB; built #*.# s, loads in #* ms"))
      << summary;

  zarn::OpenModel model = written();
  EXPECT_EQ(model.sources,
            (std::vector<std::string>{kRuSource, kEnSource, "OpenCorpora dictionary (CC BY-SA 3.0)",
                                      kRuHunspell, kEnHunspell}));
  const zarn::WordSet& forms = model.forms.at(Script::cyrillic);
  EXPECT_EQ(forms.count(), 2u);
  for (const char* word : {"кошка", "собака"}) EXPECT_TRUE(forms.contains(word)) << word;
  EXPECT_FALSE(forms.contains("рыба"));
  EXPECT_FALSE(forms.contains("ёлка")); // counted in the list
  EXPECT_FALSE(model.forms.contains(Script::latin));
  const auto& en = model.frequency.at(Script::latin);
  EXPECT_EQ(en.at("cats"), 1);
  EXPECT_EQ(en.at("zebra"), 1);
  EXPECT_EQ(en.at("hello"), 500);
  EXPECT_FALSE(en.contains("don't"));
  EXPECT_EQ(model.frequency.at(Script::cyrillic).at("дом"), 10); // --min +1 keeps it
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / ".open-build.zro"));
}

TEST_F(BuildOpenCommandTest, OptionalListsOnlyAddWhatTheyHold) {
  // No form lists and no Hunspell: the two sources alone, no form set; --min abc is 20.
  expectAll({{buildOpen({"--min", "abc"}), "open model: ru 4 words, en 3 words; *\nsaved *\n" + kEvaluation,
              "", 0}});
  zarn::OpenModel model = written();
  EXPECT_EQ(model.sources, (std::vector<std::string>{kRuSource, kEnSource}));
  EXPECT_TRUE(model.forms.empty());
  EXPECT_FALSE(model.frequency.at(Script::cyrillic).contains("дом"));
  EXPECT_EQ(model.frequency.at(Script::cyrillic).at("ёлка"), 25);

  // "both" without a hunspell folder, and "en" when every word is counted already.
  expectAll({{buildOpen({"--hunspell", "both"}),
              "English forms added: 0\nopen model: *\nsaved *\n" + kEvaluation, "", 0}});
  EXPECT_EQ(written().sources, (std::vector<std::string>{kRuSource, kEnSource}));
  writeText(corpus / "hunspell" / "en_raw.txt", "hello\nworld\n");
  writeText(corpus / "hunspell" / "ru_raw.txt", "привет\n");
  expectAll({{buildOpen({"--hunspell", "en"}),
              "English forms added: 0\nopen model: *\nsaved *\n" + kEvaluation, "", 0}});
  EXPECT_EQ(written().sources, (std::vector<std::string>{kRuSource, kEnSource}));
  // Every Russian form already counted: an empty set, yet the list was read.
  expectAll({{buildOpen({"--hunspell", "ru"}),
              "Russian forms: 0 (0.0 MB packed)\nopen model: *\nsaved *\n" + kEvaluation, "", 0}});
  EXPECT_EQ(written().sources, (std::vector<std::string>{kRuSource, kEnSource, kRuHunspell}));
  // Any other choice is "none".
  expectAll({{buildOpen({"--hunspell", "all"}), "open model: *\nsaved *\n" + kEvaluation, "", 0}});
}

TEST_F(BuildOpenCommandTest, AFrequencyListThatFailsWritesNothing) {
  ASSERT_EQ(run(buildOpen()).status, 0);
  const std::string good = readText(openFile);
  const std::string ruList = (corpus / "ru_t.txt").string();
  const std::string enList = (corpus / "en_t.txt").string();
  writeText(corpus / "ru_x.txt", "привет 5\n");
  writeText(corpus / "ru_e.txt", "");
  writeText(corpus / "en_e.txt", "hello 5\n");
  writeText(corpus / "ru_c.txt", "привет 5\r\nмир 3\r\n"); // one line holding a carriage return
  writeText(corpus / "en_c.txt", "hello 5\n");
  writeText(corpus / "ru_u.txt", "привет 5\n\xff\n");
  writeText(corpus / "en_u.txt", "hello 5\n");
  // What the setup makes: the 50k lists alone, while the default size is the full lists.
  writeText(corpus / "ru_50k.txt", "привет 5\n");
  writeText(corpus / "en_50k.txt", "hello 5\n");
  expectAll({
      {{"build-open", "--dir", evalDir.string()},
       "",
       "error: " + (corpus / "ru_full.txt").string() +
           " is missing: only the 50k word lists ship (use --size 50k)\n",
       1},
      {{"build-open", "--size", "x"},
       "",
       "error: cannot read " + (corpus / "en_x.txt").string() + ": " +
           std::generic_category().message(ENOENT) + "\n",
       1},
      {{"build-open", "--size", "e"},
       "",
       "error: no word-frequency pairs in " + (corpus / "ru_e.txt").string() + "\n",
       1},
      {{"build-open", "--size", "c"},
       "",
       "error: no word-frequency pairs in " + (corpus / "ru_c.txt").string() + "\n",
       1},
      {{"build-open", "--size", "u"},
       "",
       "error: cannot read " + (corpus / "ru_u.txt").string() +
           " as UTF-8 text: " + std::generic_category().message(EILSEQ) + "\n",
       1},
  });
  EXPECT_EQ(readText(openFile), good);
  EXPECT_EQ(hidden(dir / "data"), std::vector<std::string>{});
}

TEST_F(BuildOpenCommandTest, AFailedWriteKeepsThePreviousModel) {
  if (!canDropOverride()) GTEST_SKIP() << "no setpriv";
  ASSERT_EQ(run(buildOpen()).status, 0);
  const std::string good = readText(openFile);
  // A folder that cannot be written: the new model cannot be made beside the old one.
  const auto writable = makeReadOnly(dir / "data");
  ChildResult result = runWithoutOverride(buildOpen());
  std::filesystem::permissions(dir / "data", writable);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("error: cannot write ", 0), 0u) << result.err;
  EXPECT_EQ(readText(openFile), good);
}

TEST_F(BuildOpenCommandTest, RunsAtOnceEachInstallTheirOwnFileAndLeaveNoneBehind) {
  // What a killed run left is cleared by the next one.
  writeText(dir / "data" / ".open-build.k1ll3d.zro", "left behind");
  ChildResult first, second;
  std::thread other([&] { second = run(buildOpen()); });
  first = run(buildOpen());
  other.join();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NO_THROW(written());
  EXPECT_EQ(hidden(dir / "data"), std::vector<std::string>{});
}

TEST_F(BuildOpenCommandTest, TheEvaluationComesAfterTheModelIsSaved) {
  const std::string missing = (dir / "nowhere").string();
  expectAll(
      {{{"build-open", "--size", "t", "--dir", missing},
        "open model: *\nsaved " + openFile.string() + "\n",
        "error: cannot read " + missing + "/cases.tsv: " + std::generic_category().message(ENOENT) + "\n",
        1}});
  EXPECT_NO_THROW(written());
  // Without a database the model is still built and saved.
  std::filesystem::remove(openFile);
  std::filesystem::remove(db);
  expectAll({{buildOpen(), "open model: *\nsaved " + openFile.string() + "\n", notFound(), 1}});
  EXPECT_NO_THROW(written());
}

} // namespace
