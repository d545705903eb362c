// The verdict on one typed word, as every classifier layer answers it, and the context (the
// previous word's script) that goes into a decision. Scores have no common unit across layers.
#pragma once

#include "Text/LayoutMap.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zarn {

struct Decision {
  enum class Action { keep, switchLayout };

  Action action = Action::keep;
  std::string typed;
  std::string converted;
  std::int64_t typedScore = 0;
  std::int64_t convertedScore = 0;
  bool typedKnown = false;
  bool convertedKnown = false;
  std::string source;

  bool shouldSwitch() const { return action == Action::switchLayout; }
  friend bool operator==(const Decision&, const Decision&) = default;
};

struct TypingContext {
  std::optional<LayoutMap::Script> previous;

  TypingContext() = default;
  explicit TypingContext(std::optional<LayoutMap::Script> previous) : previous(previous) {}
  friend bool operator==(const TypingContext&, const TypingContext&) = default;
};

} // namespace zarn
