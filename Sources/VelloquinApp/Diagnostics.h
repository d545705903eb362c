// The diagnostics report: eleven lines that say why the application does or does not correct
// words (the build, the system, the model, the keyboard tap, secure input, the layouts, the
// application in front with its policy, the user's exceptions, the settings, the counters and
// the journal's size), joined by line feeds with none after the last; a twelfth line when
// password fields cannot be recognised (accessibilityLine). Nothing in it fails: a
// missing piece has its fallback text ("?") or count (0), and store errors are swallowed.
// Main loop's thread only.
#pragma once

#include "Model/ModelManager.h"
#include "Platform/Desktop/Desktop.h"
#include "Platform/Desktop/SecureInput.h"
#include "VelloquinApp/SystemDescription.h"

#include <optional>
#include <string>

namespace velloquin {

class Engine;

class Diagnostics {
public:
  Diagnostics() = delete;

  // Who holds secure input, for display; none when it is off or nobody can be named.
  static std::optional<std::string> secureInputOwner(const platform::desktop::SecureInput& secureInput);

  // "accessibility: unavailable — password fields cannot be recognised …" for a gap, else none.
  static std::optional<std::string> accessibilityLine(platform::desktop::SecureInput::Gap gap,
                                                      const std::string& application);

  // `secureInputOwner` is the owner the status menu last saw; whether secure input is on is read
  // afresh.
  static std::string report(Engine& engine, const zarn::ModelManager::Loaded& model,
                            const std::optional<std::string>& secureInputOwner,
                            const SystemDescription& system, platform::desktop::Desktop& desktop);
};

} // namespace velloquin
