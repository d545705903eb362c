// How the typing engine treats an application in front: normal (words are examined and fixed),
// manual (only remembered for fixes by hand) or off (typing is ignored). Ordered
// normal < manual < off; stored by raw value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

enum class AppPolicy { normal, manual, off };

inline constexpr std::array<AppPolicy, 3> kAllAppPolicies{AppPolicy::normal, AppPolicy::manual, AppPolicy::off};

inline std::string_view rawValue(AppPolicy policy) {
  switch (policy) {
  case AppPolicy::normal: return "normal";
  case AppPolicy::manual: return "manual";
  case AppPolicy::off: return "off";
  }
  return "normal";
}

// Exact, case-sensitive match of the raw value.
inline std::optional<AppPolicy> appPolicyFromRawValue(std::string_view text) {
  for (AppPolicy policy : kAllAppPolicies)
    if (rawValue(policy) == text) return policy;
  return std::nullopt;
}

// enum class compares by position, which is the policies' order.

} // namespace zarn
