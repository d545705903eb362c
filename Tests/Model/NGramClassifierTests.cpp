#include "Model/NGramClassifier.h"
#include "Text/Unicode.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zarn;
using Score = NGramClassifier::Score;
using Action = Decision::Action;

namespace {

constexpr std::uint32_t kRuEn = 1;
constexpr std::uint32_t kOther = 2;

// A lexicon built key by key; every key gets its own feature set.
struct LexiconBuilder {
  Lexicon lexicon;
  std::uint32_t nextSet = 100;

  LexiconBuilder() { lexicon.languages = {{kRuEn, "ru-en"}, {kOther, "en-fr"}}; }

  LexiconBuilder& gram(const std::string& key, std::int32_t weight, bool known = false,
                       std::uint32_t langID = kRuEn) {
    auto [it, added] = lexicon.ngrams.emplace(key, nextSet);
    if (added) ++nextSet;
    lexicon.featureSets[it->second].push_back(Feature{langID, weight, known, false, false});
    lexicon.maxNgramLength = std::max<std::int64_t>(lexicon.maxNgramLength, key.size());
    return *this;
  }
  // Weight on the whole marked word.
  LexiconBuilder& word(const std::string& lowerWord, std::int32_t weight, bool known = false) {
    return gram("\x02" + lowerWord + "\x03", weight, known);
  }
  NGramClassifier classifier(std::int64_t margin = 2, std::string_view pair = "ru-en") const {
    return NGramClassifier(std::make_shared<const Lexicon>(lexicon), pair, margin);
  }
};

} // namespace

TEST(NGramClassifier, ScoreSumsEveryByteSliceOfTheMarkedWord) {
  LexiconBuilder b;
  b.gram("\x02g", 5).gram("n\x03", 7).gram("h", 1).gram("hh", 10).gram("\xD0", 100);
  b.gram("g", 1000, false, kOther); // another pair: ignored
  b.lexicon.featureSets[999] = {};  // a set nothing points at
  b.lexicon.ngrams["zz"] = 12345;   // a key whose set is missing
  NGramClassifier c = b.classifier();
  EXPECT_EQ(c.langID(), kRuEn);
  EXPECT_EQ(c.score("ghbdtn"), (Score{5 + 7 + 1, false}));
  EXPECT_EQ(c.score("GhBdTN"), c.score("ghbdtn")); // lower-cased before marking
  EXPECT_EQ(c.score("hhh").total, 3 * 1 + 2 * 10); // a key counts at every position
  EXPECT_EQ(c.score("zz").total, 0);
  // Slices are bytes: the lead byte 0xD0 of п, и, в, е counts four times in "привет".
  EXPECT_EQ(c.score("ПРИВЕТ").total, 400);
  EXPECT_EQ(c.score("").total, 0);
}

TEST(NGramClassifier, KnownComesFromWordsOrKnownWordFeatures) {
  LexiconBuilder b;
  b.lexicon.words["привет"] = "ru";
  b.lexicon.words["ёж"] = "ru";
  b.word("hello", 3, /*known*/ true);
  b.gram("\x02w", 0, /*known*/ true, kOther);
  NGramClassifier c = b.classifier();
  EXPECT_TRUE(c.score("Привет").known);
  EXPECT_TRUE(c.score("Е\u0308Ж").known); // decomposed and upper-case meet the stored word
  EXPECT_EQ(c.score("HELLO"), (Score{3, true}));
  EXPECT_FALSE(c.score("world").known); // the known-word feature belongs to another pair
  EXPECT_FALSE(c.score("hell").known);
}

TEST(NGramClassifier, LongestKeyBoundsTheSlices) {
  LexiconBuilder b;
  b.gram("a", 1).gram("ab", 10);
  b.lexicon.maxNgramLength = 0; // only single bytes are looked up
  EXPECT_EQ(b.classifier().score("ab").total, 1);
  b.lexicon.maxNgramLength = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(b.classifier().score("ab").total, 11);
}

TEST(NGramClassifier, MissingPairCountsOnlyLangIdZero) {
  LexiconBuilder b;
  b.gram("a", 1).gram("b", 20, false, 0);
  NGramClassifier c = b.classifier(2, "de-en");
  EXPECT_EQ(c.langID(), 0u);
  EXPECT_EQ(c.score("ab").total, 20);
}

