// The learned weights come back from the store as JSON text that any program may have written:
// any bytes must read without a crash or be refused, and weights that read are weights the store
// can write again: they encode, and what they encode reads back equal and encodes the same.
#include "Model/Features.h"
#include "Model/LearnedWeights.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<zarn::LearnedWeights> weights = zarn::LearnedWeights::fromJson(text);
  if (!weights) return 0;
  if (!weights->isCompatible()) __builtin_trap();
  std::string json;
  try {
    json = weights->json();
  } catch (const zarn::LearnedWeightsEncodingError&) {
    __builtin_trap(); // read, yet not writable: the store would hold what it cannot save again
  }
  std::optional<zarn::LearnedWeights> back = zarn::LearnedWeights::fromJson(json);
  if (!back || *back != *weights || back->json() != json) __builtin_trap();
  // Judging a word with them never fails, whatever the weights.
  (void)weights->probability(zarn::Features(std::vector<double>(10, 1.0)));
  return 0;
}
