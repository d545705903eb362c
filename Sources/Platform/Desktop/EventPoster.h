// Synthetic keyboard events: what the re-typer (and the tool's test typing) posts. Posted events
// reach the focused application and come back through this process's event tap with the
// poster's provenance: `ours` for the application's poster, `tool` for another program's.
//
// A posted key applies its own flags on top of the modifiers that are logically down at that
// moment, as the X server's XTest does: a key posted while the user holds Shift arrives shifted.
// So a poster that must type exactly releases the held modifiers first and restores them after
// (releaseHeldModifiers / restoreModifiers); a modifier that the user let go in the meantime is
// not pressed again. Caps Lock is a lock, not a held modifier: it stays and applies.
//
// Every call may come from the re-typer's worker thread while the main loop runs; an
// implementation serialises what it shares with the main loop. An event that cannot be made is
// skipped without notice. Nothing throws.
#pragma once

#include "Platform/Desktop/DesktopEvent.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::desktop {

class EventPoster {
public:
  virtual ~EventPoster() = default;

  // One key event of a virtual key (a modifier key posts a modifier change) with these flags.
  virtual void postKey(std::uint16_t keyCode, bool down, std::uint64_t flags) = 0;
  // One key event that types one user-perceived character, whatever the layout.
  virtual void postText(std::string_view character, bool down) = 0;
  // Posts a copy of an event unchanged; it comes back with the copy's own provenance, so a
  // user's key held back and reposted is handled as the user's again.
  virtual void repost(const DesktopEvent& event) = 0;

  // The modifier keys (virtual key codes) released now, for restoreModifiers.
  virtual std::vector<std::uint16_t> releaseHeldModifiers() = 0;
  virtual void restoreModifiers(const std::vector<std::uint16_t>& released) = 0;
};

} // namespace platform::desktop