TEST(NGramClassifier, BestScoreReadsYoAsYe) {
  {
    // Only the plain form is known: its score and flag win.
    LexiconBuilder b;
    b.lexicon.words["еще"] = "ru";
    b.word("еще", 4);
    EXPECT_EQ(b.classifier().bestScore("ещё"), (Score{4, true}));
    EXPECT_EQ(b.classifier().bestScore("ЕЩЁ"), (Score{4, true}));
    EXPECT_EQ(b.classifier().score("ещё"), (Score{0, false}));
  }
  {
    // Equal totals, neither known: the word's own score stands.
    LexiconBuilder b;
    b.word("ёж", 3, false).word("еж", 3, false);
    EXPECT_EQ(b.classifier().bestScore("ёж"), (Score{3, false}));
  }
  {
    // The plain form scores higher: it brings its own (unknown) flag, even over a known word.
    LexiconBuilder b;
    b.word("ёлка", 1, /*known*/ true).word("елка", 9);
    EXPECT_EQ(b.classifier().bestScore("ёлка"), (Score{9, false}));
    // The own score is higher: it stays, with its flag.
    LexiconBuilder c;
    c.word("ёлка", 9, true).word("елка", 1);
    EXPECT_EQ(c.classifier().bestScore("ёлка"), (Score{9, true}));
  }
  {
    // Every ё is replaced, not only the first.
    LexiconBuilder b;
    b.word("еее", 5);
    EXPECT_EQ(b.classifier().bestScore("ёеЁ").total, 5);
  }
}

TEST(NGramClassifier, EvaluateSwitchesWhenTheConversionLeadsByTheMargin) {
  LexiconBuilder b;
  b.word("привет", 10).word("ghbdtn", 8);
  NGramClassifier c = b.classifier(2);
  Decision d = c.evaluate("ghbdtn");
  EXPECT_EQ(d, (Decision{Action::switchLayout, "ghbdtn", "привет", 8, 10, false, false, "ngram"}));
  EXPECT_TRUE(d.shouldSwitch());
  c.margin = 3; // 10 - 3 < 8
  EXPECT_EQ(c.evaluate("ghbdtn").action, Action::keep);
  c.margin = 2;
  EXPECT_EQ(c.evaluate("GHBDTN").action, Action::switchLayout);

  struct Case {
    const char* typed;
    Action expected;
  };
  LexiconBuilder k;
  k.word("z", 0).word("я", 50).word("123", -100);
  k.word("ok", 0).word("щл", 50);
  k.word("good", 0, /*known*/ true).word("пщщв", 50);
  k.word("fine", 0).word("ашту", 50);
  k.lexicon.words["fine"] = "en";
  k.word("a1", 0).word("ф1", 50);
  k.word("keep", 0).word("лууз", 50);
  k.word("force", 50).word("ащксу", 0);
  k.word("odd", 0).word("щвв", 50);
  k.lexicon.userRules = {{"keep", "keep"}, {"force", "switch"}, {"odd", "maybe"}, {"x", "switch"}};
  const std::vector<Case> cases = {
      {"z", Action::keep},          // one character
      {"x", Action::switchLayout},  // ... unless a user rule says switch
      {"123", Action::keep},        // converts to itself
      {"ok", Action::switchLayout}, // the plain case
      {"good", Action::keep},       // known through a feature
      {"fine", Action::keep},       // known through the word list
      {"a1", Action::keep},         // technical
      {"keep", Action::keep},       // user rule, whatever the scores
      {"KEEP", Action::keep},       // user rules are looked up lower-cased
      {"force", Action::switchLayout},
      {"odd", Action::switchLayout}, // an unknown rule value falls through to the scores
  };
  NGramClassifier kc = k.classifier(2);
  for (const Case& cs : cases) EXPECT_EQ(kc.evaluate(cs.typed).action, cs.expected) << cs.typed;
  // A user rule changes only the action.
  Decision forced = kc.evaluate("force");
  EXPECT_EQ(forced.typedScore, 50);
  EXPECT_EQ(forced.convertedScore, 0);
  EXPECT_EQ(forced.source, "ngram");
}

