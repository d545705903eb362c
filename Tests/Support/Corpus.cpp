#include "Support/Corpus.h"

#include "Support/TestPaths.h"

namespace testing_support {

namespace {

std::string readText(const std::filesystem::path& path) {
  std::vector<unsigned char> bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::shared_ptr<const zarn::OpenModel> corpusOpenModel() {
  static const std::shared_ptr<const zarn::OpenModel> model = [] {
    std::filesystem::path corpus = sourceDir() / "Data" / "corpus";
    using Script = zarn::LayoutMap::Script;
    auto ru = zarn::OpenModel::parseFrequencyList(readText(corpus / "ru_50k.txt"), Script::cyrillic);
    auto en = zarn::OpenModel::parseFrequencyList(readText(corpus / "en_50k.txt"), Script::latin);
    return std::make_shared<const zarn::OpenModel>(
        zarn::OpenModel::fromLists(ru, en, {"ru_50k.txt", "en_50k.txt"}, 20));
  }();
  return model;
}

} // namespace testing_support
