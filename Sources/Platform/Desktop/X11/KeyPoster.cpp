#include "Platform/Desktop/X11/KeyPoster.h"

#include "Platform/Desktop/X11/X11Error.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace platform::x11 {

KeyPoster::KeyPoster(Connection& connection, std::shared_ptr<PostedKeyLog> log)
    : connection_(connection), log_(std::move(log)) {
  Display* display = connection_.display();
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor))
    throw X11Error("the X server has no XTest extension");
  int opcode = 0;
  major = XkbMajorVersion;
  minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
    throw X11Error("the X server has no XKB extension");

  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  KeySym* syms =
      XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &keysymsPerKeycode_);
  if (!syms) return;
  // Spare codes from the top down: the low ones are the keys of real keyboards.
  for (int code = maxCode; code >= minCode; --code) {
    const KeySym* row = syms + (code - minCode) * keysymsPerKeycode_;
    if (std::all_of(row, row + keysymsPerKeycode_, [](KeySym sym) { return sym == NoSymbol; }))
      spare_.push_back(static_cast<unsigned>(code));
  }
  XFree(syms);
}

KeyPoster::~KeyPoster() {
  watcher_.reset();
  if (!mapped_.empty()) restoreSpareKeys();
  connection_.sync();
}

void KeyPoster::key(unsigned keycode, bool down, PostedKeyLog::Claim claim) {
  if (log_) log_->record(keycode, down, PostedKeyLog::Clock::now(), std::move(claim));
  if (watcher_) ++ownPending_[{keycode, down}];
  XTestFakeKeyEvent(connection_.display(), keycode, down ? True : False, CurrentTime);
  connection_.flush();
}

void KeyPoster::button(bool down) {
  XTestFakeButtonEvent(connection_.display(), Button1, down ? True : False, CurrentTime);
  connection_.flush();
}

void KeyPoster::lockGroup(unsigned group) {
  XkbLockGroup(connection_.display(), XkbUseCoreKbd, group);
  connection_.sync();
}

void KeyPoster::sync() {
  connection_.sync();
  // Hands raw events to the watcher; everything else this connection receives (the notices of
  // keymap changes that every client gets) is of no use here.
  connection_.dispatchPending();
}

void KeyPoster::watch(const RawInputEvent& event) {
  if (event.kind != RawInputEvent::Kind::keyDown && event.kind != RawInputEvent::Kind::keyUp) return;
  const bool down = event.kind == RawInputEvent::Kind::keyDown;
  auto own = ownPending_.find({event.detail, down});
  if (own != ownPending_.end() && own->second > 0) {
    --own->second;
    return;
  }
  userPressed_[event.detail] = down;
}

std::vector<unsigned> KeyPoster::releaseHeldModifiers(const std::function<bool(unsigned)>& which) {
  Display* display = connection_.display();
  std::vector<unsigned> modifiers;
  if (XModifierKeymap* map = XGetModifierMapping(display)) {
    for (int i = 0; i < 8 * map->max_keypermod; ++i)
      if (map->modifiermap[i]) modifiers.push_back(map->modifiermap[i]);
    XFreeModifiermap(map);
  }
  // Watching starts before the state is read, so no change in between goes unseen.
  if (!watcher_) {
    try {
      watcher_ =
          std::make_unique<RawInputObserver>(connection_, [this](const RawInputEvent& e) { watch(e); });
    } catch (const X11Error&) {
      // Without XInput the released keys are all restored.
    }
    sync();
  }
  char keys[32] = {};
  XQueryKeymap(display, keys);
  std::vector<unsigned> held;
  for (unsigned code : modifiers)
    if ((keys[code / 8] >> (code % 8)) & 1 && std::find(held.begin(), held.end(), code) == held.end() &&
        (!which || which(code)))
      held.push_back(code);
  for (unsigned code : held) key(code, false);
  if (held.empty()) {
    watcher_.reset();
    ownPending_.clear();
    userPressed_.clear();
  }
  return held;
}

void KeyPoster::restoreModifiers(const std::vector<unsigned>& keycodes) {
  sync();
  std::vector<unsigned> press;
  for (unsigned code : keycodes)
    // A key the user let go stays up; one pressed again is down already.
    if (!userPressed_.count(code)) press.push_back(code);
  watcher_.reset();
  ownPending_.clear();
  userPressed_.clear();
  for (unsigned code : press) key(code, true);
  sync();
}

void KeyPoster::map(unsigned keycode, unsigned long keysym) {
  std::vector<KeySym> row(static_cast<std::size_t>(std::max(keysymsPerKeycode_, 1)), NoSymbol);
  // Both levels of the first group, so Shift and Caps Lock do not matter.
  for (std::size_t i = 0; i < row.size() && i < 2; ++i) row[i] = keysym;
  XChangeKeyboardMapping(connection_.display(), static_cast<int>(keycode), static_cast<int>(row.size()),
                         row.data(), 1);
}

unsigned KeyPoster::characterKey(char32_t character) {
  const unsigned long keysym = 0x1000000ul + character;
  auto known =
      std::find_if(mapped_.begin(), mapped_.end(), [&](const auto& entry) { return entry.second == keysym; });
  if (known != mapped_.end()) return known->first;
  if (spare_.empty() && mapped_.empty()) throw X11Error("the keymap has no spare key code");
  unsigned code = 0;
  if (!spare_.empty()) {
    code = spare_.front();
    spare_.erase(spare_.begin());
  } else {
    // Every spare code is in use: the oldest mapping is taken over.
    code = mapped_.front().first;
    mapped_.erase(mapped_.begin());
  }
  map(code, keysym);
  mapped_.emplace_back(code, keysym);
  // The server must hold the new mapping before the key is pressed.
  sync();
  return code;
}

void KeyPoster::typeCharacter(char32_t character) {
  const unsigned code = characterKey(character);
  key(code, true);
  key(code, false);
}

void KeyPoster::restoreSpareKeys() {
  for (const auto& [code, keysym] : mapped_) {
    map(code, NoSymbol);
    spare_.insert(spare_.begin(), code);
  }
  mapped_.clear();
  connection_.flush();
}

} // namespace platform::x11
