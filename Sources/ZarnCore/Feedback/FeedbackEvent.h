// One correction the user made, as the journal records it: when, the word as typed and
// converted, the application in front, what the user did and what the system should have done.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarn {

struct FeedbackEvent {
  enum class Kind { undoAutoswitch, backspaceAfterAutoswitch, manualSwitch };
  enum class Expected { keep, switch_ };

  double date = 0; // seconds since 1970, UTC
  std::string word;
  std::string converted;
  std::string app;
  Kind kind = Kind::manualSwitch;
  Expected expected = Expected::switch_;

  FeedbackEvent() = default;
  FeedbackEvent(double date, std::string word, std::string converted, std::string app, Kind kind,
                Expected expected)
      : date(date), word(std::move(word)), converted(std::move(converted)), app(std::move(app)), kind(kind),
        expected(expected) {}
  // The event the engine records: converted through the layout map; a manual switch expects a
  // switch, the two other kinds a keep.
  static FeedbackEvent make(Kind kind, std::string word, std::string app, double date);

  static std::string_view rawValue(Kind kind);
  static std::string_view rawValue(Expected expected);
  static std::optional<Kind> kindFromRawValue(std::string_view text);
  static std::optional<Expected> expectedFromRawValue(std::string_view text);

  friend bool operator==(const FeedbackEvent&, const FeedbackEvent&) = default;
};

} // namespace zarn
