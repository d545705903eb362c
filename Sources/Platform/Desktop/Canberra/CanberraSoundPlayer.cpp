#include "Platform/Desktop/Canberra/CanberraSoundPlayer.h"

#include <canberra.h>

#include <string>

namespace platform::desktop::canberra {

namespace {

// A context connected to the session's sound server; null when there is none.
ca_context* connectedContext() {
  ca_context* context = nullptr;
  if (ca_context_create(&context) != CA_SUCCESS) return nullptr;
  // Only the sound server: the ALSA fallback would hold the sound device, and print its
  // failures on a machine without one.
  ca_context_set_driver(context, "pulse");
  ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Velloquin", CA_PROP_APPLICATION_ID,
                          "org.velloquin.Velloquin", nullptr);
  if (ca_context_open(context) != CA_SUCCESS) {
    ca_context_destroy(context);
    return nullptr;
  }
  return context;
}

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer() {
  if (context_) ca_context_destroy(context_);
}

std::string_view CanberraSoundPlayer::eventID(Sound sound) {
  switch (sound) {
  case Sound::pop: return "audio-volume-change";
  case Sound::tink: return "message";
  case Sound::bottle: return "complete";
  }
  return "";
}

bool CanberraSoundPlayer::play(Sound sound) {
  if (!context_) context_ = connectedContext();
  if (!context_) return false;
  const std::string id(eventID(sound));
  const std::string description(soundName(sound));
  // The theme's sounds are short and come often: the server keeps them.
  const int result =
      ca_context_play(context_, 0, CA_PROP_EVENT_ID, id.c_str(), CA_PROP_EVENT_DESCRIPTION,
                      description.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
  if (result == CA_ERROR_DISCONNECTED || result == CA_ERROR_STATE) {
    // The server went away: connect afresh at the next sound.
    ca_context_destroy(context_);
    context_ = nullptr;
  }
  return result == CA_SUCCESS;
}

} // namespace platform::desktop::canberra
