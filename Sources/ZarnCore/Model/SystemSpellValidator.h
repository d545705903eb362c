// The spell-check oracle of the ensemble, on the platform's spell checker. Every answer is
// remembered under "<language>:<lower-cased word>", so a word reaches the checker once per
// process in each language; the first spelling checked decides for all its case variants. The
// languages are read from the checker once, at creation (their first two characters). The cache
// is the only locked state: the check itself runs outside the lock. Safe from any thread; shared
// by pointer. Nothing throws. A word is checked as a text spell checker takes a word of running
// text: without the quotes, brackets and closing signs at its edges ("it." is the word "it").
#pragma once

#include "Model/LayoutModel.h"
#include "Platform/SpellChecker.h"
#include "Text/StringMap.h"

#include <memory>
#include <mutex>

namespace zarn {

class SystemSpellValidator : public WordValidator {
public:
  explicit SystemSpellValidator(std::shared_ptr<const platform::SpellChecker> checker);
  SystemSpellValidator(const SystemSpellValidator&) = delete;
  SystemSpellValidator& operator=(const SystemSpellValidator&) = delete;

  // None when the checker offers no `language`; otherwise the (cached) verdict on the word as
  // received, its edge signs left out.
  std::optional<bool> isValid(std::string_view word, std::string_view language) const override;
  // `word` without the signs before and after it; the word itself when only signs remain.
  static std::string_view spellingCore(std::string_view word) noexcept;
  // Loads the checker's dictionaries of every language it offers. Reads only what the constructor
  // fixed (the checker and the languages), so it may run on any thread while isValid is called.
  void preload() const override;

private:
  std::shared_ptr<const platform::SpellChecker> checker_;
  StringSet available_;
  mutable std::mutex lock_;
  mutable StringMap<bool> cache_;
};

} // namespace zarn
