#include "VelloquinApp/Diagnostics.h"

#include "Rules/AppRules.h"
#include "Text/Format.h"
#include "VelloquinApp/Engine.h"

#include <exception>

namespace velloquin {

namespace {

std::string boolean(bool value) { return value ? "true" : "false"; }

} // namespace

std::optional<std::string> Diagnostics::secureInputOwner(const platform::desktop::SecureInput& secureInput) {
  if (!secureInput.isSecureInputOn()) return std::nullopt;
  return secureInput.secureInputOwner();
}

std::optional<std::string> Diagnostics::accessibilityLine(platform::desktop::SecureInput::Gap gap,
                                                          const std::string& application) {
  using Gap = platform::desktop::SecureInput::Gap;
  const std::string start = "accessibility: unavailable — password fields cannot be recognised";
  switch (gap) {
  case Gap::none: return std::nullopt;
  case Gap::noAccessibilityBus: return start + " (no accessibility bus; keyboard grabs still count)";
  case Gap::accessibilityBusLost:
    return start + " (the accessibility bus went away; restart Velloquin to use the new one; keyboard grabs "
                   "still count)";
  case Gap::frontmostNotOnBus:
    return start + " in " + (application.empty() ? "the application in front" : application) +
           " (it is not on the accessibility bus; keyboard grabs still count)";
  }
  return std::nullopt;
}

std::string Diagnostics::report(Engine& engine, const zarn::ModelManager::Loaded& model,
                                const std::optional<std::string>& secureInputOwner,
                                const SystemDescription& system, platform::desktop::Desktop& desktop) {
  std::string lines[11];
  lines[0] = "Velloquin " + system.version + " (" + system.identifier + ")";
  lines[1] = system.system;
  lines[2] = "model: " + model.source + " — " + model.detail + ", loaded in " +
             zarn::format::fixed(model.loadTime, 2) + " s";
  lines[3] = "event tap running: " + boolean(engine.tapRunning()) +
             ", can swallow keys: " + boolean(engine.canSwallow());
  if (const std::string tap = engine.tapName(); !tap.empty()) lines[3] += " (" + tap + ")";
  lines[4] =
      std::string("secure input: ") +
      (desktop.secureInput().isSecureInputOn() ? "ON (" + secureInputOwner.value_or("?") + ")" : "off");

  std::string layouts;
  for (const platform::desktop::InputSource& source : engine.layouts().keyboardSources()) {
    if (!layouts.empty()) layouts += ", ";
    layouts += (source.name.empty() ? "?" : source.name) + " [" +
               (source.languages.empty() ? "?" : source.languages.front()) + "]";
  }
  lines[5] = "layouts: " + layouts + "; current: " + engine.layouts().currentLanguage().value_or("?");

  const zarn::AppIdentity& current = engine.apps().current();
  lines[6] = "frontmost: " + current.bundleID + " " + current.path + " → " +
             std::string(zarn::rawValue(engine.policy())) +
             " (base: " + std::string(zarn::rawValue(engine.basePolicy(current))) + ")";
  lines[7] = "own app exceptions: " + std::to_string(engine.rules().exceptions.size());
  const Settings& settings = engine.settings();
  using S = Settings;
  lines[8] = "settings: " + settings.dump();
  lines[9] = "stats: auto=" + std::to_string(settings.count(S::autoswitchCount)) +
             " manual=" + std::to_string(settings.count(S::manualCount)) +
             " yo=" + std::to_string(settings.count(S::yoCount)) +
             " doubleCaps=" + std::to_string(settings.count(S::doubleCapsCount)) +
             " chars=" + std::to_string(settings.count(S::charsCount));
  std::int64_t journal = 0;
  if (zarn::ZarnDatabase* db = engine.db().get()) {
    try {
      journal = db->feedbackCount();
    } catch (const std::exception&) {
    }
  }
  lines[10] = "feedback journal: " + std::to_string(journal) + " entries";

  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  if (std::optional<std::string> line = accessibilityLine(desktop.secureInput().gap(), current.bundleID))
    text += '\n' + *line;
  return text;
}

} // namespace velloquin
