// One entry point per command of the tool. The dispatcher (Dispatcher.h) has checked the
// argument counts and read the options before it calls one; `args` is the whole argument list
// with the command name at args[0]. Every failure is thrown (DatabaseError, ZrmError,
// ImportError, CommandFailure, a file error) and reported by the dispatcher; what a command
// printed before stays printed.
#pragma once

#include "Rules/AppPolicy.h"
#include "velloquin-cli/Context.h"
#include "velloquin-cli/Options.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Database maintenance (DatabaseCommands.cpp).
void importBaseCommand(Context& context, const std::filesystem::path& file);
void infoCommand(Context& context);
void addWordsCommand(Context& context, const std::string& lang, const std::filesystem::path& file);
// `action` is "keep", "switch" or "reset".
void ruleCommand(Context& context, const std::string& word, const std::string& action);
void appPolicyCommand(Context& context, const std::string& bundleID, const std::optional<std::string>& path);
// `policy` is none for "reset"; `argument` is the policy argument as typed.
void appRuleCommand(Context& context, const std::string& bundleID, std::optional<zarn::AppPolicy> policy,
                    const std::string& argument);
void feedbackCommand(Context& context, const std::vector<std::string>& args);

// Classification and sampled evaluation (ClassifyCommands.cpp).
void classifyCommand(Context& context, const std::vector<std::string>& args);
void evalCommand(Context& context, const std::vector<std::string>& args);

// Case evaluation and journal export, weight training, the open model builder and model
// packaging.
void evalCasesCommand(Context& context, const EvalCasesOptions& options);
void trainCommand(Context& context, const TrainOptions& options);
void buildOpenCommand(Context& context, const BuildOpenOptions& options);
void buildModelCommand(Context& context, const BuildModelOptions& options);

// Keyboard layout and test typing (TypingCommands.cpp).
void layoutCommand(Context& context, const std::vector<std::string>& args);
// The exit status: 0, or 3 when another application came to the front.
int typeCommand(Context& context, const std::vector<std::string>& args);

} // namespace cli
