// The application on the simulated desktop, for tests of the program as a whole
// (VELLOQUIN_DESKTOP=simulated): start-up as on a real desktop, with the simulated status item,
// sounds and login item; then each line read from `in` is typed on the simulated keyboard (each
// character with the keys of the current layout when it has them, else of the first layout that
// does, so "ghbdtn" is typed on the US keys whatever is current), followed by Return, and a
// second of virtual time passes. At the end of `in` five more seconds pass, the focused
// application's text is written as "velloquin: simulated field: <text>" and the run ends.
#pragma once

#include "Platform/Environment.h"

#include <istream>
#include <ostream>

namespace velloquin {

int runSimulated(std::istream& in, std::ostream& out, std::ostream& err,
                 const platform::Environment& environment);

} // namespace velloquin
