// The two interfaces the classifiers are written against: a named word classifier and a
// spell-check oracle. Implementations hold no per-call state and never throw from evaluate.
#pragma once

#include "Model/Decision.h"

#include <optional>
#include <string>
#include <string_view>

namespace zarn {

class LayoutModel {
public:
  virtual ~LayoutModel() = default;
  virtual std::string name() const = 0;
  virtual Decision evaluate(std::string_view typed) const = 0;
};

class WordValidator {
public:
  virtual ~WordValidator() = default;
  // true: spelt correctly in `language` ("ru", "en"); false: misspelt; none: no spell check for
  // that language.
  virtual std::optional<bool> isValid(std::string_view word, std::string_view language) const = 0;
  // Loads what answering needs (a spell checker's dictionaries) ahead of the first question. Safe
  // from any thread while questions are asked; the default does nothing.
  virtual void preload() const {}
};

} // namespace zarn
