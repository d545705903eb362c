#include "VelloquinApp/Settings.h"

#include "Platform/ApplicationInfo.h"
#include "Platform/Desktop/Simulated/VirtualScheduler.h"

#include "Support/FakeEnvironment.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <limits>

namespace {

using platform::desktop::VirtualScheduler;
using testing_support::FakeEnvironment;
using velloquin::Settings;
using Key = Settings::Key;

std::string readText(const std::filesystem::path& path) {
  std::vector<unsigned char> bytes = testing_support::readFile(path);
  return {bytes.begin(), bytes.end()};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Settings in a configuration folder of the test's own, on a main loop in virtual time.
struct SettingsFileTest : ::testing::Test {
  testing_support::TempDir dir;
  FakeEnvironment environment{{"XDG_CONFIG_HOME", (dir / "config").string()}, {"HOME", dir.path().string()}};
  VirtualScheduler loop;
  std::vector<std::string> lines;

  std::filesystem::path file() const {
    return dir / "config" / (std::string(platform::kApplicationBundleIdentifier) + ".json");
  }
  std::unique_ptr<Settings> open() {
    return Settings::open(loop, environment, [this](std::string_view line) { lines.emplace_back(line); });
  }
};

TEST_F(SettingsFileTest, AFreshUserHasTheDefaultsAndNoFile) {
  auto settings = open();
  EXPECT_EQ(settings->dump(),
            "autoswitch=true singleShift=false splitShift=false optionFix=false doubleCaps=true "
            "yofikator=false pastePlain=false sound=false learn=true englishInTerminals=true "
            "builtInAppRules=true");
  for (std::string_view counter : Settings::counterKeys) EXPECT_EQ(settings->count(counter), 0) << counter;
  EXPECT_EQ(settings->file(), file());
  settings.reset();
  // Defaults are registered, not written.
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(lines.empty());
}

TEST_F(SettingsFileTest, AUsersChangeIsWrittenAtOnceAndReadByTheNextProcessAndTheTool) {
  auto settings = open();
  settings->set(Key::autoswitch, false);
  settings->set(Key::builtInAppRules, false);
  // On disk before anything else runs.
  platform::UserDefaults tool(file());
  EXPECT_EQ(tool.boolean("autoswitch"), false);
  EXPECT_EQ(tool.boolean("builtInAppRules"), false);
  EXPECT_EQ(platform::UserDefaults::suite(platform::kApplicationBundleIdentifier, environment)
                ->boolean("builtInAppRules"),
            false);

  auto next = open();
  EXPECT_FALSE(next->isOn(Key::autoswitch));
  EXPECT_FALSE(next->isOn(Key::builtInAppRules));
  EXPECT_TRUE(next->isOn(Key::learn));
  // The user's alone.
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, CountersAreWrittenAtMostOnceASecondAndAtExit) {
  auto settings = open();
  settings->increment(Settings::charsCount, 6);
  settings->increment(Settings::autoswitchCount);
  EXPECT_EQ(settings->count(Settings::charsCount), 6);
  EXPECT_FALSE(std::filesystem::exists(file())) << "written from inside the increment";
  loop.advance(0.999);
  EXPECT_FALSE(std::filesystem::exists(file()));
  loop.advance(0.001);
  EXPECT_EQ(platform::UserDefaults(file()).integer("stats.chars"), 6);
  EXPECT_EQ(platform::UserDefaults(file()).integer("stats.autoswitch"), 1);

  settings->increment(Settings::charsCount, 5);
  loop.advance(0.5);
  EXPECT_EQ(platform::UserDefaults(file()).integer("stats.chars"), 6);
  settings.reset(); // exit
  EXPECT_EQ(platform::UserDefaults(file()).integer("stats.chars"), 11);

  EXPECT_FALSE(loop.hasPendingTasks());

  auto next = open();
  EXPECT_EQ(next->count(Settings::charsCount), 11);
  EXPECT_EQ(next->count(Settings::autoswitchCount), 1);
}

TEST_F(SettingsFileTest, AnUnreadableFileIsKeptAsideBeforeDefaultsAreWritten) {
  writeText(file(), "{\"autoswitch\": false, \"sound\": tr");
  {
    auto settings = open();
    EXPECT_TRUE(settings->isOn(Key::autoswitch));
    std::filesystem::path aside = file();
    aside += ".damaged";
    EXPECT_EQ(readText(aside), "{\"autoswitch\": false, \"sound\": tr");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not be read: kept as " + aside.string()), std::string::npos) << lines[0];
    settings->set(Key::sound, true);
    EXPECT_EQ(platform::UserDefaults(file()).boolean("sound"), true);
  }
  // A second damaged file does not replace the first one kept.
  writeText(file(), "[]");
  auto again = open();
  std::filesystem::path second = file();
  second += ".2.damaged";
  EXPECT_EQ(readText(second), "[]");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file()) += ".damaged"));
}

