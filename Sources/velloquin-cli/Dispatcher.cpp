#include "velloquin-cli/Dispatcher.h"

#include "Model/OpenClassifier.h"
#include "Text/Unicode.h"
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/Commands.h"
#include "velloquin-cli/KeyEvents.h"
#include "velloquin-cli/Options.h"
#include "velloquin-cli/Usage.h"

#include <exception>
#include <functional>
#include <optional>

namespace cli {

namespace {

int printUsage(std::ostream& out, int status) {
  out << usage << '\n';
  return status;
}

// Runs the command the arguments name; none when no command matches.
std::optional<int> dispatch(const std::vector<std::string>& args, Context& context) {
  const std::size_t n = args.size();
  const std::string& command = args[0];
  auto done = [](auto&& operation) {
    operation();
    return 0;
  };
  if (command == "import-base" && n == 2) return done([&] { importBaseCommand(context, args[1]); });
  if (command == "info") return done([&] { infoCommand(context); });
  if (command == "classify") return done([&] { classifyCommand(context, args); });
  if (command == "eval") return done([&] { evalCommand(context, args); });
  if (command == "add-words" && n == 3) return done([&] { addWordsCommand(context, args[1], args[2]); });
  if (command == "rule" && n == 3 && (args[2] == "keep" || args[2] == "switch" || args[2] == "reset"))
    return done([&] { ruleCommand(context, args[1], args[2]); });
  if (command == "app-policy" && n >= 2)
    return done([&] {
      appPolicyCommand(context, args[1], n >= 3 ? std::optional<std::string>(args[2]) : std::nullopt);
    });
  if (command == "app-rule" && n == 3) {
    std::optional<zarn::AppPolicy> policy = zarn::appPolicyFromRawValue(args[2]);
    if (!policy && args[2] != "reset") return printUsage(context.out, 2);
    return done([&] { appRuleCommand(context, args[1], policy, args[2]); });
  }
  if (command == "feedback") return done([&] { feedbackCommand(context, args); });
  if (command == "build-model") return done([&] { buildModelCommand(context, readBuildModelOptions(args)); });
  if (command == "build-open") return done([&] { buildOpenCommand(context, readBuildOpenOptions(args)); });
  if (command == "eval-cases") return done([&] { evalCasesCommand(context, readEvalCasesOptions(args)); });
  if (command == "train") return done([&] { trainCommand(context, readTrainOptions(args)); });
  if (command == "layout") return done([&] { layoutCommand(context, args); });
  if (command == "type" && n >= 2) return typeCommand(context, args);
  return std::nullopt;
}

} // namespace

int run(const std::vector<std::string>& args, Context& context) {
  std::ostream& err = context.err;
  // The process-wide tables, in their order; the usage text is a constant.
  usKeys();
  const std::shared_ptr<KeyEventSource> typeSource = KeyEventSource::create();
  if (auto margin = readOpenMargin(context.environment.get("OPEN_MARGIN")))
    zarn::OpenClassifier::setDefaultMargin(*margin);

  if (args.empty()) return printUsage(context.out, 0);
  try {
    // Repairing them would make distinct byte strings one stored word or rule.
    for (std::size_t i = 0; i < args.size(); ++i)
      if (!zarn::unicode::isValidUtf8(args[i]))
        throw CommandFailure("argument " + std::to_string(i + 1) + " is not UTF-8 text");
    if (auto status = dispatch(args, context)) return *status;
    return printUsage(context.out, 0);
  } catch (const std::exception& error) {
    context.out.flush();
    err << "error: " << error.what() << '\n';
  } catch (...) {
    context.out.flush();
    err << "error: unexpected failure\n";
  }
  err.flush();
  return 1;
}

} // namespace cli
