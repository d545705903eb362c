// layout and type drive the keyboard through the platform's input sources and synthetic key
// events, which this platform does not offer yet: past the dispatcher's argument checks both
// commands refuse with one error line.
#include "velloquin-cli/CommandFailure.h"
#include "velloquin-cli/Commands.h"

namespace cli {

void layoutCommand(Context&, const std::vector<std::string>&) {
  throw CommandFailure("layout is not available yet: this platform has no keyboard input sources");
}

void typeCommand(Context&, const std::vector<std::string>&) {
  throw CommandFailure("type is not available yet: this platform has no synthetic key events");
}

} // namespace cli
