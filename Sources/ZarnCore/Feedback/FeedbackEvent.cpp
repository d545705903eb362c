#include "Feedback/FeedbackEvent.h"

#include "Text/LayoutMap.h"

namespace zarn {

FeedbackEvent FeedbackEvent::make(Kind kind, std::string word, std::string app, double date) {
  std::string converted = LayoutMap::convert(word);
  Expected expected = kind == Kind::manualSwitch ? Expected::switch_ : Expected::keep;
  return FeedbackEvent(date, std::move(word), std::move(converted), std::move(app), kind, expected);
}

std::string_view FeedbackEvent::rawValue(Kind kind) {
  switch (kind) {
  case Kind::undoAutoswitch: return "undo_auto";
  case Kind::backspaceAfterAutoswitch: return "backspace_after_auto";
  case Kind::manualSwitch: return "manual_switch";
  }
  return "manual_switch";
}

std::string_view FeedbackEvent::rawValue(Expected expected) {
  return expected == Expected::keep ? "keep" : "switch";
}

std::optional<FeedbackEvent::Kind> FeedbackEvent::kindFromRawValue(std::string_view text) {
  for (Kind kind : {Kind::undoAutoswitch, Kind::backspaceAfterAutoswitch, Kind::manualSwitch})
    if (rawValue(kind) == text) return kind;
  return std::nullopt;
}

std::optional<FeedbackEvent::Expected> FeedbackEvent::expectedFromRawValue(std::string_view text) {
  for (Expected expected : {Expected::keep, Expected::switch_})
    if (rawValue(expected) == text) return expected;
  return std::nullopt;
}

} // namespace zarn
