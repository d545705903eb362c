#include "Model/WeightTrainer.h"

#include "Platform/Clock.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zarn {

namespace {

constexpr std::size_t kWeightCount = 10;

// The sample's weight in the loss: a keep sample (a possible false switch) costs more.
double lossWeight(const TrainingSample& sample, double falsePositiveCost) {
  return sample.weight * (sample.shouldSwitch ? 1.0 : falsePositiveCost);
}

// Features always hold ten values; a shorter list (a caller's fault) only loses its missing terms.
std::size_t termCount(const Features& features) { return std::min(kWeightCount, features.values.size()); }

double probability(const std::array<double, kWeightCount>& w, const Features& features) {
  double z = 0;
  for (std::size_t i = 0, n = termCount(features); i < n; ++i) z += w[i] * features.values[i];
  return 1.0 / (1.0 + std::exp(-z));
}

} // namespace

LearnedWeights Trainer::train(std::span<const TrainingSample> samples, std::int64_t epochs, double rate,
                              double l2, double falsePositiveCost, const platform::Clock& clock) {
  std::array<double, kWeightCount> w{};
  double total = 0;
  for (const TrainingSample& sample : samples) total += lossWeight(sample, falsePositiveCost);

  LearnedWeights result;
  result.names = Features::names();
  if (!(total > 0)) {
    result.weights.assign(kWeightCount, 0.0);
    result.threshold = 0.5;
    result.trainedAt = clock.now();
    result.samples = 0;
    return result;
  }

  for (std::int64_t epoch = 0; epoch < epochs; ++epoch) {
    std::array<double, kWeightCount> g{};
    for (const TrainingSample& sample : samples) {
      double y = sample.shouldSwitch ? 1.0 : 0.0;
      double d = lossWeight(sample, falsePositiveCost) * (probability(w, sample.features) - y);
      for (std::size_t i = 0, n = termCount(sample.features); i < n; ++i)
        g[i] += d * sample.features.values[i];
    }
    w[0] = w[0] - rate * (g[0] / total); // the bias is not shrunk
    for (std::size_t i = 1; i < kWeightCount; ++i) w[i] = w[i] - rate * (g[i] / total + l2 * w[i]);
  }

  result.weights.assign(w.begin(), w.end());
  result.trainedAt = clock.now();
  result.samples = static_cast<std::int64_t>(samples.size());
  result.threshold = bestThreshold(result, samples, falsePositiveCost);
  return result;
}

double Trainer::bestThreshold(const LearnedWeights& weights, std::span<const TrainingSample> samples,
                              double falsePositiveCost) {
  std::vector<double> p;
  p.reserve(samples.size());
  for (const TrainingSample& sample : samples) p.push_back(weights.probability(sample.features));

  double best = 0.5;
  double bestCost = 0;
  for (int i = 0; i <= 45; ++i) {
    // One rounding per step, so the last threshold is exactly 0.95.
    double t = std::fma(static_cast<double>(i), 0.01, 0.5);
    double cost = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
      const TrainingSample& sample = samples[k];
      if (!sample.shouldSwitch && p[k] >= t)
        cost += falsePositiveCost * sample.weight;
      else if (sample.shouldSwitch && p[k] < t)
        cost += sample.weight;
    }
    if (i == 0 || cost <= bestCost) {
      best = t;
      bestCost = cost;
    }
  }
  return best;
}

} // namespace zarn
