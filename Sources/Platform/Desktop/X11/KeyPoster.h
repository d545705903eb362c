// Posts key events through XTest on a connection of its own (the re-typer posts from its worker
// thread). Every key event is recorded in the PostedKeyLog, when one is given, before it is sent,
// so the observer can tell it for ours. XTest applies the server's current modifier state, so a
// job that must not be changed by keys the user holds releases them first and presses them again
// afterwards. Characters no key of the layout types are typed through a spare key code (one
// that the keymap leaves empty) remapped to the character's keysym; the caller restores the
// spare codes once the receiving clients have had time to translate the presses.
// Throws X11Error when the server lacks XTest or XKB, or has no spare key code for a character.
#pragma once

#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/PostedKeyLog.h"

#include <memory>
#include <vector>

namespace platform::x11 {

class KeyPoster {
public:
  KeyPoster(Connection& connection, std::shared_ptr<PostedKeyLog> log = nullptr);
  ~KeyPoster();
  KeyPoster(const KeyPoster&) = delete;
  KeyPoster& operator=(const KeyPoster&) = delete;

  // One key event at an X key code; sent at once.
  void key(unsigned keycode, bool down);
  // Locks the keyboard group; the server has applied it when this returns.
  void lockGroup(unsigned group);

  // Releases every modifier key the server holds down; the keys released.
  std::vector<unsigned> releaseHeldModifiers();
  // Presses again the keys `releaseHeldModifiers` released.
  void restoreModifiers(const std::vector<unsigned>& keycodes);

  // Types one Unicode scalar through a spare key code mapped to keysym 0x1000000 + code point.
  void typeCharacter(char32_t character);
  // Gives every remapped spare key code its empty mapping back.
  void restoreSpareKeys();
  // The number of spare key codes mapped to a character now.
  std::size_t remappedKeys() const { return mapped_.size(); }

  // Waits until the server has handled every event posted so far.
  void sync() { connection_.sync(); }

private:
  void map(unsigned keycode, unsigned long keysym);

  Connection& connection_;
  std::shared_ptr<PostedKeyLog> log_;
  std::vector<unsigned> spare_;                            // empty key codes, in order of use
  std::vector<std::pair<unsigned, unsigned long>> mapped_; // spare code → keysym, oldest first
  int keysymsPerKeycode_ = 0;
};

} // namespace platform::x11
