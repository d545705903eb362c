// build-model: packages the database's lexicon into "model.zrm", proves that the file loads,
// compares it on sampled dictionary words with the model installed now and installs it only when
// it is not worse (or forced).
#include "Database/ZarnDatabase.h"
#include "Model/ModelManager.h"
#include "Model/ZrmModel.h"
#include "Platform/Iso8601.h"
#include "Text/Format.h"
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/Evaluation.h"
#include "velloquin-cli/Store.h"
#include "velloquin-cli/TextFiles.h"

#include <system_error>

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSampledWords = 2000;
constexpr std::uint64_t kSamplingSeed = 42;
constexpr double kAllowedFalsePositiveRise = 0.002;
constexpr double kAllowedRecallLoss = 0.005;
constexpr std::size_t kShownDigestLength = 12;

std::string countsText(const std::map<std::string, std::int64_t>& counts) {
  // The map is in ascending key order already.
  std::string text;
  for (const auto& [key, value] : counts) {
    if (!text.empty()) text += ' ';
    text += key + "=" + zarn::format::integer(value);
  }
  return text;
}

} // namespace

void buildModelCommand(Context& context, const BuildModelOptions& options) {
  std::ostream& out = context.out;
  const std::string& mode = options.mode;
  auto store = openStore(StoreUse::read);
  zarn::Lexicon withBase = store->loadLexicon(true);
  zarn::Lexicon packaged = mode == "personal" ? withBase : store->loadLexicon(false);
  packaged.userRules.clear();

  std::vector<std::string> sources;
  if (mode == "personal") sources.push_back("base " + withBase.version);
  sources.push_back("own dictionary");
  const std::string modelVersion = platform::formatISO8601(context.clock.now());

  const fs::path installedPath = zarn::ModelManager::zrmURL();
  const fs::path target = options.out.value_or(installedPath);
  const fs::path temporary = target.parent_path() / ".model-build.zrm";

  zarn::ZrmModel::Header header =
      zarn::ZrmModel::write(packaged, mode, sources, modelVersion, temporary, context.clock);
  const double started = context.clock.uptime();
  auto readBack = std::make_shared<const zarn::Lexicon>(zarn::ZrmModel::read(temporary).lexicon);
  const double loadTime = context.clock.uptime() - started;

  out << "built " << mode << " model " << modelVersion << ": " << countsText(header.counts) << '\n';
  out << "size " << zarn::format::fixed(static_cast<double>(fileSize(temporary)) / 1'000'000, 1)
      << " MB, load " << zarn::format::fixed(loadTime * 1000, 0) << " ms, sha256 "
      << header.sha256.substr(0, kShownDigestLength) << "…\n";

  // What is installed now, else the database itself. Neither side keeps the user's word rules: the
  // new model has none, and rules on one side only would decide words for it.
  zarn::Lexicon installed;
  try {
    installed = zarn::ZrmModel::read(installedPath).lexicon;
  } catch (const std::exception&) {
    installed = std::move(withBase);
  }
  installed.userRules.clear();
  auto current = std::make_shared<const zarn::Lexicon>(std::move(installed));

  EvalWords sampled = evalWords(*current, kSampledWords, kSamplingSeed, context.wordList);
  std::vector<std::string> words = std::move(sampled.ru);
  words.insert(words.end(), sampled.en.begin(), sampled.en.end());
  const std::shared_ptr<const zarn::OpenModel> open = readDatabaseOpenModel(context.err);
  EvalResult before = evaluate(*loadClassifier("ensemble", current, open), words);
  EvalResult after = evaluate(*loadClassifier("ensemble", readBack, open), words);
  printEval(out, before, "current");
  printEval(out, after, "new    ");

  const bool worse = after.falsePositive > before.falsePositive + kAllowedFalsePositiveRise ||
                     before.recall - kAllowedRecallLoss > after.recall;
  if (worse && !options.force) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw CommandFailure("new model is worse than the current one; not installed (use --force)");
  }
  // One rename: a reader sees the old model or the new one, and a failure leaves the old in place.
  fs::rename(temporary, target);
  out << "installed " << target.string() << (worse ? " (forced)" : "") << " — restart Velloquin to use it\n";
}

} // namespace cli