TEST_F(SettingsFileTest, WithoutAConfigurationFolderTheValuesLiveInMemory) {
  FakeEnvironment none{{"HOME", "relative"}};
  auto settings = Settings::open(loop, none, [this](std::string_view line) { lines.emplace_back(line); });
  settings->set(Key::sound, true);
  EXPECT_TRUE(settings->isOn(Key::sound));
  EXPECT_EQ(settings->file(), std::nullopt);
  EXPECT_EQ(lines, std::vector<std::string>{"settings kept in memory only: no configuration folder"});
}

TEST(SettingsTest, KeysAreMatchedByTheirExactRawValue) {
  for (Key key : Settings::allKeys) EXPECT_EQ(Settings::key(Settings::rawValue(key)), key);
  for (const char* other : {"Autoswitch", "AUTOSWITCH", "stats.manual", "", "autoswitch "})
    EXPECT_EQ(Settings::key(other), std::nullopt) << other;
}

TEST(SettingsTest, StoredValuesOfAnotherTypeReadAsTheDefault) {
  auto store = std::make_unique<Settings::MemoryStore>();
  store->write({{"autoswitch", std::string("no")},
                {"sound", std::int64_t{1}},
                {"learn", false},
                {"stats.manual", true},
                {"stats.yo", std::int64_t{4}}});
  VirtualScheduler loop;
  Settings settings(std::move(store), loop);
  EXPECT_TRUE(settings.isOn(Key::autoswitch));
  EXPECT_FALSE(settings.isOn(Key::sound));
  EXPECT_FALSE(settings.isOn(Key::learn));
  EXPECT_EQ(settings.count(Settings::manualCount), 0);
  EXPECT_EQ(settings.count(Settings::yoCount), 4);
  settings.increment("stats.doubleCaps", 7);
  EXPECT_EQ(settings.count("stats.doubleCaps"), 7);
}

TEST(SettingsTest, ASettingsWriteCarriesTheUnsavedCountersAndAFailedWriteIsRetried) {
  auto owned = std::make_unique<Settings::MemoryStore>();
  Settings::MemoryStore& store = *owned;
  VirtualScheduler loop;
  std::vector<std::string> lines;
  Settings settings(std::move(owned), loop, [&](std::string_view line) { lines.emplace_back(line); });
  settings.increment(Settings::manualCount);
  settings.set(Key::optionFix, true);
  EXPECT_EQ(store.writes(), 1);
  EXPECT_EQ(store.value("stats.manual"), platform::DefaultsValue(std::int64_t{1}));
  loop.advance(2);
  EXPECT_EQ(store.writes(), 1) << "the counter timer wrote again";

  store.failWrites(1);
  settings.set(Key::sound, true);
  EXPECT_TRUE(settings.isOn(Key::sound));
  EXPECT_TRUE(settings.hasUnsavedValues());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("settings not saved: ", 0), 0u) << lines[0];
  settings.flush();
  EXPECT_FALSE(settings.hasUnsavedValues());
  EXPECT_EQ(store.value("sound"), platform::DefaultsValue(true));
}

} // namespace

namespace {

// A counter near the limit (a file edited by hand, or years of use) stops there.
TEST(SettingsTest, CountersSaturateInsteadOfOverflowing) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  auto store = std::make_unique<Settings::MemoryStore>();
  store->write({{"stats.chars", top - 3}});
  VirtualScheduler loop;
  Settings settings(std::move(store), loop);
  settings.increment(Settings::charsCount, 2);
  EXPECT_EQ(settings.count(Settings::charsCount), top - 1);
  settings.increment(Settings::charsCount, 6);
  EXPECT_EQ(settings.count(Settings::charsCount), top);
  settings.increment(Settings::charsCount);
  EXPECT_EQ(settings.count(Settings::charsCount), top);
}

} // namespace
