// Fits the ten learned weights to labelled decisions by full-batch gradient descent on a
// weighted logistic loss in which a false switch costs `falsePositiveCost` times a miss, then
// picks the switch threshold (0.50 … 0.95 in steps of 0.01) with the least weighted cost, ties
// going to the higher one. Never fails: input without any positive total weight gives zero
// weights with threshold 0.5; refusing unusable input is the caller's job.
#pragma once

#include "Model/LearnedWeights.h"

#include <cstdint>
#include <span>
#include <utility>

namespace platform {
class Clock;
}

namespace zarn {

struct TrainingSample {
  Features features;
  bool shouldSwitch = false; // the word must be switched
  double weight = 1;         // how much this example counts

  TrainingSample(Features features, bool shouldSwitch, double weight)
      : features(std::move(features)), shouldSwitch(shouldSwitch), weight(weight) {}
};

class Trainer {
public:
  Trainer() = delete;

  // `trainedAt` is the clock's wall time when training ends; `samples` counts every sample given.
  static LearnedWeights train(std::span<const TrainingSample> samples, std::int64_t epochs, double rate,
                              double l2, double falsePositiveCost, const platform::Clock& clock);
  static double bestThreshold(const LearnedWeights& weights, std::span<const TrainingSample> samples,
                              double falsePositiveCost);
};

} // namespace zarn
