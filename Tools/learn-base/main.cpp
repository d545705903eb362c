// learn-base <corpus folder> <output file> [name=value ...]
//
// The optional name=value pairs replace the learner's settings (LearnerOptions, by field name).
// Writes the learned base dictionary that the setup imports: the default base's language pair,
// timings and application names, plus n-gram features for "ru-en" learned from the word lists that
// scripts/prepare-data.sh puts in the corpus folder (the method is in BaseLearner.h): the
// FrequencyWords lists ru_50k.txt and en_50k.txt, the Hunspell word forms hunspell/ru_raw.txt and
// hunspell/en_raw.txt, and the programmer vocabulary code/vocabulary.txt. A missing list stops it
// before anything is written; the file is written beside its final name and renamed over it.
#include "BaseLearner.h"
#include "DefaultBase.h"

#include "Import/BaseWriter.h"
#include "Model/OpenModel.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <cstdlib>

namespace {

std::string readList(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string() + " (run scripts/prepare-data.sh)");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return out;
}

void setOption(tools::LearnerOptions& o, std::string_view pair) {
  const std::size_t eq = pair.find('=');
  const std::string name(pair.substr(0, eq));
  const std::string text(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') throw std::runtime_error("bad setting " + std::string(pair));
  const std::pair<const char*, double*> reals[] = {
      {"margin", &o.margin},         {"temperature", &o.temperature}, {"rate", &o.rate},
      {"l2", &o.l2},                 {"formWeight", &o.formWeight},   {"formShare", &o.formShare},
      {"codeWeight", &o.codeWeight}, {"knownBelow", &o.knownBelow},   {"knownDominance", &o.knownDominance},
      {"knownMinWeight", &o.knownMinWeight}};
  for (auto [key, field] : reals)
    if (name == key) {
      *field = value;
      return;
    }
  if (name == "maxKeyLength") o.maxKeyLength = static_cast<int>(value);
  else if (name == "maxKeys") o.maxKeys = static_cast<std::size_t>(value);
  else if (name == "epochs") o.epochs = static_cast<int>(value);
  else if (name == "seed") o.seed = static_cast<std::uint64_t>(value);
  else throw std::runtime_error("unknown setting " + name);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: learn-base <corpus folder> <output file> [name=value ...]\n");
    return 2;
  }
  try {
    using Script = zarn::LayoutMap::Script;
    const auto began = std::chrono::steady_clock::now();
    const std::filesystem::path corpus = argv[1];
    tools::LearnerMaterial material;
    material.ruCounts = zarn::OpenModel::parseFrequencyList(readList(corpus / "ru_50k.txt"), Script::cyrillic);
    material.enCounts = zarn::OpenModel::parseFrequencyList(readList(corpus / "en_50k.txt"), Script::latin);
    material.ruForms = lines(readList(corpus / "hunspell/ru_raw.txt"));
    material.enForms = lines(readList(corpus / "hunspell/en_raw.txt"));
    material.codeTokens = zarn::OpenModel::parseFrequencyList(readList(corpus / "code/vocabulary.txt"), Script::latin);
    if (material.ruCounts.empty() || material.enCounts.empty() || material.codeTokens.empty())
      throw std::runtime_error("a word list in " + corpus.string() + " gives no words");

    tools::LearnerOptions options;
    for (int i = 3; i < argc; ++i) setOption(options, argv[i]);
    std::vector<tools::Example> examples = tools::gatherExamples(material, options);
    tools::LearnedBase learned = tools::learnBase(examples, 1, options);

    zarn::ImportedBase base = tools::defaultBase("velloquin-learned-1");
    base.ngrams = std::move(learned.ngrams);
    base.features = std::move(learned.features);
    tools::writeReplacing(argv[2], zarn::BaseWriter::write(base));

    const tools::LearnerReport& r = learned.report;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("learn-base: %zu words, %zu keys, %zu known words; lead >= margin ru %.4f en %.4f, "
                "not switched ru %.4f en %.4f; %.1f s\n",
                r.examples, r.keys, r.knownMarks, r.ruLeads, r.enLeads, r.ruKept, r.enKept, seconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "learn-base: %s\n", error.what());
    return 1;
  }
  return 0;
}
