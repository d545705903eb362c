// build-model: packages the database's lexicon into "model.zrm", proves that the file loads,
// compares it on sampled dictionary words with the model installed now and installs it only when
// it is not worse (or forced).
#include "Database/ZarnDatabase.h"
#include "Model/ModelManager.h"
#include "Model/OpenModelFile.h"
#include "Model/ZrmModel.h"
#include "Platform/AtomicFile.h"
#include "Platform/DataLocation.h"
#include "Platform/Iso8601.h"
#include "Text/Format.h"
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/Evaluation.h"
#include "velloquin-cli/Store.h"
#include "velloquin-cli/TextFiles.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSampledWords = 2000;
constexpr std::uint64_t kSamplingSeed = 42;
constexpr double kAllowedFalsePositiveRise = 0.002;
constexpr double kAllowedRecallLoss = 0.005;
constexpr std::size_t kShownDigestLength = 12;
constexpr std::string_view kTemporaryPrefix = ".model-build.";
constexpr std::string_view kTemporarySuffix = ".zrm";

std::string countsText(const std::map<std::string, std::int64_t>& counts) {
  // The map is in ascending key order already.
  std::string text;
  for (const auto& [key, value] : counts) {
    if (!text.empty()) text += ' ';
    text += key + "=" + zarn::format::integer(value);
  }
  return text;
}

// Whether `file` is the same file as `other` (through links too).
bool isSameFile(const fs::path& file, const fs::path& other) {
  std::error_code ignored;
  return fs::equivalent(file, other, ignored);
}

// The target may only be a packaged model, or nothing yet: never the database, the open model,
// a device or any other file that a rename would destroy. Throws a CommandFailure that says why.
void checkTarget(const fs::path& target, const fs::path& database) {
  if (target.filename().empty()) throw CommandFailure("--out names no file: \"" + target.string() + "\"");
  auto refuse = [&target](const std::string& reason) {
    return CommandFailure("will not replace " + target.string() + ": " + reason);
  };
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) throw refuse("not a regular file");
    if (isSameFile(target, database)) throw refuse("it is the database");
    if (isSameFile(target, zarn::OpenModelFile::defaultURL())) throw refuse("it is the open model");
    std::string magic(zarn::ZrmModel::magic.size(), '\0');
    std::ifstream(target, std::ios::binary).read(magic.data(), static_cast<std::streamsize>(magic.size()));
    if (magic != zarn::ZrmModel::magic) throw refuse("not a packaged model");
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK) != 0)
    throw CommandFailure("cannot write in " + folder.string() + ": " +
                         std::generic_category().message(errno));
}

} // namespace

void buildModelCommand(Context& context, const BuildModelOptions& options) {
  std::ostream& out = context.out;
  const std::string& mode = options.mode;
  const fs::path database = storeLocation();
  const fs::path installedPath = zarn::ModelManager::zrmURL();
  const fs::path target = options.out.value_or(installedPath);
  checkTarget(target, database); // before anything is built
  auto store = openStore(StoreUse::read);
  zarn::Lexicon withBase = store->loadLexicon(true);
  zarn::Lexicon packaged = mode == "personal" ? withBase : store->loadLexicon(false);
  packaged.userRules.clear();

  std::vector<std::string> sources;
  if (mode == "personal") sources.push_back("base " + withBase.version);
  sources.push_back("own dictionary");
  const std::string modelVersion = platform::formatISO8601(context.clock.now());

  // A file of its own beside the target, so that runs at once never share one; it goes on every
  // path but the install, and what a killed run left goes now.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  platform::createPrivateFolders(folder);
  platform::removeAbandoned(folder, kTemporaryPrefix, kTemporarySuffix);
  zarn::ZrmModel::Packed packed =
      zarn::ZrmModel::pack(packaged, mode, sources, modelVersion, context.clock.now());
  const zarn::ZrmModel::Header& header = packed.header;
  platform::StagedFile temporary(folder, kTemporaryPrefix, kTemporarySuffix);
  temporary.write(packed.file);
  const double started = context.clock.uptime();
  auto readBack = std::make_shared<const zarn::Lexicon>(zarn::ZrmModel::read(temporary.path()).lexicon);
  const double loadTime = context.clock.uptime() - started;

  out << "built " << mode << " model " << modelVersion << ": " << countsText(header.counts) << '\n';
  out << "size " << zarn::format::fixed(static_cast<double>(fileSize(temporary.path())) / 1'000'000, 1)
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
  if (worse && !options.force)
    throw CommandFailure("new model is worse than the current one; not installed (use --force)");
  // One rename: a reader sees the old model or the new one, and a failure leaves the old in place.
  // The target is checked again under the install lock: it may have changed while we compared.
  temporary.install(target, 0600, [&] { checkTarget(target, database); });
  out << "installed " << target.string() << (worse ? " (forced)" : "") << " — restart Velloquin to use it\n";
}

} // namespace cli
