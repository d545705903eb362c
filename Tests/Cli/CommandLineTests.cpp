// Drives the real velloquin-cli binary against a scratch database, configuration folder and home.
#include "Cli/CommandLineHarness.h"
#include "Model/Features.h"
#include "Model/OpenModelFile.h"
#include "Model/ZrmModel.h"
#include "Text/Format.h"
#include "velloquin-cli/Usage.h"

#include <sys/stat.h>

#include <thread>

namespace {

using namespace cli_testing;

// The usage text as it must stand, kept apart from the source that prints it.
std::string usageFixture() {
  std::vector<unsigned char> bytes = testing_support::readFile(testing_support::fixturePath("cli/usage.txt"));
  return {bytes.begin(), bytes.end()};
}

const std::string kUsage = usageFixture() + "\n";

TEST_F(CommandLineTest, TheUsageTextIsFixed) {
  const std::string text = usageFixture();
  ASSERT_EQ(text.size(), 2297u);
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 28); // 29 lines, none after the last
  EXPECT_EQ(cli::usage, text);
  ChildResult result = run({});
  EXPECT_EQ(result.out, text + "\n");
}

TEST_F(CommandLineTest, TheUsageNamesScriptsThatExist) {
  // Every "scripts/<name>" the usage text mentions is a file of this project.
  const std::string text(cli::usage);
  int named = 0;
  for (std::size_t at = text.find("scripts/"); at != std::string::npos; at = text.find("scripts/", at + 1)) {
    const std::string script = text.substr(at, text.find(' ', at) - at);
    EXPECT_TRUE(std::filesystem::is_regular_file(testing_support::sourceDir() / script)) << script;
    ++named;
  }
  EXPECT_EQ(named, 2);
}

TEST_F(CommandLineTest, ArgumentsMustBeUtf8Text) {
  importBase();
  // Two different byte strings would otherwise be repaired into one stored word.
  expectAll({
      {{"rule", "\xff", "keep"}, "", "error: argument 2 is not UTF-8 text\n", 1},
      {{"rule", "\xfe", "keep"}, "", "error: argument 2 is not UTF-8 text\n", 1},
      {{"app-rule", "org.app", "off", "caf\xe9"}, "", "error: argument 4 is not UTF-8 text\n", 1},
      {{"in\xc3" "fo"}, "", "error: argument 1 is not UTF-8 text\n", 1},
      {{"classify", "ok", "\xed\xa0\x80"}, "", "error: argument 3 is not UTF-8 text\n", 1},
  });
  EXPECT_TRUE(store()->userRules().empty());
  EXPECT_TRUE(store()->appExceptions().empty());
}

TEST_F(CommandLineTest, AFailedWriteOfTheOutputIsAnError) {
  importBase();
  ChildResult full =
      testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, {"info"}, environment(), {}, "/dev/full");
  EXPECT_EQ(full.err, "error: cannot write the output: " + std::generic_category().message(ENOSPC) + "\n");
  EXPECT_EQ(full.status, 1);
  // The usage text too.
  full = testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, {}, environment(), {}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "error: cannot write the output: " + std::generic_category().message(ENOSPC) + "\n");
}

