#include "Platform/Desktop/X11/KeyboardGroups.h"

#include "Platform/Desktop/X11/LayoutLanguages.h"
#include "Platform/Desktop/X11/X11Error.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cctype>

namespace platform::x11 {

namespace {

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = list.find(',', start);
    parts.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// The five NUL-separated texts of _XKB_RULES_NAMES: rules, model, layouts, variants, options.
std::vector<std::string> rulesNames(Connection& connection) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(connection.display(), connection.root(), connection.atom("_XKB_RULES_NAMES"), 0,
                         1024, False, XA_STRING, &type, &format, &items, &after, &data) == Success &&
      data) {
    if (type == XA_STRING && format == 8) {
      std::string all(reinterpret_cast<char*>(data), items);
      std::size_t start = 0;
      while (start <= all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        names.push_back(all.substr(start, end - start));
        start = end + 1;
      }
    }
    XFree(data);
  }
  names.resize(5);
  return names;
}

// The letter keys of a keyboard's three letter rows (evdev KEY_Q … KEY_M, + 8).
constexpr unsigned kLetterKeys[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40,
                                    41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58};

} // namespace

KeyboardGroups::KeyboardGroups(Connection& connection) : connection_(connection) {
  Display* display = connection_.display();
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &eventBase_, &error, &major, &minor))
    throw X11Error("the X server has no XKB extension");
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  listener_ = connection_.listen([this](const XEvent& event) { handle(event); });
  connection_.flush();
}

KeyboardGroups::~KeyboardGroups() {
  connection_.unlisten(listener_);
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

void KeyboardGroups::handle(const XEvent& event) {
  if (event.type != eventBase_) return;
  const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
  switch (xkb.any.xkb_type) {
  case XkbStateNotify:
    if ((xkb.state.changed & XkbGroupStateMask) && onChange) onChange(static_cast<unsigned>(xkb.state.group));
    break;
  case XkbNewKeyboardNotify:
  case XkbMapNotify:
    // Fetched again on the next translation.
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    state_ = nullptr;
    keymap_ = nullptr;
    break;
  default: break;
  }
}

std::vector<KeyboardGroup> KeyboardGroups::groups() {
  Display* display = connection_.display();
  std::vector<std::string> names = rulesNames(connection_);
  std::vector<std::string> layouts = names[2].empty() ? std::vector<std::string>{} : split(names[2]);
  std::vector<std::string> variants = split(names[3]);

  std::vector<KeyboardGroup> result;
  XkbDescPtr description = XkbAllocKeyboard();
  if (!description) return result;
  unsigned count = 0;
  if (XkbGetControls(display, XkbGroupsWrapMask, description) == Success && description->ctrls)
    count = description->ctrls->num_groups;
  std::vector<std::string> groupNames(count);
  if (XkbGetNames(display, XkbGroupNamesMask, description) == Success && description->names)
    for (unsigned i = 0; i < count && i < XkbNumKbdGroups; ++i)
      groupNames[i] = connection_.atomName(description->names->groups[i]);
  XkbFreeKeyboard(description, 0, True);

  for (unsigned i = 0; i < count; ++i) {
    KeyboardGroup group;
    group.index = i;
    group.layout = i < layouts.size() ? layouts[i] : "";
    group.variant = i < variants.size() ? variants[i] : "";
    group.name = groupNames[i];
    if (!group.layout.empty()) group.languages = layoutLanguages(group.layout, group.variant);
    group.asciiCapable = true;
    for (unsigned code : kLetterKeys) {
      std::string typed = text(code, false, false, i);
      if (typed.size() != 1 || !std::isalpha(static_cast<unsigned char>(typed[0]))) {
        group.asciiCapable = false;
        break;
      }
    }
    result.push_back(std::move(group));
  }
  return result;
}

unsigned KeyboardGroups::current() {
  XkbStateRec state{};
  if (XkbGetState(connection_.display(), XkbUseCoreKbd, &state) != Success) return 0;
  return state.group;
}

void KeyboardGroups::lock(unsigned group) {
  XkbLockGroup(connection_.display(), XkbUseCoreKbd, group);
  connection_.sync();
}

xkb_keymap* KeyboardGroups::keymap() {
  if (keymap_) return keymap_;
  xcb_connection_t* xcb = XGetXCBConnection(connection_.display());
  if (!context_) {
    if (!xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                     nullptr))
      return nullptr;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return nullptr;
    deviceId_ = xkb_x11_get_core_keyboard_device_id(xcb);
  }
  if (deviceId_ < 0) return nullptr;
  keymap_ = xkb_x11_keymap_new_from_device(context_, xcb, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap_) state_ = xkb_state_new(keymap_);
  return keymap_;
}

std::string KeyboardGroups::text(unsigned keycode, bool shift, bool capsLock, unsigned group) {
  xkb_keymap* map = keymap();
  if (!map || !state_) return {};
  const xkb_mod_mask_t shiftMask = 1u << xkb_keymap_mod_get_index(map, XKB_MOD_NAME_SHIFT);
  const xkb_mod_mask_t lockMask = 1u << xkb_keymap_mod_get_index(map, XKB_MOD_NAME_CAPS);
  xkb_state_update_mask(state_, shift ? shiftMask : 0, 0, capsLock ? lockMask : 0, 0, 0, group);
  char buffer[64] = {};
  int size = xkb_state_key_get_utf8(state_, keycode, buffer, sizeof buffer);
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(size));
}

} // namespace platform::x11
