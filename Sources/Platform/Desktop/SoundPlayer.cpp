#include "Platform/Desktop/SoundPlayer.h"

namespace platform::desktop {

std::string_view soundName(Sound sound) {
  switch (sound) {
  case Sound::pop: return "Pop";
  case Sound::tink: return "Tink";
  case Sound::bottle: return "Bottle";
  }
  return "";
}

} // namespace platform::desktop
