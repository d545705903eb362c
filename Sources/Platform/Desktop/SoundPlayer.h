// Short sounds the application plays: "Pop" on an automatic switch, "Tink" and "Bottle" when
// automatic switching is turned on and off. Playing never blocks for long and never fails loudly:
// without a sound server nothing is played and play() says false. Whether a sound should play at
// all is the caller's decision. Main loop's thread only; nothing throws.
#pragma once

#include <string_view>

namespace platform::desktop {

enum class Sound { pop, tink, bottle };

// The application's name of the sound: "Pop", "Tink", "Bottle".
std::string_view soundName(Sound sound);

class SoundPlayer {
public:
  virtual ~SoundPlayer() = default;
  // Starts playing the sound; whether it was handed to a sound server.
  virtual bool play(Sound sound) = 0;
};

} // namespace platform::desktop
