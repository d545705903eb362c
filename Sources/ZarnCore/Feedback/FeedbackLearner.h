// Decides whether one word's corrections add up to a rule: always keep the word, or always
// switch it. Each kind of correction counts separately against its threshold (an undo once, a
// Backspace after a switch or a manual fix twice); the last event whose kind has reached its
// threshold decides. Pure functions; nothing throws.
#pragma once

#include "Feedback/FeedbackEvent.h"

#include <optional>
#include <span>

namespace zarn {

class FeedbackLearner {
public:
  FeedbackLearner() = delete;

  // Events of that kind that make a rule.
  static constexpr int threshold(FeedbackEvent::Kind kind) {
    switch (kind) {
    case FeedbackEvent::Kind::undoAutoswitch: return 1;
    case FeedbackEvent::Kind::backspaceAfterAutoswitch: return 2;
    case FeedbackEvent::Kind::manualSwitch: return 2;
    }
    return 2;
  }

  // One word's journal events, oldest first; none while no kind has reached its threshold.
  static std::optional<FeedbackEvent::Expected> rule(std::span<const FeedbackEvent> events);
};

} // namespace zarn
