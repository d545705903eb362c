// Evaluation case files and what is done with them. A case line is four tab-separated fields
// (category, layout "en"/"ru", previous-word script "en"/"ru" or anything else for none, and
// space-separated words as meant); further fields are ignored, empty lines and lines starting
// with "#" are comments, and lines that do not fit are skipped. A line's trailing carriage return
// is dropped, so a file saved with CRLF line ends reads the same words. Nothing here throws.
#pragma once

#include "Feedback/FeedbackEvent.h"
#include "Model/EvalCase.h"
#include "Model/EvalReport.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

class EvalCases {
public:
  // Typed word and context in; true when the word is to be switched.
  using Decide = std::function<bool(const std::string& typed, const TypingContext& context)>;

  EvalCases() = delete;

  // The lines of a case file: split at line feeds, one trailing carriage return dropped, empty
  // lines dropped. The views point into `text`.
  static std::vector<std::string_view> splitLines(std::string_view text);

  // One case per word of every usable line, in order.
  static std::vector<EvalCase> parse(std::string_view text);
  static EvalReport run(std::span<const EvalCase> cases, const Decide& decide);
  // Case lines (without line ends) implied by journal events, oldest first; the first event of
  // each word decides, later ones for the same word are skipped.
  static std::vector<std::string> lines(std::span<const FeedbackEvent> events);
};

} // namespace zarn
