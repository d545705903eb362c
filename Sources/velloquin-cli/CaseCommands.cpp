#include "velloquin-cli/CaseCommands.h"

#include "Model/ClassifierRecipe.h"
#include "Model/EvalCases.h"
#include "Model/LearnedWeights.h"
#include "Model/VelloquinClassifier.h"
#include "Text/Format.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/Evaluation.h"
#include "velloquin-cli/ListFormats.h"
#include "velloquin-cli/ReportFormat.h"
#include "velloquin-cli/Store.h"
#include "velloquin-cli/TextFiles.h"

#include <system_error>

namespace cli {

namespace {

constexpr std::string_view kPersonalHeader = "# personal cases from the feedback journal (not committed)\n";
constexpr std::size_t kCategoryWidth = 22;
constexpr std::size_t kLayerWidth = 10;

struct Layer {
  std::string name;
  zarn::EvalCases::Decide decide;
};

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::string caseList(const std::vector<zarn::EvalCase>& cases, bool shownAsConversion) {
  std::string text;
  for (const zarn::EvalCase& c : cases) {
    if (!text.empty()) text += ' ';
    text += c.typed + "→" + (shownAsConversion ? zarn::LayoutMap::convert(c.typed) : c.intended) + "[" +
            c.category + "]";
  }
  return text;
}

} // namespace

zarn::EvalCases::Decide deciding(zarn::VelloquinClassifier classifier) {
  return [classifier = std::move(classifier)](const std::string& typed, const zarn::TypingContext& context) {
    return classifier.decide(typed, context).shouldSwitch();
  };
}

std::string casesPath(const std::string& dir) { return dir + "/cases.tsv"; }
std::string personalPath(const std::string& dir) { return dir + "/personal.tsv"; }

CaseFiles readCaseFiles(const std::string& dir, std::ostream& warnings) {
  CaseFiles files;
  std::string text = readTextFile(casesPath(dir));
  files.personalExists = fileExists(personalPath(dir));
  try {
    std::string personal = readTextFile(personalPath(dir));
    text += '\n';
    text += personal;
    files.personalRead = true;
  } catch (const std::exception&) {
    // Missing, unreadable or not UTF-8: the shared cases alone.
  }
  if (files.personalExists && !files.personalRead) {
    warnings << "warning: cannot read " << personalPath(dir) << '\n';
    warnings.flush();
  }
  files.cases = zarn::EvalCases::parse(text);
  return files;
}

void exportFeedback(Context& context, const std::string& dir) {
  const std::string path = personalPath(dir);
  std::string text;
  try {
    text = readTextFile(path);
  } catch (const std::exception& error) {
    // Only a missing file starts afresh; one that cannot be read is never replaced.
    if (!isMissingFile(error)) throw;
    text = kPersonalHeader;
  }

  const zarn::StringSet known = caseFileKeys(text);

  std::vector<zarn::FeedbackEvent> journal = openStore(StoreUse::read)->feedback(std::nullopt);
  std::vector<std::string> added;
  for (std::string& line : zarn::EvalCases::lines(journal))
    if (!known.contains(zarn::unicode::nfc(caseLineKey(line)))) added.push_back(std::move(line));

  // A hand-edited file may lack its last line break; the first new line must not join it.
  if (!added.empty() && !text.empty() && text.back() != '\n') text += '\n';
  for (const std::string& line : added) text += line + '\n';
  writeTextFileAtomically(path, text);
  context.out << "added " << zarn::format::unsignedInteger(added.size()) << " cases to " << path << '\n';
}

void evalCases(Context& context, const std::string& dir, bool showErrors) {
  zarn::EnsembleClassifier ensemble = plainEnsemble(true, context.err);
  CaseFiles files = readCaseFiles(dir, context.err);

  std::vector<Layer> layers;
  if (ensemble.open)
    layers.push_back({"clean", deciding(zarn::VelloquinClassifier(plainEnsemble(false, context.err)))});
  layers.push_back({"ensemble", [&ensemble](const std::string& typed, const zarn::TypingContext&) {
                      return ensemble.evaluate(typed).shouldSwitch();
                    }});
  layers.push_back({"+context", deciding(zarn::VelloquinClassifier(ensemble))});
  if (auto weights = zarn::ClassifierRecipe::learnedWeights(openStore(StoreUse::read).get()))
    layers.push_back({"+weights", deciding(zarn::VelloquinClassifier(ensemble, {}, std::move(weights)))});

  std::vector<zarn::EvalReport> reports;
  for (const Layer& layer : layers) reports.push_back(zarn::EvalCases::run(files.cases, layer.decide));

  std::ostream& out = context.out;
  out << "cases: " << zarn::format::unsignedInteger(files.cases.size()) << " (" << casesPath(dir)
      << (files.personalExists ? " + personal.tsv" : "") << ")\n";
  out << fitted("category", kCategoryWidth) << "   n ";
  for (const Layer& layer : layers) out << fitted(layer.name, kLayerWidth);
  out << '\n';
  const auto& categories = reports.front().categories;
  for (std::size_t row = 0; row < categories.size(); ++row) {
    out << fitted(categories[row].name, kCategoryWidth)
        << rightAligned(zarn::format::integer(categories[row].total), 4) << ' ';
    for (const zarn::EvalReport& report : reports) {
      const auto& category = report.categories[row];
      out << fitted(zarn::format::integer(category.correct) + "/" + zarn::format::integer(category.total),
                    kLayerWidth);
    }
    out << '\n';
  }
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const zarn::EvalReport& report = reports[i];
    out << fitted(layers[i].name, kLayerWidth) << " accuracy " << percent(report.accuracy()) << "  recall "
        << percent(report.recall()) << "  false switches " << percent(report.falsePositiveRate()) << " ("
        << zarn::format::unsignedInteger(report.falsePositives.size()) << ")\n";
  }
  if (!showErrors) return;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    out << layers[i].name << " false switches: " << caseList(reports[i].falsePositives, true) << '\n';
    out << layers[i].name << " missed: " << caseList(reports[i].misses, false) << '\n';
  }
}

void evalCasesCommand(Context& context, const EvalCasesOptions& options) {
  if (options.exportFeedback) exportFeedback(context, options.dir);
  evalCases(context, options.dir, options.showErrors);
}

} // namespace cli
