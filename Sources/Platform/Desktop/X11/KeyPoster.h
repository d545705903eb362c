// Posts key events through XTest on a connection of its own (the re-typer posts from its worker
// thread). Every key event is recorded in the PostedKeyLog, when one is given, before it is sent,
// so the event tap can tell it for ours. XTest applies the server's current modifier state, so a
// job that must not be changed by keys the user holds releases them first and presses them again
// afterwards, unless the user let go or pressed them again meanwhile: between the two the poster
// watches the raw key events, and those it did not post itself are the user's. Characters no key
// of the layout types are typed through a spare key code (one that the keymap leaves empty)
// remapped to the character's keysym; the caller restores the spare codes once the receiving
// clients have had time to translate the presses (a client reads the mapping when it handles
// the notice of the change, which may be after the poster has moved on).
// One thread at a time. Throws X11Error when the server lacks XTest or XKB, or has no spare key
// code for a character.
#pragma once

#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/PostedKeyLog.h"
#include "Platform/Desktop/X11/RawInputObserver.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::x11 {

class KeyPoster {
public:
  KeyPoster(Connection& connection, std::shared_ptr<PostedKeyLog> log = nullptr);
  ~KeyPoster();
  KeyPoster(const KeyPoster&) = delete;
  KeyPoster& operator=(const KeyPoster&) = delete;

  // One key event at an X key code, logged with `claim`; sent at once.
  void key(unsigned keycode, bool down, PostedKeyLog::Claim claim = {});
  // A press or release of the first mouse button (never logged: it comes back as the user's).
  void button(bool down);
  // Locks the keyboard group; the server has applied it when this returns.
  void lockGroup(unsigned group);

  // Releases every modifier key the server holds down (of those `which` accepts); the keys
  // released. The poster watches the keyboard until restoreModifiers.
  std::vector<unsigned> releaseHeldModifiers(const std::function<bool(unsigned keycode)>& which = {});
  // Presses again those of the released keys that the user still holds.
  void restoreModifiers(const std::vector<unsigned>& keycodes);

  // The key code that types one Unicode scalar: a spare code mapped to keysym 0x1000000 + code
  // point (mapped now unless it already is). The server holds the mapping when this returns.
  unsigned characterKey(char32_t character);
  // Presses and releases characterKey(character).
  void typeCharacter(char32_t character);
  // Gives every remapped spare key code its empty mapping back.
  void restoreSpareKeys();
  // The number of spare key codes mapped to a character now.
  std::size_t remappedKeys() const { return mapped_.size(); }
  std::size_t spareKeys() const { return spare_.size() + mapped_.size(); }

  // Waits until the server has handled every event posted so far.
  void sync();

private:
  void map(unsigned keycode, unsigned long keysym);
  void watch(const RawInputEvent& event);

  Connection& connection_;
  std::shared_ptr<PostedKeyLog> log_;
  std::vector<unsigned> spare_;                            // empty key codes, in order of use
  std::vector<std::pair<unsigned, unsigned long>> mapped_; // spare code → keysym, oldest first
  int keysymsPerKeycode_ = 0;
  // While modifiers are released: the raw key events seen, told apart from our own by count.
  std::unique_ptr<RawInputObserver> watcher_;
  std::map<std::pair<unsigned, bool>, int> ownPending_; // (key code, down) → posted, not yet seen
  std::map<unsigned, bool> userPressed_;                // key code → last state the user gave it
};

} // namespace platform::x11
