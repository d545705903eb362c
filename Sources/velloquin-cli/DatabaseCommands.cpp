// The database maintenance commands: import-base, info, add-words, rule, app-policy, app-rule and
// feedback. Each opens the store once, calls a few store operations and prints fixed lines.
#include "Import/BaseImporter.h"
#include "Model/ModelManager.h"
#include "Model/ZrmModel.h"
#include "Platform/ApplicationInfo.h"
#include "Platform/FileSystem.h"
#include "Platform/UserDefaults.h"
#include "Rules/AppRules.h"
#include "Text/Format.h"
#include "Text/Unicode.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/Store.h"
#include "velloquin-cli/TextFiles.h"
#include "velloquin-cli/TextForms.h"
#include "velloquin-cli/WordLists.h"

#include <cerrno>
#include <system_error>

namespace cli {

namespace {

void printCounts(std::ostream& out, zarn::ZarnDatabase& store) {
  for (const auto& [table, count] : store.counts())
    out << "  " << table << ": " << zarn::format::integer(count) << '\n';
}

bool builtInAppRules() {
  auto defaults = platform::UserDefaults::suite(platform::kApplicationBundleIdentifier);
  if (!defaults) return true;
  return defaults->boolean("builtInAppRules").value_or(true);
}

} // namespace

void importBaseCommand(Context& context, const std::filesystem::path& file) {
  const double start = context.clock.now();
  zarn::ImportedBase base = zarn::BaseImporter::read(std::filesystem::absolute(file));
  auto store = openStore(StoreUse::create);
  store->importBase(base);
  context.out << "imported base " << base.version << " into " << storeLocation().string()
              << " in " << zarn::format::fixed(context.clock.now() - start, 1) << "s\n";
  printCounts(context.out, *store);
}

void infoCommand(Context& context) {
  std::ostream& out = context.out;
  auto store = openStore(StoreUse::read);
  const double start = context.clock.now();
  zarn::Lexicon lexicon = store->loadLexicon(true);
  out << "velloquin.sqlite base " << lexicon.version << ", loaded in "
      << zarn::format::fixed(context.clock.now() - start, 2) << "s\n";
  printCounts(out, *store);

  std::vector<std::string> languages;
  for (const auto& [id, pair] : lexicon.languages) languages.push_back(pair);
  out << "  languages: " << listText(languages) << '\n';
  out << "  timings: " << timingsText(lexicon.timings) << '\n';
  std::vector<std::string> terminals = lexicon.terminals;
  sortByCodePoints(terminals);
  out << "  terminals: " << listText(terminals) << '\n';

  // Checked as the application's start-up checks it (magic, header, version, digest, payload),
  // so a file the application would reject is not shown as installed.
  try {
    zarn::ZrmModel::Header header = zarn::ZrmModel::read(zarn::ModelManager::zrmURL()).header;
    out << "model.zrm " << header.modelVersion << " mode=" << header.mode
        << " sources=" << listText(header.sources) << '\n';
  } catch (const std::exception&) {
    out << "model.zrm: none (the app uses the database)\n";
  }
}

void addWordsCommand(Context& context, const std::string& lang, const std::filesystem::path& file) {
  std::vector<std::string> words = wordListLines(readTextFile(file, {.allowPipe = true}));
  openStore(StoreUse::write)->addWords(words, lang, 0);
  context.out << "added " << zarn::format::unsignedInteger(words.size()) << " words (" << lang << ")\n";
}

void ruleCommand(Context& context, const std::string& word, const std::string& action) {
  auto store = openStore(StoreUse::write);
  if (action == "reset")
    store->removeUserRule(word);
  else
    store->setUserRule(word, action);
  context.out << "rule: " << word << " → " << action << '\n';
}

void appPolicyCommand(Context& context, const std::string& bundleID, const std::optional<std::string>& path) {
  auto store = openStore(StoreUse::read);
  zarn::AppRules rules = zarn::AppRules::standard(store->appExceptions());
  rules.useBuiltInManual = builtInAppRules();
  zarn::AppIdentity identity(bundleID, path);
  context.out << bundleID << ": " << zarn::rawValue(rules.policy(identity))
              << (rules.isTerminal(identity) ? " (terminal)" : "") << '\n';
}

void appRuleCommand(Context& context, const std::string& bundleID, std::optional<zarn::AppPolicy> policy,
                    const std::string& argument) {
  openStore(StoreUse::write)->setAppException(bundleID, policy);
  context.out << "app rule: " << bundleID << " → " << argument << '\n';
}

void feedbackCommand(Context& context, const std::vector<std::string>& args) {
  std::ostream& out = context.out;
  const bool clear = args.size() >= 2 && args[1] == "clear";
  auto store = openStore(clear ? StoreUse::write : StoreUse::read);
  if (clear) {
    store->clearFeedback();
    out << "feedback journal cleared\n";
    return;
  }
  for (const zarn::FeedbackEvent& event : store->feedback()) {
    out << journalDate(event.date) << "  " << zarn::FeedbackEvent::rawValue(event.kind) << "  " << event.word
        << " → " << event.converted << "  expected=" << zarn::FeedbackEvent::rawValue(event.expected) << "  "
        << event.app << '\n';
  }
  std::vector<std::string> words;
  zarn::StringMap<std::string> rules = store->userRules();
  for (const auto& [word, action] : rules) words.push_back(word);
  sortByCodePoints(words);
  out << "user rules: ";
  for (std::size_t i = 0; i < words.size(); ++i)
    out << (i ? " " : "") << words[i] << '=' << rules.find(words[i])->second;
  out << '\n';
}

} // namespace cli
