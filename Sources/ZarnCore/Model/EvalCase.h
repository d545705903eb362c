// One evaluation case: a word as the writer meant it, what the keyboard produced in the case's
// layout, the previous word's script and whether a correct system must switch the typed word.
#pragma once

#include "Model/Decision.h"

#include <string>

namespace zarn {

struct EvalCase {
  std::string category;
  std::string intended;
  std::string typed;
  TypingContext context;
  bool expectSwitch = false;

  friend bool operator==(const EvalCase&, const EvalCase&) = default;
};

} // namespace zarn