TEST(NGramClassifier, MarginComparisonIsExactAtTheExtremes) {
  LexiconBuilder b;
  b.word("ok", 0).word("щл", 0);
  NGramClassifier c = b.classifier(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(c.evaluate("ok").action, Action::switchLayout); // 0 - min overflows 64 bits
  c.margin = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(c.evaluate("ok").action, Action::keep);
  c.margin = 0; // equal totals with no margin switch
  EXPECT_EQ(c.evaluate("ok").action, Action::switchLayout);
}

TEST(NGramClassifier, LooksTechnical) {
  for (const char* word :
       {"a@b", "http://x", "snake_case", "12:30", "", "...", "42", "1a", "a1", "дом2", "½"})
    EXPECT_TRUE(NGramClassifier::looksTechnical(word)) << word;
  for (const char* word : {"hello", "привет", "Ёж", "don't", "a-b", "+"})
    EXPECT_FALSE(NGramClassifier::looksTechnical(word)) << word;
}

TEST(NGramClassifier, AutocorrectMatchesTheWholeWordAsTyped) {
  LexiconBuilder b;
  b.lexicon.autocorrect["\x02teh\x03"] = AutocorrectRule{"the", false, false};
  b.lexicon.autocorrect["\x02"
                        "adn"] = AutocorrectRule{"and", false, false}; // a prefix pattern
  NGramClassifier c = b.classifier();
  EXPECT_EQ(c.autocorrect("teh"), "the");
  EXPECT_EQ(c.autocorrect("Teh"), std::nullopt);
  EXPECT_EQ(c.autocorrect("adn"), std::nullopt);
  std::string longWord(300, 't'); // past the stack buffer
  b.lexicon.autocorrect["\x02" + longWord + "\x03"] = AutocorrectRule{"long", false, false};
  EXPECT_EQ(b.classifier().autocorrect(longWord), "long");
}

TEST(NGramClassifier, SharesTheLexiconAndFallsBackToEmpty) {
  auto lexicon = std::make_shared<const Lexicon>(Lexicon::empty());
  NGramClassifier c(lexicon, "ru-en", 2);
  EXPECT_EQ(c.sharedLexicon().get(), lexicon.get());
  EXPECT_EQ(&c.lexicon(), lexicon.get());
  EXPECT_EQ(c.name(), "ngram");

  NGramClassifier none(nullptr, "ru-en", 2);
  EXPECT_EQ(&none.lexicon(), &Lexicon::empty());
  EXPECT_EQ(none.langID(), 1u);
  Decision d = none.evaluate("ghbdtn"); // 0 - 2 < 0: keep
  EXPECT_EQ(d, (Decision{Action::keep, "ghbdtn", "привет", 0, 0, false, false, "ngram"}));
}

TEST(NGramClassifier, LongAndIllFormedWordsAreScoredSafely) {
  LexiconBuilder b;
  b.gram("a", 1).gram("\xEF\xBF\xBD", 5); // U+FFFD, what ill-formed bytes become
  NGramClassifier c = b.classifier();
  EXPECT_EQ(c.score(std::string(1000, 'A')).total, 1000);
  EXPECT_EQ(c.score("a\xFF").total, 6);
  c.evaluate("\xFF\xFE");
  c.evaluate(std::string(5000, '\xD0'));
}

namespace {

// The score as the scoring rule states it: one map probe per (start, length) pair.
Score probeEverySlice(const Lexicon& lexicon, std::uint32_t langID, std::string_view word) {
  const std::string marked = "\x02" + unicode::lowerNFC(word) + "\x03";
  Score score;
  score.known = lexicon.words.count(marked.substr(1, marked.size() - 2)) > 0;
  const std::size_t longest = static_cast<std::size_t>(std::max<std::int64_t>(lexicon.maxNgramLength, 1));
  for (std::size_t s = 0; s < marked.size(); ++s)
    for (std::size_t e = s + 1; e <= std::min(s + longest, marked.size()); ++e) {
      auto gram = lexicon.ngrams.find(std::string_view(marked).substr(s, e - s));
      if (gram == lexicon.ngrams.end()) continue;
      auto set = lexicon.featureSets.find(gram->second);
      if (set == lexicon.featureSets.end()) continue;
      for (const Feature& f : set->second)
        if (f.langID == langID) {
          score.total += f.weight;
          score.known = score.known || f.isKnownWord;
        }
    }
  return score;
}

} // namespace

// The classifier reads the n-grams through a flat index (or, for keys it cannot hold, the maps):
// on random lexicons, with shared and missing sets, other pairs, zero weights, known marks and
// keys past the index's length, every score equals the one probed slice by slice.
TEST(NGramClassifier, ScoresEqualThoseProbedSliceBySlice) {
  std::mt19937_64 random(7);
  const std::vector<std::string> pieces = {"\x02", "\x03", "a", "b", "c", "я", "ё", "е", "ж", "'"};
  auto text = [&](std::size_t pieceCount) {
    std::string out;
    for (std::size_t i = 0; i < pieceCount; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  const std::int64_t longestKeys[] = {0, 1, 3, 6, 7, 8, std::numeric_limits<std::int64_t>::max()};
  for (int round = 0; round < 60; ++round) {
    Lexicon lexicon;
    lexicon.languages = {{kRuEn, "ru-en"}, {kOther, "en-fr"}};
    const std::uint32_t sets = 1 + random() % 40;
    for (std::uint32_t id = 1; id <= sets; ++id)
      for (std::uint64_t n = random() % 3; n > 0; --n) {
        const std::uint32_t langs[] = {kRuEn, kRuEn, kOther, 0};
        const std::int32_t weight = random() % 4 == 0 ? 0 : static_cast<std::int32_t>(random() % 41) - 20;
        lexicon.featureSets[id].push_back(Feature{langs[random() % 4], weight, random() % 9 == 0, false, false});
      }
    const std::size_t longestPiece = round % 3 == 0 ? 5 : 3; // some rounds hold keys past 7 bytes
    for (int k = 0; k < 300; ++k) lexicon.ngrams.emplace(text(1 + random() % longestPiece), 1 + random() % (sets + 2));
    for (int w = 0; w < 5; ++w) lexicon.words.emplace(text(1 + random() % 3), "ru");
    lexicon.maxNgramLength = longestKeys[round % std::size(longestKeys)];
    for (std::string_view pair : {"ru-en", "de-en"}) {
      NGramClassifier c(std::make_shared<const Lexicon>(lexicon), pair, 2);
      for (int w = 0; w < 200; ++w) {
        std::string word = text(random() % 9);
        ASSERT_EQ(c.score(word), probeEverySlice(lexicon, c.langID(), word)) << round << " " << word;
      }
    }
  }
}
