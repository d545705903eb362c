// An application as the rules see it: its bundle identifier and the path of its bundle or
// executable, both lower-cased; a missing one is the empty text.
#pragma once

#include <optional>
#include <string>

namespace zarn {

struct AppIdentity {
  std::string bundleID;
  std::string path;

  AppIdentity() = default;
  AppIdentity(const std::optional<std::string>& bundleID, const std::optional<std::string>& path);

  friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

} // namespace zarn
