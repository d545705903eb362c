// The form lists of the corpus folder and the personal case file are outside files: any bytes
// must read without a crash. Every form word is a non-empty run of letters, already lower case;
// every case-file key is a non-empty text without tabs or line feeds.
#include "Text/Unicode.h"
#include "velloquin-cli/ListFormats.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& word : cli::formListWords(text)) {
    if (word.empty() || word.find('\n') != std::string::npos) __builtin_trap();
    if (!zarn::unicode::isAllLetters(word)) __builtin_trap();
  }
  for (const std::string& key : cli::caseFileKeys(text)) {
    if (key.empty() || key.find('\t') != std::string::npos || key.find('\n') != std::string::npos)
      __builtin_trap();
  }
  std::string_view key = cli::caseLineKey(text);
  if (key.find('\t') != std::string_view::npos || text.find(key) == std::string_view::npos) __builtin_trap();
  return 0;
}
