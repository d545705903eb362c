// The sounds of tests: the names of the sounds played, in order. Without a sound server (the
// test's choice) nothing is played or recorded and play() says false.
#pragma once

#include "Platform/Desktop/SoundPlayer.h"

#include <string>
#include <vector>

namespace platform::desktop {

class SimulatedSoundPlayer final : public SoundPlayer {
public:
  bool play(Sound sound) override {
    if (!server_) return false;
    played_.emplace_back(soundName(sound));
    return true;
  }

  void setServer(bool server) { server_ = server; }
  const std::vector<std::string>& played() const { return played_; }
  void clear() { played_.clear(); }

private:
  bool server_ = true;
  std::vector<std::string> played_;
};

} // namespace platform::desktop
