#include "Model/WeightTrainer.h"

#include "Support/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zarn;

namespace {

constexpr double kNow = 1'700'000'000;

Features features(double bias, double second = 0) {
  std::vector<double> values(10, 0.0);
  values[0] = bias;
  values[1] = second;
  return Features(values);
}

// A sample whose probability under unitWeights() is exactly p (up to rounding).
TrainingSample withProbability(double p, bool shouldSwitch, double weight = 1) {
  return TrainingSample(features(0, std::log(p / (1 - p))), shouldSwitch, weight);
}

LearnedWeights unitWeights() {
  LearnedWeights weights;
  weights.names = Features::names();
  weights.weights = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  return weights;
}

LearnedWeights train(const std::vector<TrainingSample>& samples, std::int64_t epochs, double l2 = 0.001,
                     double cost = 4) {
  testing_support::FakeClock clock(kNow);
  return Trainer::train(samples, epochs, 0.5, l2, cost, clock);
}

} // namespace

// Bias-only features, one switch and one keep sample, cost 4: the loss is least where
// p = 1 / (1 + 4), so the bias settles at ln(1/4); every threshold then only misses the switch
// sample, and ties go to the highest threshold.
TEST(Trainer, WorkedExample) {
  std::vector<TrainingSample> samples = {TrainingSample(features(1), true, 1),
                                         TrainingSample(features(1), false, 1)};
  LearnedWeights result = train(samples, 400);
  EXPECT_EQ(result.names, Features::names());
  ASSERT_EQ(result.weights.size(), 10u);
  EXPECT_NEAR(result.weights[0], std::log(0.25), 1e-12);
  EXPECT_NEAR(result.weights[0], -1.386294361, 1e-9);
  for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(result.weights[i], 0.0) << i;
  EXPECT_NEAR(result.probability(features(1)), 0.2, 1e-12);
  EXPECT_EQ(result.threshold, 0.95);
  EXPECT_EQ(result.samples, 2);
  EXPECT_EQ(result.trainedAt, kNow);
  EXPECT_TRUE(result.isCompatible());
}

TEST(Trainer, WithoutPositiveTotalWeightGivesZeroWeights) {
  const std::vector<std::vector<TrainingSample>> inputs = {
      {},
      {TrainingSample(features(1), true, 0), TrainingSample(features(1, 3), false, 0)},
      {TrainingSample(features(1), true, -1)},
      {TrainingSample(features(1), true, std::nan(""))},
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    LearnedWeights result = train(inputs[i], 400);
    EXPECT_EQ(result.names, Features::names()) << i;
    EXPECT_EQ(result.weights, std::vector<double>(10, 0.0)) << i;
    EXPECT_EQ(result.threshold, 0.5) << i;
    EXPECT_EQ(result.samples, 0) << i;
    EXPECT_EQ(result.trainedAt, kNow) << i;
  }
}

TEST(Trainer, ZeroEpochsLeaveEveryProbabilityAtOneHalf) {
  struct Case {
    double switchWeight, keepWeight, cost, threshold;
  };
  // 0.5 costs cost × keep weight (every keep sample switched); anything higher costs the switch
  // weight (every switch sample missed), and ties go up.
  const std::vector<Case> cases = {{5, 1, 4, 0.5}, {4, 1, 4, 0.95}, {1, 1, 4, 0.95}, {1, 1, 0.5, 0.5}};
  for (const Case& c : cases) {
    std::vector<TrainingSample> samples = {TrainingSample(features(1, 2), true, c.switchWeight),
                                           TrainingSample(features(1, -2), false, c.keepWeight)};
    LearnedWeights result = train(samples, 0, 0.001, c.cost);
    EXPECT_EQ(result.weights, std::vector<double>(10, 0.0));
    EXPECT_EQ(result.samples, 2);
    EXPECT_EQ(result.threshold, c.threshold) << c.switchWeight << " " << c.keepWeight << " " << c.cost;
  }
}

TEST(Trainer, SamplesCountsEveryGivenSample) {
  std::vector<TrainingSample> samples = {TrainingSample(features(1), true, 1),
                                         TrainingSample(features(1), false, 0),
                                         TrainingSample(features(1), false, 1)};
  EXPECT_EQ(train(samples, 3).samples, 3);
}

