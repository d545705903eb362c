#include "VelloquinApp/SimulatedRun.h"

#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/Desktop/Simulated/SimulatedLoginItem.h"
#include "Platform/Desktop/Simulated/SimulatedSoundPlayer.h"
#include "Platform/Desktop/Simulated/SimulatedStatusItem.h"
#include "Platform/Desktop/Utf8.h"
#include "VelloquinApp/AppDelegate.h"
#include "VelloquinApp/StreamAlerts.h"

#include <stdexcept>
#include <string>

namespace velloquin {

namespace {

namespace desktop = platform::desktop;

void typeLine(desktop::SimulatedDesktop& simulated, const std::string& line, std::ostream& err) {
  const std::size_t groups = simulated.inputSources().keyboardSources().size();
  for (char32_t c : desktop::utf8::decode(line + "\n")) {
    std::string character;
    desktop::utf8::append(character, c);
    bool typed = false;
    for (std::size_t attempt = 0; attempt <= groups && !typed; ++attempt) {
      try {
        if (attempt == 0)
          simulated.type(character);
        else
          simulated.type(character, static_cast<std::uint32_t>(attempt - 1));
        typed = true;
      } catch (const std::invalid_argument&) {
      }
    }
    if (!typed) err << "velloquin: no key types '" << character << "'\n";
  }
}

} // namespace

int runSimulated(std::istream& in, std::ostream& out, std::ostream& err,
                 const platform::Environment& environment) {
  desktop::SimulatedDesktop simulated;
  desktop::SimulatedStatusItem statusItem;
  desktop::SimulatedSoundPlayer sounds;
  desktop::SimulatedLoginItem loginItem;
  StreamAlerts alerts(err);
  AppShell shell(simulated, statusItem, sounds, loginItem, alerts, out, environment);
  AppDelegate delegate(std::move(shell));
  delegate.applicationDidFinishLaunching();
  simulated.runDue();
  for (std::string line; std::getline(in, line);) {
    typeLine(simulated, line, err);
    simulated.advance(1.0);
  }
  simulated.advance(5.0);
  out << "velloquin: simulated field: " << simulated.field().text() << '\n' << std::flush;
  return 0;
}

} // namespace velloquin
