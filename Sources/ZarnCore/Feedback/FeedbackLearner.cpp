#include "Feedback/FeedbackLearner.h"

#include <array>

namespace zarn {

std::optional<FeedbackEvent::Expected> FeedbackLearner::rule(std::span<const FeedbackEvent> events) {
  std::array<long long, 3> counts{};
  std::optional<FeedbackEvent::Expected> result;
  for (const FeedbackEvent& event : events) {
    long long& count = counts[static_cast<std::size_t>(event.kind)];
    ++count;
    if (count >= threshold(event.kind)) result = event.expected;
  }
  return result;
}

} // namespace zarn
