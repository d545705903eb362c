#include "velloquin-cli/ListFormats.h"

#include "Model/EvalCases.h"
#include "Text/Unicode.h"

namespace cli {

std::vector<std::string> formListWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    if (line.empty()) continue;
    std::string word = zarn::unicode::lower(line);
    if (zarn::unicode::isAllLetters(word)) words.push_back(std::move(word));
  }
  return words;
}

std::string_view caseLineKey(std::string_view line) {
  while (!line.empty() && line.back() == '\t') line.remove_suffix(1);
  std::size_t tab = line.rfind('\t');
  return tab == std::string_view::npos ? line : line.substr(tab + 1);
}

zarn::StringSet caseFileKeys(std::string_view text) {
  zarn::StringSet keys;
  for (std::string_view line : zarn::EvalCases::splitLines(text))
    if (std::string_view key = caseLineKey(line); !key.empty()) keys.insert(zarn::unicode::nfc(key));
  return keys;
}

} // namespace cli
