// build-open: builds the open model from the word lists in the corpus folder beside the database,
// proves that the new file loads before it replaces "open.zro", and measures the classifier
// stack on the case files.
#include "Model/OpenModelFile.h"
#include "Platform/AtomicFile.h"
#include "Platform/DataLocation.h"
#include "Text/Format.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "Text/WordSet.h"
#include "velloquin-cli/CaseCommands.h"
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/ListFormats.h"
#include "velloquin-cli/Store.h"
#include "velloquin-cli/TextFiles.h"

#include <system_error>

namespace cli {

namespace {

using Script = zarn::LayoutMap::Script;
namespace fs = std::filesystem;

constexpr const char* kRussianHunspellSource = "Hunspell ru_RU, Alexander I. Lebedev (BSD-style)";
constexpr const char* kEnglishHunspellSource = "Hunspell en_US, SCOWL (BSD-style)";
constexpr const char* kOpenCorporaSource = "OpenCorpora dictionary (CC BY-SA 3.0)";
constexpr std::int64_t kAddedEnglishCount = 1;
constexpr std::string_view kTemporaryPrefix = ".open-build.";
constexpr std::string_view kTemporarySuffix = ".zro";

std::string frequencySource(const std::string& code, const std::string& size) {
  return "FrequencyWords 2018 " + code + "_" + size + " (CC BY-SA 4.0)";
}

std::string keyOf(std::string word) {
  return zarn::unicode::isTriviallyNFC(word) ? word : zarn::unicode::nfc(word);
}

class Corpus {
public:
  Corpus(fs::path folder, std::string size) : folder_(std::move(folder)), size_(std::move(size)) {}

  // The (word, count) pairs of "<code>_<size>.txt". Throws the file's read error, and refuses a
  // list that gives no pairs (an empty file, or one whose every line the parser rejects): a
  // model built from it would judge nothing.
  std::vector<zarn::WordCount> list(const std::string& code, Script script) const {
    fs::path path = folder_ / (code + "_" + size_ + ".txt");
    std::string text;
    try {
      text = readTextFile(path);
    } catch (const std::exception& error) {
      // The full lists are a download of their own; the setup makes the 50k lists alone.
      std::error_code ignored;
      if (isMissingFile(error) && size_ == "full" && fs::exists(folder_ / (code + "_50k.txt"), ignored))
        throw CommandFailure(path.string() + " is missing: only the 50k word lists ship (use --size 50k)");
      throw;
    }
    std::vector<zarn::WordCount> pairs = zarn::OpenModel::parseFrequencyList(text, script);
    if (pairs.empty()) throw CommandFailure("no word-frequency pairs in " + path.string());
    return pairs;
  }

  // The lower-cased lines of a word-form list that are letters only; none when it cannot be read.
  std::vector<std::string> lines(const std::string& name) const {
    std::string text;
    try {
      text = readTextFile(folder_ / name);
    } catch (const std::exception&) {
      return {};
    }
    return formListWords(text);
  }

private:
  fs::path folder_;
  std::string size_;
};

std::string megabytes(double bytes) { return zarn::format::fixed(bytes / 1'000'000, 1); }

} // namespace

void buildOpenCommand(Context& context, const BuildOpenOptions& options) {
  std::ostream& out = context.out;
  // No database location is no corpus folder either, never the working folder.
  const fs::path folder = platform::supportFolder(storeLocation());
  const Corpus corpus(folder / "corpus", options.size);
  const double t0 = context.clock.uptime();

  std::vector<zarn::WordCount> ru = corpus.list("ru", Script::cyrillic);
  std::vector<zarn::WordCount> en = corpus.list("en", Script::latin);
  zarn::OpenModel model = zarn::OpenModel::fromLists(
      ru, en, {frequencySource("ru", options.size), frequencySource("en", options.size)}, options.minCount);

  std::vector<std::string> forms = corpus.lines("opencorpora_ru.txt");
  if (!forms.empty()) model.sources.push_back(kOpenCorporaSource);
  if (options.hunspell == "ru" || options.hunspell == "both") {
    std::vector<std::string> hunspell = corpus.lines("hunspell/ru_raw.txt");
    if (!hunspell.empty()) {
      forms.insert(forms.end(), std::make_move_iterator(hunspell.begin()),
                   std::make_move_iterator(hunspell.end()));
      model.sources.push_back(kRussianHunspellSource);
    }
  }
  if (!forms.empty()) {
    const zarn::StringMap<std::int64_t>& known = model.frequency[Script::cyrillic];
    std::vector<std::string_view> unknown;
    unknown.reserve(forms.size());
    for (const std::string& word : forms)
      if (!known.contains(keyOf(word))) unknown.push_back(word);
    zarn::WordSet set = zarn::WordSet::fromWords(std::span<const std::string_view>(unknown));
    out << "Russian forms: " << zarn::format::unsignedInteger(set.count()) << " ("
        << megabytes(static_cast<double>(set.byteSize())) << " MB packed)\n";
    model.forms.insert_or_assign(Script::cyrillic, std::move(set));
  }
  if (options.hunspell == "en" || options.hunspell == "both") {
    zarn::StringMap<std::int64_t>& known = model.frequency[Script::latin];
    std::size_t added = 0;
    for (std::string& word : corpus.lines("hunspell/en_raw.txt")) {
      if (zarn::LayoutMap::script(word) != Script::latin) continue;
      if (known.try_emplace(keyOf(std::move(word)), kAddedEnglishCount).second) ++added;
    }
    if (added > 0) model.sources.push_back(kEnglishHunspellSource);
    out << "English forms added: " << zarn::format::unsignedInteger(added) << '\n';
  }

  // The new model goes beside the old one and replaces it only once it has been read back, so a
  // file that does not load never takes the place of one that does.
  // A file of its own, so that runs at once never share one; it goes on every path but the
  // install, and what a killed run left goes now.
  const fs::path target = zarn::OpenModelFile::defaultURL();
  platform::removeAbandoned(folder, kTemporaryPrefix, kTemporarySuffix);
  platform::StagedFile temporary(folder, kTemporaryPrefix, kTemporarySuffix);
  temporary.write(zarn::OpenModelFile::encode(model));
  const auto size = static_cast<double>(fileSize(temporary.path()));
  const double t1 = context.clock.uptime();
  (void)zarn::OpenModelFile::read(temporary.path());
  const double loaded = context.clock.uptime();
  temporary.install(target, 0600);

  auto entries = [&model](Script script) {
    return zarn::format::unsignedInteger(model.models[script].counts.size());
  };
  out << "open model: ru " << zarn::format::unsignedInteger(ru.size()) << " words, en "
      << zarn::format::unsignedInteger(en.size()) << " words; " << entries(Script::cyrillic) << "+"
      << entries(Script::latin) << " n-grams; " << megabytes(size) << " MB; built "
      << zarn::format::fixed(t1 - t0, 1) << " s, loads in " << zarn::format::fixed((loaded - t1) * 1000, 0)
      << " ms\n";
  out << "saved " << target.string() << '\n';
  out.flush();
  evalCases(context, options.dir, false);
}

} // namespace cli
