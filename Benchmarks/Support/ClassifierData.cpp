#include "Support/ClassifierData.h"

#include "Support/BenchPaths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace bench_support {

namespace {

const char* const kDic = "/usr/share/hunspell/ru_RU.dic";
const char* const kAff = "/usr/share/hunspell/ru_RU.aff";

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dictionary's encoding, from the SET line of its affix file.
std::string dictionaryEncoding() {
  std::ifstream aff(kAff);
  std::string line;
  while (std::getline(aff, line))
    if (line.rfind("SET ", 0) == 0) {
      std::string encoding = line.substr(4);
      while (!encoding.empty() && (encoding.back() == '\r' || encoding.back() == ' ')) encoding.pop_back();
      return encoding;
    }
  return "ISO8859-1"; // hunspell's default
}

} // namespace

const std::vector<zarn::WordCount>& corpusList(zarn::LayoutMap::Script script) {
  static const std::vector<zarn::WordCount> ru = zarn::OpenModel::parseFrequencyList(
      readText(sourceDir() / "Data/corpus/ru_50k.txt"), zarn::LayoutMap::Script::cyrillic);
  static const std::vector<zarn::WordCount> en = zarn::OpenModel::parseFrequencyList(
      readText(sourceDir() / "Data/corpus/en_50k.txt"), zarn::LayoutMap::Script::latin);
  return script == zarn::LayoutMap::Script::cyrillic ? ru : en;
}

const WordForms& hunspellRussianForms() {
  static const WordForms forms = [] {
    WordForms out;
    if (!std::filesystem::exists(kDic) || !std::filesystem::exists(kAff)) {
      out.error = "ru_RU hunspell dictionary missing (hunspell-ru)";
      return out;
    }
    std::string encoding = dictionaryEncoding();
    std::string command = std::string("unmunch ") + kDic + " " + kAff + " 2>/dev/null";
    if (encoding != "UTF-8" && encoding != "utf-8") command += " | iconv -f " + encoding + " -t UTF-8";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
      out.error = "cannot run unmunch (hunspell-tools)";
      return out;
    }
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
      line += buffer;
      if (line.back() != '\n') continue;
      line.pop_back();
      if (!line.empty()) out.words.push_back(line);
      line.clear();
    }
    if (out.words.size() < 100000) {
      out.words.clear();
      out.error = "unmunch gave too few forms (hunspell-tools missing?)";
    }
    return out;
  }();
  return forms;
}

std::shared_ptr<const zarn::OpenModel> corpusOpenModel() {
  static const std::shared_ptr<const zarn::OpenModel> model = [] {
    using Script = zarn::LayoutMap::Script;
    auto built = zarn::OpenModel::fromLists(corpusList(Script::cyrillic), corpusList(Script::latin),
                                            {"ru_50k.txt", "en_50k.txt"}, 20);
    if (!hunspellRussianForms().words.empty())
      built.forms[Script::cyrillic] = zarn::WordSet::fromWords(hunspellRussianForms().words);
    return std::make_shared<const zarn::OpenModel>(std::move(built));
  }();
  return model;
}

void addRandomFeatureSets(zarn::Lexicon& lexicon, std::uint32_t count, std::mt19937_64& random) {
  for (std::uint32_t id = 0; id < count; ++id) {
    std::vector<zarn::Feature> features;
    for (std::uint64_t n = 1 + random() % 3; n > 0; --n)
      features.push_back(zarn::Feature{static_cast<std::uint32_t>(1 + random() % 2),
                                       static_cast<std::int32_t>(random() % 201) - 100, random() % 50 == 0,
                                       false, false});
    lexicon.featureSets.emplace(id, std::move(features));
  }
}

std::shared_ptr<const zarn::Lexicon> syntheticLexicon() {
  static const std::shared_ptr<const zarn::Lexicon> lexicon = [] {
    constexpr std::size_t kKeys = 1000000;
    constexpr std::size_t kLongest = 6;
    constexpr std::uint32_t kSets = 20000;
    auto lex = std::make_shared<zarn::Lexicon>(zarn::Lexicon::empty());
    std::mt19937_64 random(20250101);
    addRandomFeatureSets(*lex, kSets, random);
    lex->ngrams.reserve(kKeys);
    // Real slices of the marked corpus words first, the two lists interleaved, most frequent first.
    auto addSlices = [&](const std::string& word) {
      std::string marked = "\x02" + word + "\x03";
      for (std::size_t s = 0; s < marked.size(); ++s)
        for (std::size_t n = 1; n <= kLongest && s + n <= marked.size() && lex->ngrams.size() < kKeys; ++n)
          lex->ngrams.emplace(marked.substr(s, n), static_cast<std::uint32_t>(random() % kSets));
    };
    const auto& ru = corpusList(zarn::LayoutMap::Script::cyrillic);
    const auto& en = corpusList(zarn::LayoutMap::Script::latin);
    for (std::size_t i = 0; i < std::max(ru.size(), en.size()) && lex->ngrams.size() < kKeys; ++i)
      for (const auto* list : {&ru, &en})
        if (i < list->size()) addSlices((*list)[i].word);
    // Then random byte strings of the same alphabet up to the full size.
    std::string bytes = "\x02\x03"
                        "abcdefghijklmnopqrstuvwxyz";
    for (int b = 0x80; b <= 0xBF; ++b) bytes.push_back(static_cast<char>(b));
    bytes += "\xD0\xD1\xD0\xD1\xD0\xD1";
    while (lex->ngrams.size() < kKeys) {
      std::string key(1 + random() % kLongest, '\0');
      for (char& c : key) c = bytes[random() % bytes.size()];
      lex->ngrams.emplace(std::move(key), static_cast<std::uint32_t>(random() % kSets));
    }
    lex->maxNgramLength = kLongest;
    return std::shared_ptr<const zarn::Lexicon>(std::move(lex));
  }();
  return lexicon;
}

} // namespace bench_support
