// The application's sounds through libcanberra and the freedesktop sound theme, on the sound
// server of the session (PulseAudio, or PipeWire speaking its protocol): "Pop" is the short
// "audio-volume-change" click, "Tink" the "message" notification and "Bottle" the "complete"
// chime. The server is reached at the first sound, and again at a later one when it could not
// be; without a server nothing is played, nothing is printed and play() says false. Main loop's
// thread only; nothing throws.
#pragma once

#include "Platform/Desktop/SoundPlayer.h"

#include <string_view>

struct ca_context;

namespace platform::desktop::canberra {

class CanberraSoundPlayer final : public SoundPlayer {
public:
  CanberraSoundPlayer();
  ~CanberraSoundPlayer() override;
  CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
  CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

  bool play(Sound sound) override;

  // The sound theme's event id of a sound.
  static std::string_view eventID(Sound sound);

private:
  ca_context* context_ = nullptr; // connected, or null until a server is reached
};

} // namespace platform::desktop::canberra
