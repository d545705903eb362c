// What the n-gram layer must give a word for the whole decision stack to decide it right, found by
// running the real ensemble (the spell validator and the open model the setup leaves) on the word
// with stand-in n-gram scores.
//
// The n-gram layer reaches the ensemble only through its decision and the two scores, and the
// ensemble reacts to the lead d = typed − converted in three bands: d ≤ −2 (the layer switches),
// −1 ≤ d ≤ 2 (it keeps) and d ≥ 3 (it keeps and the conversion trails too far for a spell-check
// switch). For a real word w with lead L = score(w) − score(convert(w)), typing w is the event
// "keep" with d = L, and typing convert(w) the event "switch" with d = −L; in both the final
// decision only gets better as L grows. So each event asks for L to reach one of a few values:
// `right` for w typed as it is (−1 or 3), `wrong` for w typed in the other layout (−2 or 2), or
// nothing when every band decides it alike (the spell checker or the open model settle it, or no
// band gets it right). Thread-safe: the validator caches under its lock; nothing else changes.
#pragma once

#include "Model/LayoutModel.h"
#include "Model/OpenModel.h"
#include "Text/StringMap.h"

#include <memory>
#include <optional>
#include <string_view>

namespace tools {

struct StackNeeds {
  std::optional<double> right; // the least lead that keeps the word typed as it is
  std::optional<double> wrong; // the least lead that switches it typed in the other layout
  friend bool operator==(const StackNeeds&, const StackNeeds&) = default;
};

class StackOracle {
public:
  // `known`: the words the database holds as known words when the learned base is in use (the
  // setup's Russian word list), lower-case.
  StackOracle(std::shared_ptr<const zarn::WordValidator> validator,
              std::shared_ptr<const zarn::OpenModel> open, std::shared_ptr<const zarn::StringSet> known);

  // `word`: lower-case, a word of its script.
  StackNeeds needs(std::string_view word) const;

private:
  // Whether the ensemble switches `typed` when the n-gram lead typed − converted is `lead`.
  bool switches(std::string_view typed, std::int64_t lead) const;

  std::shared_ptr<const zarn::WordValidator> validator_;
  std::shared_ptr<const zarn::OpenModel> open_;
  std::shared_ptr<const zarn::StringSet> known_;
};

} // namespace tools
