// Sounds through libcanberra: on a sound server with a null sink they play, and without a
// server they fail quietly.
#include "Platform/Desktop/Canberra/CanberraSoundPlayer.h"

#include "Support/ChildProcess.h"
#include "Support/SessionServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::desktop::Sound;
using platform::desktop::canberra::CanberraSoundPlayer;
using testing_support::NullSinkSoundServer;
using testing_support::TempDir;

// The client side of the sound server keeps its files (a cookie, a runtime folder) in a scratch
// home, never the user's.
class CanberraSoundPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* folder : {"home", "runtime"}) std::filesystem::create_directories(scratch_ / folder);
    std::filesystem::permissions(scratch_ / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (scratch_ / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (scratch_ / "runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "home/.config").c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", (scratch_ / "runtime").c_str(), 1);
  }
  TempDir scratch_;
};

TEST_F(CanberraSoundPlayerTest, PlaysOnANullSink) {
  if (!NullSinkSoundServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
  NullSinkSoundServer server;
  ::setenv("PULSE_SERVER", server.address().c_str(), 1);
  CanberraSoundPlayer player;
  EXPECT_TRUE(player.play(Sound::pop));
  EXPECT_TRUE(player.play(Sound::tink));
  EXPECT_TRUE(player.play(Sound::bottle));
  // They reached the server, which keeps the theme's sounds once played (uploads finish after
  // play() returns).
  auto cached = [&] {
    return testing_support::runChild(
               "/usr/bin/pactl", {"--server=" + server.address(), "list", "samples", "short"},
               {{"HOME", std::getenv("HOME")}, {"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")}})
        .out;
  };
  const std::vector<const char*> ids{"audio-volume-change", "message", "complete"};
  auto allCached = [&](const std::string& samples) {
    return std::all_of(ids.begin(), ids.end(),
                       [&](const char* id) { return samples.find(id) != std::string::npos; });
  };
  // Each upload finishes on its own: wait for all of them, generously, since a loaded machine
  // is slow and only a failure waits it out. The pause only spaces the queries out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string samples = cached();
  while (!allCached(samples) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    samples = cached();
  }
  for (const char* id : ids) EXPECT_NE(samples.find(id), std::string::npos) << id << " in\n" << samples;
}

TEST_F(CanberraSoundPlayerTest, WithoutAServerNothingPlaysAndNothingIsSaid) {
  // A server address that nobody answers: no server is started in its place either.
  ::setenv("PULSE_SERVER", ("unix:" + (scratch_ / "nobody").string()).c_str(), 1);
  CanberraSoundPlayer player;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(player.play(Sound::pop));
  EXPECT_FALSE(player.play(Sound::tink));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A sound missing from the theme would fail as quietly as a missing server.
TEST(CanberraSoundPlayer, EverySoundIsInTheFreedesktopTheme) {
  const std::filesystem::path theme = "/usr/share/sounds/freedesktop/stereo";
  if (!std::filesystem::exists(theme)) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  for (Sound sound : {Sound::pop, Sound::tink, Sound::bottle})
    EXPECT_TRUE(std::filesystem::exists(theme / (std::string(CanberraSoundPlayer::eventID(sound)) + ".oga")))
        << platform::desktop::soundName(sound);
}

} // namespace
