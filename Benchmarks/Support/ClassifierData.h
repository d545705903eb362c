// Real data for the classifier benchmarks, each built once per process: the open model from the
// project's corpus, the Russian word forms that hunspell's unmunch expands from Debian's ru_RU
// dictionary, and a synthetic 1,000,000-key n-gram lexicon whose keys start with the real slices
// of the corpus words.
#pragma once

#include "Model/Lexicon.h"
#include "Model/OpenModel.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench_support {

struct WordForms {
  std::vector<std::string> words;
  std::string error; // why there are none
};

const std::vector<zarn::WordCount>& corpusList(zarn::LayoutMap::Script script); // ru_50k / en_50k
const WordForms& hunspellRussianForms();
// Corpus lists with knownMinCount 20, plus the unmunch forms as the Cyrillic form set when they
// could be had.
std::shared_ptr<const zarn::OpenModel> corpusOpenModel();
std::shared_ptr<const zarn::Lexicon> syntheticLexicon();
// Feature sets 0 to count − 1, each of 1 to 3 features for pair id 1 or 2, weights −100 to 100,
// one in 50 marking a known word.
void addRandomFeatureSets(zarn::Lexicon& lexicon, std::uint32_t count, std::mt19937_64& random);

} // namespace bench_support
