#include "Platform/UserDefaults.h"

#include "Support/FakeEnvironment.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using platform::DefaultsValue;
using testing_support::FakeEnvironment;
using platform::UserDefaults;

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::filesystem::path& path) {
  std::vector<unsigned char> bytes = testing_support::readFile(path);
  return {bytes.begin(), bytes.end()};
}

TEST(UserDefaultsTest, ASuiteIsAJsonFileInTheConfigurationFolder) {
  EXPECT_EQ(
      UserDefaults::suiteFile("org.example", FakeEnvironment{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/h"}}),
      std::filesystem::path("/cfg/org.example.json"));
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  EXPECT_EQ(
      UserDefaults::suiteFile("org.example", FakeEnvironment{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/h"}}),
      std::filesystem::path("/h/.config/org.example.json"));
  EXPECT_EQ(UserDefaults::suiteFile("org.example", FakeEnvironment{{"HOME", "/h"}}),
            std::filesystem::path("/h/.config/org.example.json"));
  for (const char* bad : {"", ".", "..", "a/b", "../x"})
    EXPECT_EQ(UserDefaults::suiteFile(bad, FakeEnvironment{{"HOME", "/h"}}), std::nullopt) << bad;
  EXPECT_EQ(UserDefaults::suiteFile(std::string("a\0b", 3), FakeEnvironment{{"HOME", "/h"}}), std::nullopt);
  EXPECT_EQ(UserDefaults::suiteFile("org.example", FakeEnvironment{{"HOME", "relative"}}), std::nullopt);
}

TEST(UserDefaultsTest, ReadsValuesOfTheirOwnTypeOnly) {
  testing_support::TempDir dir;
  writeText(dir / "s.json", R"({"on": true, "off": false, "n": 7, "big": 18446744073709551615, "x": 0.5,
                                "t": "text", "null": null, "list": [1], "obj": {"a": 1}})");
  UserDefaults defaults(dir / "s.json");
  EXPECT_EQ(defaults.boolean("on"), true);
  EXPECT_EQ(defaults.boolean("off"), false);
  EXPECT_EQ(defaults.boolean("n"), std::nullopt);
  EXPECT_EQ(defaults.boolean("t"), std::nullopt);
  EXPECT_EQ(defaults.boolean("missing"), std::nullopt);
  EXPECT_EQ(defaults.integer("n"), 7);
  EXPECT_EQ(defaults.integer("on"), std::nullopt);
  EXPECT_EQ(defaults.integer("x"), std::nullopt);
  EXPECT_EQ(defaults.object("x"), DefaultsValue(0.5));
  EXPECT_EQ(defaults.object("big"), DefaultsValue(18446744073709551615.0));
  EXPECT_EQ(defaults.object("t"), DefaultsValue(std::string("text")));
  for (const char* other : {"null", "list", "obj"}) EXPECT_EQ(defaults.object(other), std::nullopt) << other;
}

TEST(UserDefaultsTest, AnythingButAJsonObjectHoldsNoValues) {
  testing_support::TempDir dir;
  const char* texts[] = {"", "not json", "[true]", "true", "{\"on\": tru", "\xff\xfe"};
  for (const char* text : texts) {
    writeText(dir / "s.json", text);
    UserDefaults defaults(dir / "s.json");
    EXPECT_EQ(defaults.object("on"), std::nullopt) << text;
    EXPECT_EQ(defaults.fileState(), UserDefaults::FileState::unreadable) << text;
  }
  EXPECT_EQ(UserDefaults(dir / "missing.json").object("on"), std::nullopt);
  EXPECT_EQ(UserDefaults(dir / "missing.json").fileState(), UserDefaults::FileState::absent);
  std::filesystem::create_directory(dir / "folder.json");
  EXPECT_EQ(UserDefaults(dir / "folder.json").object("on"), std::nullopt);
  EXPECT_EQ(UserDefaults(dir / "folder.json").fileState(), UserDefaults::FileState::unreadable);
  writeText(dir / "s.json", "{}");
  EXPECT_EQ(UserDefaults(dir / "s.json").fileState(), UserDefaults::FileState::read);
}

TEST(UserDefaultsTest, SeveralValuesGoInOneWrite) {
  testing_support::TempDir dir;
  UserDefaults defaults(dir / "s.json");
  const std::pair<std::string, DefaultsValue> values[] = {{"a", true}, {"n", std::int64_t{3}}};
  defaults.set(values);
  UserDefaults again(dir / "s.json");
  EXPECT_EQ(again.boolean("a"), true);
  EXPECT_EQ(again.integer("n"), 3);
  // Nothing to write leaves a missing file missing.
  UserDefaults empty(dir / "none.json");
  empty.set(std::span<const std::pair<std::string, DefaultsValue>>{});
  EXPECT_FALSE(std::filesystem::exists(dir / "none.json"));
}

TEST(UserDefaultsTest, WritesReplaceTheFileAndKeepOtherValues) {
  testing_support::TempDir dir;
  const std::filesystem::path file = dir / "config" / "suite.json";
  {
    UserDefaults defaults(file);
    defaults.set("autoswitch", false);
    defaults.set("stats.chars", std::int64_t{7});
    defaults.set("name", std::string("x"));
    EXPECT_EQ(defaults.boolean("autoswitch"), false);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir / "config"))
    EXPECT_EQ(entry.path(), file) << "left behind: " << entry.path();

  // A value of a type the store does not read survives a write of another key.
  std::string text = readText(file);
  text.insert(text.find('{') + 1, "\"list\": [1, 2],");
  writeText(file, text);
  UserDefaults again(file);
  EXPECT_EQ(again.boolean("autoswitch"), false);
  EXPECT_EQ(again.integer("stats.chars"), 7);
  again.set("stats.chars", std::int64_t{8});
  again.remove("name");
  again.remove("never there");

  UserDefaults third(file);
  EXPECT_EQ(third.integer("stats.chars"), 8);
  EXPECT_EQ(third.object("name"), std::nullopt);
  EXPECT_NE(readText(file).find("\"list\": ["), std::string::npos);
}

TEST(UserDefaultsTest, AFailedWriteChangesNothing) {
  testing_support::TempDir dir;
  writeText(dir / "plain", "");
  // The folder cannot be made: a file stands in its place.
  UserDefaults defaults(dir / "plain" / "suite.json");
  EXPECT_THROW(defaults.set("a", std::int64_t{2}), std::system_error);
  EXPECT_EQ(defaults.object("a"), std::nullopt);
}

} // namespace
