#include "Model/SystemSpellValidator.h"

#include "Text/Unicode.h"

namespace zarn {

SystemSpellValidator::SystemSpellValidator(std::shared_ptr<const platform::SpellChecker> checker)
    : checker_(std::move(checker)) {
  if (!checker_) return;
  for (const std::string& identifier : checker_->availableLanguages())
    available_.emplace(unicode::characterPrefix(identifier, 2));
}

std::optional<bool> SystemSpellValidator::isValid(std::string_view word, std::string_view language) const {
  if (available_.find(language) == available_.end()) return std::nullopt;
  std::string key;
  key.reserve(language.size() + 1 + word.size());
  key.append(language).push_back(':');
  key += unicode::lowerNFC(word);
  {
    std::lock_guard guard(lock_);
    auto hit = cache_.find(key);
    if (hit != cache_.end()) return hit->second;
  }
  bool answer = checker_->isCorrectWord(word, language);
  std::lock_guard guard(lock_);
  cache_.insert_or_assign(std::move(key), answer);
  return answer;
}

void SystemSpellValidator::preload() const {
  if (!checker_) return;
  for (const std::string& language : available_) checker_->preload(language);
}

} // namespace zarn
