#include "Model/SystemSpellValidator.h"

#include "Text/Unicode.h"

namespace zarn {

namespace {

// Signs a writer puts before or after a word in running text: quotes on either side; the full
// stop, comma, semicolon, colon, "!", "?" and closing brackets after it; an opening bracket with
// its closing one. A text spell checker does not count them as part of the word. A lone opening
// bracket stays: typed in the Latin layout, "[", "{" and "<" begin many Russian words (х, Х, Б);
// and signs inside a word stay part of it.
constexpr std::string_view kQuotes = "\"'`";
constexpr std::string_view kTrailingSigns = ".,;:!?\"'`";
constexpr std::string_view kOpeners = "([{<";
constexpr std::string_view kClosers = ")]}>";

} // namespace

std::string_view SystemSpellValidator::spellingCore(std::string_view word) noexcept {
  std::string_view core = word;
  for (bool changed = true; changed && !core.empty();) {
    const std::size_t size = core.size();
    const std::size_t last = core.find_last_not_of(kTrailingSigns);
    core = core.substr(0, last == std::string_view::npos ? 0 : last + 1);
    const std::size_t first = core.find_first_not_of(kQuotes);
    core = core.substr(first == std::string_view::npos ? core.size() : first);
    const std::size_t opener = core.empty() ? std::string_view::npos : kOpeners.find(core.front());
    if (opener != std::string_view::npos && core.size() > 2 && core.back() == kClosers[opener]) {
      core = core.substr(1, core.size() - 2);
    } else {
      const std::size_t end = core.find_last_not_of(kClosers);
      core = core.substr(0, end == std::string_view::npos ? 0 : end + 1);
    }
    changed = core.size() != size;
  }
  return core.empty() ? word : core;
}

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
  // The word without the signs at its edges; an abbreviation keeps its full stop ("e.g.", "т.е.").
  const std::string_view core = spellingCore(word);
  bool answer = checker_->isCorrectWord(core, language);
  if (!answer && core.size() < word.size() && word[core.size() + (core.data() - word.data())] == '.')
    answer = checker_->isCorrectWord(std::string(core) + ".", language);
  std::lock_guard guard(lock_);
  cache_.insert_or_assign(std::move(key), answer);
  return answer;
}

void SystemSpellValidator::preload() const {
  if (!checker_) return;
  for (const std::string& language : available_) checker_->preload(language);
}

} // namespace zarn
