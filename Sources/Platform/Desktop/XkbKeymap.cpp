#include "Platform/Desktop/XkbKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform::desktop {

namespace {

// xkb key codes are the evdev codes shifted by the X protocol's minimum of 8.
constexpr xkb_keycode_t kEvdevOffset = 8;

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};

} // namespace

std::shared_ptr<const XkbKeymap> XkbKeymap::create(const Names& names) {
  // No environment names: an empty field means the rules' default, never $XKB_DEFAULT_*.
  std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!context) throw std::runtime_error("xkbcommon: cannot create a context");
  const xkb_rule_names rmlvo{names.rules.c_str(), names.model.c_str(), names.layout.c_str(),
                             names.variant.c_str(), names.options.c_str()};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context.get(), &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap)
    throw std::runtime_error("xkbcommon: cannot compile the keymap " + names.layout +
                             (names.variant.empty() ? "" : " (" + names.variant + ")"));
  return std::make_shared<const XkbKeymap>(keymap);
}

XkbKeymap::XkbKeymap(xkb_keymap* keymap)
    : keymap_(keymap), groups_(std::min(xkb_keymap_num_layouts(keymap), kMaxGroups)) {
  const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
  const xkb_mod_index_t caps = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CAPS);
  auto mask = [](xkb_mod_index_t index) -> xkb_mod_mask_t {
    return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << index;
  };
  for (std::uint32_t group = 0; group < groups_; ++group) {
    for (unsigned combination = 0; combination < 4; ++combination) {
      xkb_state* state = xkb_state_new(keymap_);
      if (!state) {
        releaseAll();
        throw std::bad_alloc();
      }
      xkb_state_update_mask(state, combination & 1 ? mask(shift) : 0, 0, combination & 2 ? mask(caps) : 0, 0, 0,
                            group);
      states_[group][combination] = state;
    }
  }
}

XkbKeymap::~XkbKeymap() { releaseAll(); }

void XkbKeymap::releaseAll() noexcept {
  for (auto& group : states_)
    for (xkb_state*& state : group) xkb_state_unref(std::exchange(state, nullptr));
  xkb_keymap_unref(std::exchange(keymap_, nullptr));
}

std::uint32_t XkbKeymap::groupCount() const { return groups_; }

std::string XkbKeymap::groupName(std::uint32_t group) const {
  if (group >= groups_) return {};
  const char* name = xkb_keymap_layout_get_name(keymap_, group);
  return name ? name : "";
}

char32_t XkbKeymap::character(std::uint16_t physicalKey, std::uint32_t group, bool shift, bool capsLock) const {
  if (group >= groups_) return 0;
  xkb_state* state = states_[group][(shift ? 1 : 0) | (capsLock ? 2 : 0)];
  return xkb_state_key_get_utf32(state, physicalKey + kEvdevOffset);
}

bool XkbKeymap::isAsciiCapable(std::uint32_t group) const {
  // On any keys: Dvorak is as ASCII-capable as QWERTY.
  bool typed[26] = {};
  for (std::uint16_t key = 1; key < 256; ++key) {
    const char32_t c = character(key, group, false, false);
    if (c >= U'a' && c <= U'z') typed[c - U'a'] = true;
  }
  return std::all_of(std::begin(typed), std::end(typed), [](bool t) { return t; });
}

} // namespace platform::desktop
