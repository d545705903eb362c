// The seam's input sources on the XKB groups of the display (KeyboardGroups): one source per
// group, its id the layout with its variant ("us", "us(intl)"; "group N" when the rules names do
// not say), its name the keymap's group name. The current source is read from the server at every
// call; select() locks the group and returns once the server has applied it. Change notices come
// from XkbStateNotify, so they follow every switch, whoever made it, and from every new keymap or
// list of layouts (setxkbmap), which may change the current source without a switch. The keyboard layout is
// the server's own keymap, through xkbcommon. Main loop's thread only. Construction throws X11Error when the
// server lacks XKB.
#pragma once

#include "Platform/Desktop/InputSources.h"
#include "Platform/Desktop/ObserverList.h"
#include "Platform/Desktop/X11/KeyboardGroups.h"

#include <memory>

namespace platform::x11 {

class X11InputSources final : public desktop::InputSources {
public:
  explicit X11InputSources(Connection& connection);

  std::vector<desktop::InputSource> keyboardSources() const override;
  std::optional<desktop::InputSource> currentSource() const override;
  void select(const desktop::InputSource& source) override;
  std::optional<desktop::KeyboardLayout> currentKeyboardLayout() const override;
  desktop::Subscription observeChanges(std::function<void()> changed) override;

private:
  std::unique_ptr<KeyboardGroups> groups_;
  // The keymap last handed out, kept alive until the next call.
  mutable std::shared_ptr<const desktop::XkbKeymap> keymap_;
  desktop::ObserverList<void()> changes_;
};

} // namespace platform::x11
