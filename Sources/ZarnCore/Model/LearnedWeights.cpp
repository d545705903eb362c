#include "Model/LearnedWeights.h"

#include "Platform/Iso8601.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace zarn {

double LearnedWeights::probability(const Features& features) const {
  double z = 0;
  std::size_t n = std::min(weights.size(), features.values.size());
  for (std::size_t i = 0; i < n; ++i) z += weights[i] * features.values[i];
  return 1.0 / (1.0 + std::exp(-z));
}

bool LearnedWeights::isCompatible() const { return names == Features::names() && weights.size() == 10; }

std::string LearnedWeights::json() const {
  // The JSON library would write a non-finite number as null without a word; refuse instead.
  if (!std::isfinite(threshold)) throw LearnedWeightsEncodingError("cannot encode a non-finite threshold");
  for (double w : weights)
    if (!std::isfinite(w)) throw LearnedWeightsEncodingError("cannot encode a non-finite weight");
  nlohmann::json object = nlohmann::json::object();
  object["names"] = names;
  object["samples"] = samples;
  object["threshold"] = threshold;
  object["trainedAt"] = platform::formatISO8601(trainedAt);
  object["weights"] = weights;
  return object.dump(); // std::map-backed objects keep the keys sorted
}

std::optional<LearnedWeights> LearnedWeights::fromJson(std::string_view text) {
  nlohmann::json object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  for (const char* key : {"names", "samples", "threshold", "trainedAt", "weights"})
    if (!object.contains(key)) return std::nullopt;
  const auto& names = object["names"];
  const auto& samples = object["samples"];
  const auto& threshold = object["threshold"];
  const auto& trainedAt = object["trainedAt"];
  const auto& weights = object["weights"];
  if (!names.is_array() || !samples.is_number_integer() || !threshold.is_number() || !trainedAt.is_string() ||
      !weights.is_array())
    return std::nullopt;
  LearnedWeights result;
  for (const auto& name : names) {
    if (!name.is_string()) return std::nullopt;
    result.names.push_back(name.get<std::string>());
  }
  for (const auto& weight : weights) {
    if (!weight.is_number()) return std::nullopt;
    result.weights.push_back(weight.get<double>());
  }
  if (samples.is_number_unsigned() && samples.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
    return std::nullopt;
  result.samples = samples.get<std::int64_t>();
  result.threshold = threshold.get<double>();
  auto date = platform::parseISO8601(trainedAt.get<std::string>());
  if (!date) return std::nullopt;
  result.trainedAt = *date;
  if (result.names != Features::names() || result.weights.size() != result.names.size()) return std::nullopt;
  return result;
}

} // namespace zarn
