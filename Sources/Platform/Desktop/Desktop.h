// A desktop backend: every service the application needs from the session, in one place. The
// application is written against this; the simulated desktop implements it for tests, and each
// real backend (X11 first) in its own folder, the only place that includes its system headers.
// The services live as long as the desktop.
#pragma once

#include "Platform/Clock.h"
#include "Platform/Desktop/Accessibility.h"
#include "Platform/Desktop/ApplicationWatcher.h"
#include "Platform/Desktop/Clipboard.h"
#include "Platform/Desktop/EventPoster.h"
#include "Platform/Desktop/EventTap.h"
#include "Platform/Desktop/InputSources.h"
#include "Platform/Desktop/MainLoop.h"
#include "Platform/Desktop/SecureInput.h"
#include "Platform/Desktop/SerialWorker.h"

#include <memory>
#include <string>

namespace platform::desktop {

class Desktop {
public:
  virtual ~Desktop() = default;

  virtual MainLoop& mainLoop() = 0;
  // Wall-clock and monotonic time (uptime) as the desktop sees them.
  virtual const Clock& clock() = 0;
  virtual EventTap& eventTap() = 0;
  // Posts events of provenance `ours`.
  virtual EventPoster& poster() = 0;
  virtual InputSources& inputSources() = 0;
  virtual ApplicationWatcher& applications() = 0;
  virtual Accessibility& accessibility() = 0;
  virtual SecureInput& secureInput() = 0;
  virtual Clipboard& clipboard() = 0;
  // A new serial worker whose hops go to mainLoop(); `label` names its thread.
  virtual std::unique_ptr<SerialWorker> makeWorker(const std::string& label) = 0;
};

} // namespace platform::desktop
