// The seam's event poster on XTest, on a display connection of its own. Virtual keys go through
// the key table to X key codes; a key's flags are typed by pressing the modifier keys they name
// (Shift; Command as Control, Option as Alt, Control as Super; the right-hand key when only its
// device bit is given), released again after the key's release, so a key has exactly its own
// flags on top of what is held. Characters are typed through spare key codes (KeyPoster); the
// codes get their empty mapping back once no character has been posted for `restoreDelay`, by a
// timer on the main loop (a client reads the new mapping only when it handles the notice of it).
// With a log, every key event is recorded there first, so the event tap knows it: posted keys as
// `ours`, reposted events with their own provenance.
//
// Any thread may call it (the re-typer's worker; the main loop for the spare-code timer); calls
// are serialised. It is destroyed on the main loop's thread; it releases the keys it still holds
// and restores the spare codes. Construction throws X11Error when the display cannot be opened or
// lacks XTest or XKB; afterwards nothing throws.
#pragma once

#include "Platform/Clock.h"
#include "Platform/Desktop/EventPoster.h"
#include "Platform/Desktop/MainLoop.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/KeyPoster.h"
#include "Platform/Desktop/X11/PostedKeyLog.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::x11 {

class X11EventPoster final : public desktop::EventPoster {
public:
  struct Options {
    std::shared_ptr<PostedKeyLog> log;     // null: nothing is recorded (another program's poster)
    desktop::MainLoop* mainLoop = nullptr; // null: spare codes are restored only at the end
    double restoreDelay = 0.5;             // seconds
  };

  // `display` names the display ("" for $DISPLAY).
  X11EventPoster(const std::string& display, Options options, const Clock& clock);
  ~X11EventPoster() override;
  X11EventPoster(const X11EventPoster&) = delete;
  X11EventPoster& operator=(const X11EventPoster&) = delete;

  void postKey(std::uint16_t keyCode, bool down, std::uint64_t flags) override;
  void postText(std::string_view character, bool down) override;
  void repost(const desktop::DesktopEvent& event) override;
  std::vector<std::uint16_t> releaseHeldModifiers() override;
  void restoreModifiers(const std::vector<std::uint16_t>& released) override;

  // Waits until the server has handled every event posted so far.
  void sync();
  // Spare key codes mapped to a character now.
  std::size_t remappedKeys();

private:
  void press(unsigned keycode, bool down, PostedKeyLog::Claim claim);
  void text(std::string_view character, bool down, desktop::Provenance provenance);
  void scheduleRestore();
  void restoreWhenIdle();

  const Clock& clock_;
  Options options_;
  std::mutex mutex_;
  Connection connection_;
  KeyPoster keys_;
  std::vector<unsigned> down_;               // keys this poster holds down, in order of pressing
  std::vector<unsigned> flagKeys_;           // modifiers pressed for the flags of the key down
  std::map<std::string, unsigned> textKeys_; // characters down → the code that types them
  double lastText_ = 0;                      // uptime of the last character posted
  // Main loop's thread only: the pending restore and what its tasks check before they run.
  desktop::MainLoop::TimerID restoreTimer_ = 0;
  std::shared_ptr<X11EventPoster*> self_;
};

} // namespace platform::x11
