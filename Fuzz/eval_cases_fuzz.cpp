// Case files come from the user's evaluation folder: any bytes must parse without a crash, and
// every case must be one word of its line, converted character for character.
#include "Model/EvalCases.h"
#include "Text/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<zarn::EvalCase> cases = zarn::EvalCases::parse(text);
  for (const zarn::EvalCase& item : cases) {
    if (item.intended.empty() || item.intended.find_first_of("\t\n") != std::string::npos) __builtin_trap();
    // A space may stand in a word only as the base of a combining mark, never as a character.
    for (std::string_view c : zarn::unicode::characters(item.intended))
      if (c == " ") __builtin_trap();
    if (item.category.find_first_of("\t\n") != std::string::npos) __builtin_trap();
    if (item.expectSwitch &&
        zarn::unicode::characterCount(item.typed) != zarn::unicode::characterCount(item.intended))
      __builtin_trap();
    if (!item.expectSwitch && item.typed != item.intended) __builtin_trap();
  }
  bool flip = false;
  zarn::EvalReport report = zarn::EvalCases::run(cases, [&](const std::string&, const zarn::TypingContext&) {
    flip = !flip;
    return flip;
  });
  if (report.switchCases + report.keepCases != static_cast<std::int64_t>(cases.size())) __builtin_trap();
  for (double measure : {report.recall(), report.falsePositiveRate(), report.accuracy()})
    if (!(measure >= 0 && measure <= 1)) __builtin_trap();
  return 0;
}
