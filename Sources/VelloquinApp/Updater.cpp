#include "VelloquinApp/Updater.h"

namespace velloquin {

Updater::Updater(std::ostream& out) { out << kOffLine << '\n' << std::flush; }

} // namespace velloquin
