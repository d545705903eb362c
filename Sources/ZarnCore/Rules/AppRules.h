// The rules that give an application its policy: the user's exceptions (exact, lower-cased
// bundle identifiers) first, then the built-in terminal rule (manual) and the built-in patterns
// (off for password managers, remote desktops and games; manual for editors, developer tools,
// launchers, virtual machines and media tools). Patterns only ever raise the policy, so their
// order does not change the result. `useBuiltInManual` false leaves only the off patterns.
// All texts compared are lower-case; matching is plain substring search. Nothing throws.
#pragma once

#include "Rules/AppIdentity.h"
#include "Rules/AppPolicy.h"
#include "Text/StringMap.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct Lexicon;

struct AppRules {
  struct Pattern {
    std::string text;
    bool byBundleID = false; // false: searched in the application name (and the path, with a "/")
    AppPolicy policy = AppPolicy::manual;

    friend bool operator==(const Pattern&, const Pattern&) = default;
  };

  std::vector<Pattern> patterns;
  std::vector<std::string> terminals;
  StringMap<AppPolicy> exceptions; // lower-cased bundle identifier → policy
  bool useBuiltInManual = true;

  // From coded patterns (pattern text → tags: kind in bits 8 and up, 33 name / 34 bundle id; code
  // in the low byte, 1 off / 2 manual; any other tag is skipped), terminals and exceptions. Keys of
  // the exceptions are lower-cased; when two fold together the higher policy wins.
  AppRules(const StringMap<std::vector<std::uint32_t>>& appPatterns,
           const std::vector<std::string>& terminals, const StringMap<AppPolicy>& exceptions);
  // The same over a lexicon's application patterns and terminals.
  AppRules(const Lexicon& lexicon, const StringMap<AppPolicy>& exceptions);
  // The built-in lists with the given exceptions: what the application and the tool use.
  static AppRules standard(const StringMap<AppPolicy>& exceptions);

  bool isTerminal(const AppIdentity& identity) const;
  AppPolicy policy(const AppIdentity& identity) const;

  // The innermost path piece ending in ".app", else the path's last component.
  static std::string_view appName(std::string_view path) noexcept;

  friend bool operator==(const AppRules&, const AppRules&) = default;
};

} // namespace zarn
