// Frequency lists ("word count" lines) as the open-model builder reads them: parsing any bytes
// must not crash, must keep only positive counts and words of letters of the asked script, and
// the model trained on what it keeps must score words without crashing.
#include "Model/OpenModel.h"
#include "Text/Unicode.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using Script = zarn::LayoutMap::Script;
  auto ru = zarn::OpenModel::parseFrequencyList(text, Script::cyrillic);
  auto en = zarn::OpenModel::parseFrequencyList(text, Script::latin);
  for (const auto* list : {&ru, &en}) {
    for (const zarn::WordCount& entry : *list) {
      if (entry.count < 1 || entry.word.empty()) std::abort();
      if (zarn::LayoutMap::script(entry.word) != (list == &ru ? Script::cyrillic : Script::latin)) std::abort();
      zarn::unicode::forEachCharacter(entry.word, [](std::string_view c) {
        if (!zarn::unicode::isLetterCharacter(c)) std::abort();
      });
    }
  }
  zarn::OpenModel model = zarn::OpenModel::fromLists(ru, en, {}, 1);
  for (const auto* list : {&ru, &en})
    for (std::size_t i = 0; i < list->size() && i < 16; ++i) {
      const std::string& word = (*list)[i].word;
      if (model.count(word) < 1) std::abort();
      (void)model.score(word);
      (void)model.score(zarn::LayoutMap::convert(word));
    }
  return 0;
}