TEST(Trainer, L2ShrinksFeatureWeightsButNeverTheBias) {
  // The same value in the bias and in the second feature: both get the same gradient, so without
  // l2 they move together, and with l2 only the feature weight is held back.
  std::vector<TrainingSample> samples = {TrainingSample(features(1, 1), true, 3),
                                         TrainingSample(features(1, 1), false, 1)};
  LearnedWeights plain = train(samples, 50, 0.0, 1);
  EXPECT_EQ(plain.weights[0], plain.weights[1]);
  EXPECT_GT(plain.weights[0], 0.0);

  LearnedWeights shrunk = train(samples, 50, 0.1, 1);
  EXPECT_LT(shrunk.weights[1], shrunk.weights[0]);
  EXPECT_GT(shrunk.weights[1], 0.0);

  // With bias-only features l2 has nothing to shrink: the worked example ends the same.
  std::vector<TrainingSample> biasOnly = {TrainingSample(features(1), true, 1),
                                          TrainingSample(features(1), false, 1)};
  EXPECT_EQ(train(biasOnly, 400, 0.0).weights, train(biasOnly, 400, 0.5).weights);
}

TEST(Trainer, OneEpochFollowsTheGradient) {
  // From zero weights every p is 0.5: g = Σ c·(0.5 − y)·x, W = Σ c; w = −rate·g/W.
  std::vector<TrainingSample> samples = {TrainingSample(features(1, 2), true, 1),
                                         TrainingSample(features(1, 1), false, 2)};
  // c = 1 and 2 × cost 4 = 8; W = 9; g0 = −0.5 + 4 = 3.5; g1 = −1 + 4 = 3.
  LearnedWeights result = train(samples, 1, 0.001, 4);
  EXPECT_DOUBLE_EQ(result.weights[0], -0.5 * 3.5 / 9);
  EXPECT_DOUBLE_EQ(result.weights[1], -0.5 * 3.0 / 9);
  EXPECT_EQ(result.threshold, Trainer::bestThreshold(result, samples, 4));
}

TEST(Trainer, BestThresholdPicksTheLeastCostAndTiesGoUp) {
  LearnedWeights weights = unitWeights();
  // No samples: every threshold costs 0, the last one, exactly 0.95, is kept.
  EXPECT_EQ(Trainer::bestThreshold(weights, {}, 4), 0.95);

  struct Case {
    std::vector<TrainingSample> samples;
    double cost;
    double threshold;
  };
  const std::vector<Case> cases = {
      // A keep sample at 0.595 is switched up to 0.59; a switch sample at 0.615 is missed from 0.62:
      // 0.60 and 0.61 both cost nothing, and the later one wins.
      {{withProbability(0.595, false), withProbability(0.615, true)}, 4, 0.61},
      // A false switch costs 4, a miss 1: better to miss the switch sample at 0.805 than to switch
      // the keep sample at 0.9; above 0.9 only the miss is left, through 0.95.
      {{withProbability(0.9, false), withProbability(0.805, true)}, 4, 0.95},
      // With cost 0.5 the false switch is cheaper than the miss: through 0.80 only it costs.
      {{withProbability(0.9, false), withProbability(0.805, true)}, 0.5, 0.8},
      // Sample weights count: missing a switch sample of weight 2 at 0.705 costs more than the
      // false switch (cost 1) of the keep sample at 0.75.
      {{withProbability(0.75, false), withProbability(0.705, true, 2)}, 1, 0.7},
      // A probability at or above the threshold switches: 0.5 itself is switched at 0.50.
      {{withProbability(0.5, true)}, 4, 0.5},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_DOUBLE_EQ(Trainer::bestThreshold(weights, cases[i].samples, cases[i].cost), cases[i].threshold)
        << i;
}

TEST(Trainer, ThresholdStepsAreOneFusedMultiplyAddEach) {
  // Each candidate is fma(i, 0.01, 0.5): a keep sample just below a step and a switch sample just
  // above it make that step the only one without cost.
  for (int i = 0; i <= 45; ++i) {
    double step = std::fma(static_cast<double>(i), 0.01, 0.5);
    std::vector<TrainingSample> samples = {withProbability(step - 0.005, false),
                                           withProbability(step + 0.005, true)};
    EXPECT_EQ(Trainer::bestThreshold(unitWeights(), samples, 4), step) << i;
  }
  EXPECT_EQ(std::fma(45.0, 0.01, 0.5), 0.95);
}
