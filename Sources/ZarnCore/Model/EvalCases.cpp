#include "Model/EvalCases.h"

#include "Text/LayoutMap.h"
#include "Text/StringMap.h"
#include "Text/Unicode.h"

#include <optional>

namespace zarn {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  while (true) {
    std::size_t end = text.find(separator, begin);
    std::string_view piece =
        text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (keepEmpty || !piece.empty()) pieces.push_back(piece);
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return pieces;
}

// The words of field 4: the pieces between space characters, empty pieces dropped. A space that
// carries a combining mark is one character with it, and no space.
std::vector<std::string_view> words(std::string_view field) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  unicode::forEachCharacter(field, [&](std::string_view c) {
    if (c != " ") return;
    std::size_t at = static_cast<std::size_t>(c.data() - field.data());
    if (at > begin) pieces.push_back(field.substr(begin, at - begin));
    begin = at + 1;
  });
  if (begin < field.size()) pieces.push_back(field.substr(begin));
  return pieces;
}

std::optional<LayoutMap::Script> scriptOfField(std::string_view field) {
  if (field == "en") return LayoutMap::Script::latin;
  if (field == "ru") return LayoutMap::Script::cyrillic;
  return std::nullopt;
}

} // namespace

std::vector<std::string_view> EvalCases::splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view line : split(text, '\n', true)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<EvalCase> EvalCases::parse(std::string_view text) {
  std::vector<EvalCase> cases;
  for (std::string_view line : splitLines(text)) {
    // A comment's first character is "#" itself, not "#" with marks on it (a keycap).
    if (unicode::characterPrefix(line, 1) == "#") continue;
    std::vector<std::string_view> fields = split(line, '\t', true);
    if (fields.size() < 4) continue;
    std::optional<LayoutMap::Script> layout = scriptOfField(fields[1]);
    if (!layout) continue;
    TypingContext context(scriptOfField(fields[2]));
    for (std::string_view word : words(fields[3])) {
      LayoutMap::Script script = LayoutMap::script(word);
      bool expectSwitch = script != LayoutMap::Script::neutral && script != *layout;
      EvalCase item;
      item.category = std::string(fields[0]);
      item.intended = std::string(word);
      item.typed = expectSwitch ? LayoutMap::convert(word, *layout) : std::string(word);
      item.context = context;
      item.expectSwitch = expectSwitch;
      cases.push_back(std::move(item));
    }
  }
  return cases;
}

EvalReport EvalCases::run(std::span<const EvalCase> cases, const Decide& decide) {
  EvalReport report;
  StringMap<std::size_t> index;
  for (const EvalCase& item : cases) {
    auto [it, added] = index.try_emplace(item.category, report.categories.size());
    if (added) report.categories.push_back({item.category, 0, 0});
    EvalReport::Category& category = report.categories[it->second];

    bool switched = decide(item.typed, item.context);
    ++category.total;
    if (switched == item.expectSwitch) ++category.correct;
    if (item.expectSwitch) {
      ++report.switchCases;
      if (!switched) report.misses.push_back(item);
    } else {
      ++report.keepCases;
      if (switched) report.falsePositives.push_back(item);
    }
  }
  return report;
}

std::vector<std::string> EvalCases::lines(std::span<const FeedbackEvent> events) {
  std::vector<std::string> result;
  StringSet used;
  for (const FeedbackEvent& event : events) {
    if (!used.insert(event.word).second) continue;
    std::string_view layout = LayoutMap::script(event.word) == LayoutMap::Script::cyrillic ? "ru" : "en";
    const std::string& text =
        event.expected == FeedbackEvent::Expected::switch_ ? event.converted : event.word;
    std::string line = "personal_";
    line += FeedbackEvent::rawValue(event.kind);
    line += '\t';
    line += layout;
    line += "\t-\t";
    line += text;
    result.push_back(std::move(line));
  }
  return result;
}

} // namespace zarn
