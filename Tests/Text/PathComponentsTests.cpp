#include "Text/PathComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(PathComponents, LastPathComponentFollowsThePlatformRules) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/local/bin/tool", "tool"},
      {"/usr/local/bin/", "bin"},
      {"/usr//bin///", "bin"},
      {"/", "/"},
      {"////", "/"},
      {"", ""},
      {"tool", "tool"},
      {"tool/", "tool"},
      {"a b/c d", "c d"},
  };
  for (const auto& [path, component] : cases)
    EXPECT_EQ(zarn::path::lastPathComponent(path), component) << '"' << path << '"';
}
