// Learns the n-gram features of the base dictionary for the pair "ru-en" from open word lists.
//
// The n-gram classifier scores a word as the sum of the weights of every byte slice (1 to
// `maxKeyLength` bytes) of its marked form (0x02, the lower-case word, 0x03), and switches when the
// word the same keys give in the other layout leads by the margin. So every real word w of the
// material is one training pair: w against convert(w), and the model is linear in the slice
// counts: lead(w) = score(w) − score(convert(w)). The learner minimises the frequency-weighted
// logistic loss log(1 + exp(−(lead(w) − margin) / temperature)) with a small L2 penalty, by
// AdaGrad over the pairs in a seeded order, in score units, so that a weight rounds to the 32-bit
// integer the file stores. It then keeps the `maxKeys` slices of largest weight (and drops those
// that round to 0), and marks a short real word as known (its whole marked form as a key with a
// known-word feature) when the rounded model still leaves its lead below `knownBelow` although the
// word outweighs its conversion, as a real word, by `knownDominance` times.
//
// Material and weights: a word of a frequency list weighs ln(1 + count); a word form of a
// dictionary that the lists lack weighs `formWeight` (Russian forms are sampled by a hash of the
// word, `formShare` of them); a programmer token weighs `codeWeight` × ln(1 + files it occurs in).
// A word in several sources adds their weights, and the two scripts are scaled to the same total
// weight (each layout is typed in as often as the other). Words are lower-cased; a Russian word is
// Cyrillic letters, an English word Latin letters with at most inner apostrophes.
//
// Fitted to the decision stack: when the examples carry what the stack asks of them (StackOracle:
// the least lead with which the word typed as it is stays, and typed in the other layout switches,
// once the spell validator and the open model have had their say), the loss is the sum, over those
// needs, of log(1 + exp(−(lead − need − margin) / temperature)) weighted by the word's weight
// (times `rightCost` for the word typed as it is, what a false switch costs against a miss); a
// word the stack decides alike whatever its lead takes no part. Otherwise every word asks for a lead
// of 0, as above. A word is marked known only when the rounded model still switches it typed as it
// is, against what it needs.
//
// Deterministic: the pairs are sorted before the seeded shuffles, the arithmetic runs on one
// thread, and the output lists are sorted, so the same material gives the same bytes.
#pragma once

#include "Import/ImportedBase.h"
#include "Model/CharLanguageModel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct LearnerOptions {
  int maxKeyLength = 4;
  std::size_t maxKeys = 20000;
  double margin = 16;
  double temperature = 2;
  int epochs = 6;
  double rate = 0.3;
  double l2 = 1e-3;
  double formWeight = 1;
  double formShare = 0.25;
  double codeWeight = 1.5;
  double knownBelow = 3;
  double knownDominance = 4;
  double knownMinWeight = 3;
  double rightCost = 1;
  double russianShare = 0.6; // of the total weight, the rest English
  // Running-text forms (runningTextForms): how many of each script's most frequent words get them,
  // and how often a word stands with each sign in running text. The rates were counted on the
  // English README and NEWS files under /usr/share/doc of a Debian 12 machine (1.5 million words;
  // neither the held-out nor the validation set reads them): a full stop after 4.2 % of the words,
  // a comma after 3.9 %, a colon after 2.1 %, a semicolon after 0.25 %, a double quote before 0.46 %
  // and after 0.36 %. Russian text is taken to have the same (the machine has too little of it).
  std::size_t formWords = 20000;
  std::size_t formKeys = 8000; // slices that only the forms have, beside `maxKeys`
  double commaRate = 0.039, stopRate = 0.042, quoteRate = 0.004, colonRate = 0.021, semicolonRate = 0.0025;
  std::uint64_t seed = 42;
};

struct LearnerMaterial {
  std::vector<zarn::WordCount> ruCounts; // frequency lists: word, count
  std::vector<zarn::WordCount> enCounts;
  std::vector<std::string> ruForms; // dictionary word forms
  std::vector<std::string> enForms;
  std::vector<zarn::WordCount> codeTokens; // token, number of files
};

struct Example {
  std::string word; // lower-case, NFC
  double weight = 0;
  // What the decision stack asks of the lead (see StackOracle); used when `fitted`.
  bool fitted = false;
  std::optional<double> right, wrong;
  bool runningText = false; // a form of runningTextForms

  friend bool operator==(const Example&, const Example&) = default;
};

struct LearnerReport {
  std::size_t examples = 0;
  std::size_t keys = 0;       // slices kept
  std::size_t knownMarks = 0; // words marked known
  // Shares of the example weight whose rounded lead is at least the classifier's margin (2),
  // and above minus the margin, per script.
  double ruLeads = 0, ruKept = 0, enLeads = 0, enKept = 0;
  double needsMet = 0; // share of the needs' weight whose lead the rounded model reaches
};

struct LearnedBase {
  std::vector<zarn::ImportedBase::KeyedSet> ngrams;     // sorted by key
  std::vector<zarn::ImportedBase::SetFeature> features; // sorted by set id
  LearnerReport report;
};

// The training pairs of the material, sorted by word, each word once.
std::vector<Example> gatherExamples(const LearnerMaterial& material, const LearnerOptions& options);

// The words as running text has them, as the word buffer keeps them (its word characters include
// the comma, full stop, colon, semicolon and double quote): for each script's `formWords` most
// frequent words of the frequency lists, the word with a trailing comma, full stop, colon or
// semicolon and with an opening or closing double quote. A form occurs its rate times as often as
// the word, so it weighs the word's weight times ln(1 + rate × count) / ln(1 + count). Sorted by
// word. A form whose other-layout keys the buffer would not take as one word ("все," typed in the
// Latin layout is "dct" and the boundary "?") asks nothing typed in the other layout (learnBase),
// and a form moves only the slices that no bare word has, after the bare words have trained, so
// that the bare words decide exactly as they would without the forms.
std::vector<Example> runningTextForms(const LearnerMaterial& material, const std::vector<Example>& examples,
                                      const LearnerOptions& options);

// Learns the features for language id `langID` from the examples.
LearnedBase learnBase(const std::vector<Example>& examples, std::uint32_t langID,
                      const LearnerOptions& options);

} // namespace tools
