#include "Model/LearnedWeights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zarn::Features;
using zarn::LearnedWeights;

namespace {

LearnedWeights sample() {
  LearnedWeights w;
  w.names = Features::names();
  w.weights = {-0.5, 1.25, -2, 0.1, 3, -3, 0.75, 0, 1e-9, 42};
  w.threshold = 0.62;
  w.trainedAt = 1736000000; // 2025-01-04T14:13:20Z
  w.samples = 1234;
  return w;
}

} // namespace

TEST(LearnedWeights, Probability) {
  LearnedWeights w = sample();
  w.weights.assign(10, 0);
  Features f({1, 3, 1, 0, 0.5, 1, -1, 1, 0, -3});
  EXPECT_EQ(w.probability(f), 0.5);
  w.weights = {1, 2};
  // Only the positions both lists have count: z = 1·1 + 2·3.
  EXPECT_DOUBLE_EQ(w.probability(f), 1 / (1 + std::exp(-7.0)));
}

TEST(LearnedWeights, Compatibility) {
  LearnedWeights w = sample();
  EXPECT_TRUE(w.isCompatible());
  w.weights.pop_back();
  EXPECT_FALSE(w.isCompatible());
  w = sample();
  std::swap(w.names[0], w.names[1]);
  EXPECT_FALSE(w.isCompatible());
}

TEST(LearnedWeights, JsonIsCompactWithSortedKeys) {
  LearnedWeights w = sample();
  w.weights = {1, -0.5, 0, 0, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(w.json(),
            "{\"names\":[\"bias\",\"ngram_delta\",\"typed_known\",\"converted_known\",\"typed_valid\","
            "\"converted_valid\",\"context\",\"short\",\"all_caps\",\"open_delta\"],\"samples\":1234,"
            "\"threshold\":0.62,\"trainedAt\":\"2025-01-04T14:13:20Z\",\"weights\":[1.0,-0.5,0.0,0.0,"
            "0.0,0.0,0.0,0.0,0.0,2.0]}");
}

TEST(LearnedWeights, JsonRoundTrip) {
  LearnedWeights w = sample();
  EXPECT_EQ(LearnedWeights::fromJson(w.json()), w);
  // Key order and spacing do not matter.
  std::string spaced =
      "{ \"weights\" : [0,0,0,0,0,0,0,0,0,0], \"trainedAt\": \"2025-01-04T14:13:20Z\",\n"
      "  \"threshold\": 0.5, \"samples\": 7, \"names\": [\"bias\",\"ngram_delta\",\"typed_known\","
      "\"converted_known\",\"typed_valid\",\"converted_valid\",\"context\",\"short\",\"all_caps\","
      "\"open_delta\"] }";
  auto read = LearnedWeights::fromJson(spaced);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->samples, 7);
  EXPECT_EQ(read->trainedAt, 1736000000);
}

TEST(LearnedWeights, FromJsonRejects) {
  auto edit = [](auto change) {
    LearnedWeights w = sample();
    change(w);
    return w;
  };
  std::string good = sample().json();
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::vector<std::string> bad = {
      "",
      "[]",
      "{\"names\":[]}",
      edit([](LearnedWeights& w) { std::swap(w.names[2], w.names[3]); }).json(),
      edit([](LearnedWeights& w) { w.weights.pop_back(); }).json(),   // nine weights
      edit([](LearnedWeights& w) { w.weights.push_back(1); }).json(), // eleven
      replace("2025-01-04T14:13:20Z", "2025-01-04T14:13:20.5Z"),      // fractional seconds
      replace("2025-01-04T14:13:20Z", "2025-01-04"),
      replace("\"samples\":1234", "\"samples\":\"1234\""),
      replace("\"samples\":1234,", ""),
      replace("0.62", "\"0.62\""),
      good + "x",
  };
  for (const std::string& text : bad) EXPECT_EQ(LearnedWeights::fromJson(text), std::nullopt) << text;
}

TEST(LearnedWeights, JsonRefusesNonFiniteNumbers) {
  for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    LearnedWeights w = sample();
    w.threshold = value;
    EXPECT_THROW(w.json(), zarn::LearnedWeightsEncodingError);
    w = sample();
    w.weights[4] = value;
    EXPECT_THROW(w.json(), zarn::LearnedWeightsEncodingError);
  }
}
