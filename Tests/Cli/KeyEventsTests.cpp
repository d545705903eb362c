#include "velloquin-cli/KeyEvents.h"

#include <gtest/gtest.h>

namespace {

using cli::UsKey;

TEST(KeyEventsTest, UsKeysHoldTheFourRowsAndThreeWhiteSpaceKeys) {
  const auto& keys = cli::usKeys();
  EXPECT_EQ(keys.size(), 97u);
  struct Case {
    const char* character;
    UsKey key;
  };
  const Case cases[] = {
      {"`", {50, false}},  {"~", {50, true}},  {"1", {18, false}}, {"!", {18, true}},   {"=", {24, false}},
      {"+", {24, true}},   {"q", {12, false}}, {"Q", {12, true}},  {"\\", {42, false}}, {"|", {42, true}},
      {"a", {0, false}},   {"A", {0, true}},   {"'", {39, false}}, {"\"", {39, true}},  {"z", {6, false}},
      {"Z", {6, true}},    {"/", {44, false}}, {"?", {44, true}},  {" ", {49, false}},  {"\n", {36, false}},
      {"\t", {48, false}},
  };
  for (const Case& c : cases) {
    auto it = keys.find(c.character);
    ASSERT_NE(it, keys.end()) << c.character;
    EXPECT_EQ(it->second, c.key) << c.character;
  }
  EXPECT_EQ(keys.count("й"), 0u);
}

TEST(KeyEventsTest, ModifierKeysAndNoEventSource) {
  EXPECT_EQ(cli::leftShift.code, 56);
  EXPECT_EQ(cli::leftShift.flags, 0x20000u);
  EXPECT_EQ(cli::leftShift.device, 0x2u);
  EXPECT_EQ(cli::rightShift.code, 60);
  EXPECT_EQ(cli::rightShift.device, 0x4u);
  EXPECT_EQ(cli::leftOption.code, 58);
  EXPECT_EQ(cli::leftOption.flags, 0x80000u);
  EXPECT_EQ(cli::leftOption.device, 0x20u);
  EXPECT_EQ(cli::KeyEventSource::create(), nullptr);
}

} // namespace
