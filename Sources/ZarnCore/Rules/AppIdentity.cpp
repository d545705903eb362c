#include "Rules/AppIdentity.h"

#include "Text/Unicode.h"

namespace zarn {

AppIdentity::AppIdentity(const std::optional<std::string>& bundleID, const std::optional<std::string>& path)
    : bundleID(bundleID ? unicode::lower(*bundleID) : std::string()),
      path(path ? unicode::lower(*path) : std::string()) {}

} // namespace zarn