TEST_F(CommandLineTest, UnknownCommandsAndFailedChecksPrintTheUsage) {
  expectAll({
      {{}, kUsage, "", 0},
      {{"help"}, kUsage, "", 0},
      {{"Info"}, kUsage, "", 0},
      {{"import-base"}, kUsage, "", 0},
      {{"import-base", "a", "b"}, kUsage, "", 0},
      {{"add-words", "ru"}, kUsage, "", 0},
      {{"add-words", "ru", "a", "b"}, kUsage, "", 0},
      {{"rule", "word", "maybe"}, kUsage, "", 0},
      {{"rule", "word", "keep", "more"}, kUsage, "", 0},
      {{"rule", "word"}, kUsage, "", 0},
      {{"app-policy"}, kUsage, "", 0},
      {{"app-rule", "org.app"}, kUsage, "", 0},
      {{"app-rule", "org.app", "off", "more"}, kUsage, "", 0},
      {{"type"}, kUsage, "", 0},
      // A policy argument that names no policy: status 2, and the store is not even opened.
      {{"app-rule", "org.app", "bogus"}, kUsage, "", 2},
      {{"app-rule", "org.app", "Off"}, kUsage, "", 2},
  });
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST_F(CommandLineTest, AMissingDatabaseIsOneErrorLine) {
  writeText(dir / "words.txt", "hello\n");
  const std::string missing = notFound();
  expectAll({
      {{"info"}, "", missing, 1},
      {{"classify", "ghbdtn"}, "", missing, 1},
      {{"classify"}, "", missing, 1},
      {{"eval", "10"}, "", missing, 1},
      {{"eval", "10", "learned"}, "", missing, 1},
      {{"add-words", "en", (dir / "words.txt").string()}, "", missing, 1},
      {{"rule", "word", "keep"}, "", missing, 1},
      {{"app-policy", "org.app"}, "", missing, 1},
      {{"app-rule", "org.app", "reset"}, "", missing, 1},
      {{"feedback"}, "", missing, 1},
      {{"feedback", "clear"}, "", missing, 1},
  });
  EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(CommandLineTest, UnreadableInputFailsBeforeTheStoreIsTouched) {
  const std::filesystem::path missing = dir / "missing.vbase";
  writeText(dir / "bad.txt", "caf\xe9\n");
  writeText(dir / "garbage.vbase", "not a base dictionary");
  ChildResult result = run({"add-words", "en", (dir / "bad.txt").string()});
  EXPECT_EQ(result.err, "error: cannot read " + (dir / "bad.txt").string() +
                            " as UTF-8 text: " + std::generic_category().message(EILSEQ) + "\n");
  EXPECT_EQ(result.status, 1);
  result = run({"add-words", "en", missing.string()});
  EXPECT_EQ(result.err,
            "error: cannot read " + missing.string() + ": " + std::generic_category().message(ENOENT) + "\n");
  EXPECT_EQ(result.status, 1);
  result = run({"import-base", missing.string()});
  EXPECT_EQ(result.err,
            "error: cannot read " + missing.string() + ": " + std::generic_category().message(ENOENT) + "\n");
  EXPECT_EQ(result.status, 1);
  result = run({"import-base", (dir / "garbage.vbase").string()});
  EXPECT_EQ(result.err.rfind("error: base file corrupted: ", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(CommandLineTest, InputsAreBoundedRegularFilesOrAStream) {
  importBase();
  const std::filesystem::path big = dir / "big.txt", fifo = dir / "words.fifo";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, (std::uintmax_t{1} << 30) + 1); // sparse
  const std::string notRegular = ": not a regular file\n", tooLarge = ": larger than 1 GiB\n";
  expectAll({
      {{"add-words", "en", "/dev/zero"}, "", "error: cannot read /dev/zero" + notRegular, 1},
      {{"import-base", "/dev/zero"}, "", "error: cannot read /dev/zero" + notRegular, 1},
      {{"add-words", "en", dir.path().string()},
       "",
       "error: cannot read " + dir.path().string() + notRegular,
       1},
      {{"add-words", "en", big.string()}, "", "error: cannot read " + big.string() + tooLarge, 1},
      {{"import-base", big.string()}, "", "error: cannot read " + big.string() + tooLarge, 1},
  });
  EXPECT_EQ(store()->counts().at(4).second, 0); // no word was added

  // A word list may be a stream.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&fifo] { std::ofstream(fifo) << "alpha\nbeta\n"; });
  ChildResult streamed = run({"add-words", "en", fifo.string()});
  writer.join();
  EXPECT_EQ(streamed.out, "added 2 words (en)\n");
  EXPECT_EQ(streamed.status, 0) << streamed.err;

  // A model file over the bound is refused before it is read: no model, at once.
  std::filesystem::rename(big, db.parent_path() / "model.zrm");
  ChildResult info = run({"info"});
  EXPECT_TRUE(linesMatch("*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n*\nmodel.zrm: none (the app uses the database)\n",
                         info.out));
  EXPECT_EQ(info.status, 0);
}

TEST_F(CommandLineTest, TypingCommandsWithoutADisplayAreOneErrorLine) {
  // The harness passes no DISPLAY.
  const std::string noDisplay = "error: no X display: DISPLAY is not set\n";
  expectAll({
      {{"layout"}, "", noDisplay, 1},
      {{"layout", "ru"}, "", noDisplay, 1},
      {{"type", "--delay", "5", "hello"}, "", noDisplay, 1},
      {{"type", "hello"}, "", noDisplay, 1, {{"DISPLAY", ""}}},
  });
}

TEST_F(CommandLineTest, ImportThenInfo) {
  zarn::Bytes file = zarn::BaseWriter::write(testBase());
  writeText(baseFile, std::string(file.begin(), file.end()));
  const std::string counts = "  ngram: 0\n  feature: 0\n  autocorrect: 4\n  app_pattern: 0\n  word: 0\n"
                             "  user_rule: 0\n  app_exception: 0\n  feedback: 0\n";
  ChildResult imported = run({"import-base", baseFile.string()});
  EXPECT_TRUE(linesMatch("imported base test-1 into " + db.string() + " in *\n" + counts, imported.out));
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(imported.status, 0);
  // The elapsed time has one decimal.
  std::string first = imported.out.substr(0, imported.out.find('\n'));
  std::string elapsed = first.substr(first.rfind(' ') + 1);
  EXPECT_EQ(elapsed.size() - elapsed.find('.'), 3u) << elapsed;
  EXPECT_EQ(elapsed.back(), 's');

  ChildResult info = run({"info"});
  EXPECT_TRUE(linesMatch("velloquin.sqlite base test-1, loaded in *\n" + counts +
                             "  languages: [\"a\", \"b\"]\n"
                             "  timings: Timings(delayAfterLayoutSwitchMs: 200, delayBeforeRetypeMs: 90, "
                             "layoutSwitchRetries: 3, layoutSwitchRetryDelayMs: 30, splitShiftDelayMs: 120, "
                             "switchToEnglishOnFocus: false)\n"
                             "  terminals: [\"Alacritty\", \"kitty\", \"xterm\"]\n"
                             "model.zrm: none (the app uses the database)\n",
                         info.out));
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(info.status, 0);
  first = info.out.substr(0, info.out.find('\n'));
  elapsed = first.substr(first.rfind(' ') + 1);
  EXPECT_EQ(elapsed.size() - elapsed.find('.'), 4u) << elapsed;
}

TEST_F(CommandLineTest, AddWordsTrimsAndSplitsEveryKindOfLineBreak) {
  importBase();
  writeText(dir / "lf.txt", "  Hello\t\n\nworld");
  writeText(dir / "crlf.txt", "  Hello\t\r\n\r\nworld\r\n");
  // Vertical tab, form feed, next line, line and paragraph separators; no-break and ideographic
  // spaces are trimmed as well.
  writeText(dir / "other.txt", "один\vдва\fтри\u0085четыре\u2028пять\u2029\u00a0шесть\u3000\r\rHello");
  expectAll({
      {{"add-words", "en", (dir / "lf.txt").string()}, "added 2 words (en)\n", "", 0},
      {{"add-words", "en", (dir / "crlf.txt").string()}, "added 2 words (en)\n", "", 0},
      {{"add-words", "RU", (dir / "other.txt").string()}, "added 7 words (RU)\n", "", 0},
  });
  writeText(dir / "blank.txt", " \t\n\n");
  expectAll({{{"add-words", "ru", (dir / "blank.txt").string()}, "added 0 words (ru)\n", "", 0}});

  zarn::Lexicon lexicon = store()->loadLexicon(false);
  // A word in two languages keeps the language of the row read last; both rows exist.
  EXPECT_EQ(lexicon.words.size(), 8u);
  for (const char* word : {"один", "два", "три", "четыре", "пять", "шесть", "world"})
    EXPECT_EQ(lexicon.words.count(word), 1u) << word;
  EXPECT_EQ(store()->counts()[4], (std::pair<std::string, std::int64_t>{"word", 9}));
}

TEST_F(CommandLineTest, RulesAndApplicationExceptions) {
  importBase();
  expectAll({
      {{"rule", "Привет", "keep"}, "rule: Привет → keep\n", "", 0},
      {{"rule", "ghbdtn", "switch"}, "rule: ghbdtn → switch\n", "", 0},
      {{"rule", "gone", "switch"}, "rule: gone → switch\n", "", 0},
      {{"rule", "GONE", "reset"}, "rule: GONE → reset\n", "", 0},
      {{"app-rule", "Org.Example", "off"}, "app rule: Org.Example → off\n", "", 0},
      {{"app-rule", "org.other", "manual"}, "app rule: org.other → manual\n", "", 0},
      {{"app-rule", "org.other", "reset"}, "app rule: org.other → reset\n", "", 0},
      {{"app-rule", "org.never", "reset"}, "app rule: org.never → reset\n", "", 0},
  });
  EXPECT_EQ(store()->userRules(), (zarn::StringMap<std::string>{{"привет", "keep"}, {"ghbdtn", "switch"}}));
  EXPECT_EQ(store()->appExceptions(),
            (zarn::StringMap<zarn::AppPolicy>{{"org.example", zarn::AppPolicy::off}}));

  expectAll({
      {{"app-policy", "ORG.EXAMPLE"}, "ORG.EXAMPLE: off\n", "", 0},
      {{"app-policy", "org.example.app"}, "org.example.app: normal\n", "", 0},
      {{"app-policy", "org.other"}, "org.other: normal\n", "", 0},
      {{"app-policy", "com.1password.1password", "/x", "ignored"}, "com.1password.1password: off\n", "", 0},
      {{"app-policy", "", "/Applications/Steam.app/Contents/MacOS/steam_osx"}, ": off\n", "", 0},
      {{"app-policy", "", "/Applications/Terminus.app"}, ": manual (terminal)\n", "", 0},
  });
}

// The built-in rules know the Linux application ids of the same kinds of program.
TEST_F(CommandLineTest, AppPolicyKnowsLinuxApplicationIDs) {
  importBase();
  expectAll({
      {{"app-policy", "org.gnome.Terminal"}, "org.gnome.Terminal: manual (terminal)\n", "", 0},
      {{"app-policy", "XTerm", "/usr/bin/xterm"}, "XTerm: manual (terminal)\n", "", 0},
      {{"app-policy", "org.keepassxc.KeePassXC"}, "org.keepassxc.KeePassXC: off\n", "", 0},
      {{"app-policy", "org.remmina.Remmina"}, "org.remmina.Remmina: off\n", "", 0},
      {{"app-policy", "code", "/usr/share/code/code"}, "code: manual\n", "", 0},
      {{"app-policy", "org.gnome.TextEditor"}, "org.gnome.TextEditor: normal\n", "", 0},
  });
}

TEST_F(CommandLineTest, AppPolicyReadsTheApplicationsBuiltInRulesSetting) {
  importBase();
  const std::filesystem::path suite = dir / "config" / "org.velloquin.Velloquin.json";
  const std::string manual = "com.apple.terminal: manual (terminal)\n";
  const std::string normal = "com.apple.terminal: normal (terminal)\n";
  const Args args{"app-policy", "com.apple.terminal"};
  expectAll({{args, manual, "", 0}});
  struct Setting {
    const char* json;
    const std::string& out;
  };
  const Setting settings[] = {
      {R"({"builtInAppRules": false})", normal}, {R"({"builtInAppRules": true})", manual},
      {R"({"builtInAppRules": 0})", manual},     {R"({"builtInAppRules": "false"})", manual},
      {R"({"autoswitch": false})", manual},      {"{not json", manual},
  };
  for (const Setting& setting : settings) {
    writeText(suite, setting.json);
    expectAll({{args, setting.out, "", 0}});
  }
  // The suite follows XDG_CONFIG_HOME, else ~/.config.
  writeText(dir / "home" / ".config" / "org.velloquin.Velloquin.json", R"({"builtInAppRules": false})");
  writeText(suite, R"({"builtInAppRules": true})");
  expectAll({{args, manual, "", 0}, {args, normal, "", 0, {{"XDG_CONFIG_HOME", "relative"}}}});
  // An exception wins over the setting.
  expectAll({{{"app-rule", "com.apple.terminal", "off"}, "app rule: com.apple.terminal → off\n", "", 0},
             {args, "com.apple.terminal: off (terminal)\n", "", 0}});
}

TEST_F(CommandLineTest, FeedbackListsTheJournalAndTheRules) {
  importBase();
  expectAll({{{"feedback"}, "user rules: \n", "", 0}});
  {
    auto db = store();
    using Kind = zarn::FeedbackEvent::Kind;
    db->addFeedback(zarn::FeedbackEvent::make(Kind::undoAutoswitch, "ghbdtn", "org.app", 1738315800.5));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::manualSwitch, "руддщ", "", 1738315860));
    db->addFeedback(zarn::FeedbackEvent::make(Kind::backspaceAfterAutoswitch, "Тест", "x", 0));
    db->setUserRule("b", "switch");
    db->setUserRule("я", "keep");
    db->setUserRule("a", "keep");
  }
  const std::string journal = "2025-01-31 09:30  undo_auto  ghbdtn → привет  expected=keep  org.app\n"
                              "2025-01-31 09:31  manual_switch  руддщ → hello  expected=switch  \n"
                              "1970-01-01 00:00  backspace_after_auto  тест → ntcn  expected=keep  x\n"
                              "user rules: a=keep b=switch я=keep\n";
  expectAll({
      {{"feedback"}, journal, "", 0},
      {{"feedback", "list"}, journal, "", 0},
      {{"feedback", "Clear"}, journal, "", 0},
      // The local time zone.
      {{"feedback"},
       "2025-01-31 12:30  *\n2025-01-31 12:31  *\n1970-01-01 03:00  *\nuser rules: a=keep b=switch я=keep\n",
       "",
       0,
       {{"TZ", "Europe/Moscow"}}},
      {{"feedback", "clear"}, "feedback journal cleared\n", "", 0},
      {{"feedback"}, "user rules: a=keep b=switch я=keep\n", "", 0},
  });
}

TEST_F(CommandLineTest, ClassifyPrintsOneLinePerWord) {
  importBase();
  expectAll({
      {{"classify"}, "", "", 0},
      {{"classify", "ghbdtn", "руддщ"},
       "SWITCH ghbdtn → привет  typed=0 converted=0+known  [ensemble]\n"
       "SWITCH руддщ → hello  typed=0 converted=0+known  [ensemble]\n",
       "",
       0},
  });
  // The user's rule stands in the full lexicon; the clean model has no user rules.
  expectAll({{{"rule", "ghbdtn", "keep"}, "rule: ghbdtn → keep\n", "", 0}});
  expectAll({
      {{"classify", "ghbdtn"}, "keep   ghbdtn → привет  typed=0 converted=0  [ngram]\n", "", 0},
      {{"classify", "ghbdtn", "--clean", "руддщ"},
       "SWITCH ghbdtn → привет  typed=0 converted=0+known  [ensemble]\n"
       "SWITCH руддщ → hello  typed=0 converted=0+known  [ensemble]\n",
       "",
       0},
  });
}

TEST_F(CommandLineTest, EvalWithoutWordsPrintsZeroRates) {
  importBase(zarn::ImportedBase{});
  expectAll({
      {{"eval", "0"},
       "words: ru=0 en=0\nensemble: recall=0.0000  false-positive=0.0000\nFP: \nFN: \n",
       "",
       0},
      {{"eval", "0", "ngram"},
       "words: ru=0 en=0\nngram: recall=0.0000  false-positive=0.0000\nFP: \nFN: \n",
       "",
       0},
      {{"eval", "0", "clean"},
       "words: ru=0 en=0  weights: none\nclean: recall=0.0000  false-positive=0.0000\nFP: \nFN: \n",
       "",
       0},
  });
}

TEST_F(CommandLineTest, EvalSamplesReproduciblyWithASeed) {
  importBase();
  const Env seed{{"SEED", "12345"}};
  ChildResult first = run({"eval", "40"}, seed);
  ChildResult second = run({"eval", "40"}, seed);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  EXPECT_TRUE(linesMatch("words: ru=2 en=40\nensemble: *\nFP: *\nFN: *\n", first.out));
  // An unreadable seed is the clock's: still a sample of the same size.
  EXPECT_TRUE(linesMatch("words: ru=2 en=40\n*\n*\n*\n", run({"eval", "40"}, {{"SEED", "-1"}}).out));

  // The default count, also for a count that cannot be read or is negative.
  for (const char* count : {"-5", "abc", ""})
    EXPECT_TRUE(linesMatch("words: ru=2 en=3000\n*\n*\n*\n", run({"eval", count}, seed).out)) << count;
}

TEST_F(CommandLineTest, EvalNamesItsModel) {
  importBase();
  const Env seed{{"SEED", "7"}, {"ALL", ""}};
  // A user rule is part of the n-gram lexicon, so the n-gram classifier switches the word typed
  // correctly; the weighted evaluations leave the user's rules out.
  expectAll({{{"rule", "ещё", "switch"}, "rule: ещё → switch\n", "", 0}});
  expectAll({
      {{"eval", "5", "ngram"},
       "words: ru=2 en=5\nngram: recall=0.0000  false-positive=0.1429\nFP: ещё\nFN: *\n",
       "",
       0,
       seed},
      {{"eval", "5", "foo"}, "words: ru=2 en=5\nensemble: *\nFP: ещё\nFN: *\n", "", 0, seed},
      {{"eval", "5", "learned"}, "words: ru=2 en=5  weights: none\nlearned: *\nFP: \nFN: *\n", "", 0, seed},
  });
  store()->setLearnedWeights(zeroWeights(2.0)); // never switches
  expectAll({
      {{"eval", "5", "learned"},
       "words: ru=2 en=5  weights: learned\nlearned: recall=0.0000  false-positive=0.0000\nFP: \nFN: *\n",
       "",
       0,
       seed},
      {{"eval", "5", "clean"}, "words: ru=2 en=5  weights: none\nclean: *\nFP: \nFN: *\n", "", 0, seed},
  });
}

TEST_F(CommandLineTest, InfoShowsOnlyAPackagedModelTheApplicationWouldLoad) {
  importBase();
  const std::filesystem::path zrm = db.parent_path() / "model.zrm";
  zarn::Lexicon lexicon;
  lexicon.version = "lexicon-1";
  zarn::ZrmModel::write(lexicon, "clean", {"base \"x\"", "own"}, "v7", zrm);
  const std::string none = "model.zrm: none (the app uses the database)";
  EXPECT_TRUE(linesMatch("*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n"
                         "model.zrm v7 mode=clean sources=[\"base \\\"x\\\"\", \"own\"]\n",
                         run({"info"}).out));

  std::vector<unsigned char> good = testing_support::readFile(zrm);
  // A damaged payload (the digest no longer matches), a version from the future with a matching
  // digest, and a file that is no packaged model at all.
  std::vector<unsigned char> damaged = good;
  damaged.back() ^= 0x55;
  zarn::ZrmModel::Packed packed = zarn::ZrmModel::pack(lexicon, "clean", {}, "v8", 0);
  zarn::ZrmModel::Header future = packed.header;
  future.formatVersion = 2;
  std::string header = zarn::ZrmModel::encodeHeader(future);
  zarn::ZrmModel::Parts parts = zarn::ZrmModel::split(packed.file);
  std::string newer = "ZRM1";
  for (int shift = 0; shift < 32; shift += 8) newer += static_cast<char>((header.size() >> shift) & 0xFF);
  newer += header;
  newer.append(parts.payload.begin(), parts.payload.end());
  for (const std::string& file :
       {std::string(damaged.begin(), damaged.end()), newer, std::string("ZRM1garbage")}) {
    writeText(zrm, file);
    ChildResult result = run({"info"});
    EXPECT_TRUE(linesMatch("*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n" + none + "\n", result.out));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CommandLineTest, ClassifyUsesTheOpenModelBesideTheDatabase) {
  importBase();
  std::vector<zarn::WordCount> ru{{"привет", 500}, {"ещё", 300}, {"еще", 10}, {"дом", 200}, {"мир", 100}};
  std::vector<zarn::WordCount> en{{"hello", 500}, {"world", 300}, {"house", 200}};
  const zarn::OpenModel open = zarn::OpenModel::fromLists(ru, en, {"ru", "en"}, 1);
  zarn::OpenModelFile::write(open, db.parent_path() / "open.zro");

  auto openLine = [&open](const std::string& word, const std::string& converted) {
    auto score = [&open](const std::string& w) { return zarn::format::fixed(open.score(w).value_or(0), 2); };
    return "  open: " + word + " count=" + zarn::format::integer(open.count(word)) + " score=" + score(word) +
           " | " + converted + " count=" + zarn::format::integer(open.count(converted)) +
           " score=" + score(converted) + "\n";
  };
  // The ё rules come from the open model's Russian counts; the open lines only with --clean.
  ChildResult plain = run({"classify", "ghbdtn", "tot"});
  EXPECT_TRUE(linesMatch("SWITCH ghbdtn → привет  *\nSWITCH tot → еще  *  ё: ещё\n", plain.out));
  ChildResult clean = run({"classify", "ghbdtn", "--clean", "руддщ"});
  EXPECT_TRUE(linesMatch("SWITCH ghbdtn → привет  *\nSWITCH руддщ → hello  *\n" +
                             openLine("ghbdtn", "привет") + openLine("руддщ", "hello"),
                         clean.out));
  EXPECT_EQ(clean.status, 0);

  // A damaged open model file is no open model and no error, but it is named with its reason:
  // junk after the stream, or a stream that is no stream at all.
  std::vector<unsigned char> padded = testing_support::readFile(db.parent_path() / "open.zro");
  padded.push_back(0);
  for (const std::string& file : {std::string(padded.begin(), padded.end()), std::string("ZRO2 damaged")}) {
    writeText(db.parent_path() / "open.zro", file);
    ChildResult damaged = run({"classify", "--clean", "tot"});
    EXPECT_EQ(damaged.out, "keep   tot → еще  typed=0+known converted=0+known  [ngram]\n");
    EXPECT_EQ(damaged.status, 0);
    EXPECT_EQ(damaged.err, "warning: " + (db.parent_path() / "open.zro").string() +
                               " rejected: .zrm (de)compression failed\n");
  }
}

} // namespace
