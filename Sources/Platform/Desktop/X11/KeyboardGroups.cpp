#include "Platform/Desktop/X11/KeyboardGroups.h"

#include "Platform/Desktop/KeyTable.h"
#include "Platform/Desktop/X11/LayoutLanguages.h"
#include "Platform/Desktop/X11/X11Error.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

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

// Whether a keymap change can matter to the keys of the key table: the spare key codes that the
// poster remaps for characters have no row, and keeping the keymap through their changes spares
// a fetch of the whole keymap after every character the re-typer types.
bool touchesTableKeys(const XkbMapNotifyEvent& change) {
  if (change.changed & (XkbKeyTypesMask | XkbVirtualModsMask)) return true;
  auto touches = [](unsigned first, unsigned count) {
    for (unsigned code = first; code < first + count; ++code)
      if (code >= 8 &&
          desktop::KeyTable::keyCode(static_cast<std::uint16_t>(code - 8)) != desktop::kNoVirtualKey)
        return true;
    return false;
  };
  return ((change.changed & XkbKeySymsMask) && touches(change.first_key_sym, change.num_key_syms)) ||
         ((change.changed & XkbKeyActionsMask) && touches(change.first_key_act, change.num_key_acts)) ||
         ((change.changed & XkbKeyBehaviorsMask) &&
          touches(change.first_key_behavior, change.num_key_behaviors)) ||
         ((change.changed & XkbExplicitComponentsMask) &&
          touches(change.first_key_explicit, change.num_key_explicit)) ||
         ((change.changed & XkbModifierMapMask) &&
          touches(change.first_modmap_key, change.num_modmap_keys)) ||
         ((change.changed & XkbVirtualModMapMask) &&
          touches(change.first_vmodmap_key, change.num_vmodmap_keys));
}

} // namespace

KeyboardGroups::KeyboardGroups(Connection& connection) : connection_(connection) {
  Display* display = connection_.display();
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &eventBase_, &error, &major, &minor))
    throw X11Error("the X server has no XKB extension");
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  // setxkbmap writes the rules names after it has loaded the keymap.
  connection_.selectRootInput(PropertyChangeMask);
  listener_ = connection_.listen([this](const XEvent& event) { handle(event); });
  connection_.flush();
}

KeyboardGroups::~KeyboardGroups() {
  connection_.unlisten(listener_);
  keymap_.reset();
  if (context_) xkb_context_unref(context_);
}

void KeyboardGroups::handle(const XEvent& event) {
  if (event.type == PropertyNotify) {
    if (event.xproperty.window == connection_.root() &&
        event.xproperty.atom == connection_.atom("_XKB_RULES_NAMES")) {
      groups_.reset();
      if (onLayoutsChange) onLayoutsChange();
    }
    return;
  }
  if (event.type != eventBase_) return;
  const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
  switch (xkb.any.xkb_type) {
  case XkbStateNotify:
    if ((xkb.state.changed & XkbGroupStateMask) && onChange) onChange(static_cast<unsigned>(xkb.state.group));
    break;
  case XkbMapNotify:
    if (!touchesTableKeys(xkb.map)) break;
    [[fallthrough]];
  case XkbNewKeyboardNotify:
    // Read again when next needed.
    keymap_.reset();
    groups_.reset();
    if (xkb.any.xkb_type == XkbNewKeyboardNotify && onLayoutsChange) onLayoutsChange();
    break;
  default: break;
  }
}

std::vector<KeyboardGroup> KeyboardGroups::groups() {
  if (groups_) return *groups_;
  std::vector<std::string> names = rulesNames(connection_);
  std::vector<std::string> layouts = names[2].empty() ? std::vector<std::string>{} : split(names[2]);
  std::vector<std::string> variants = split(names[3]);

  std::vector<KeyboardGroup> result;
  std::shared_ptr<const desktop::XkbKeymap> map = keymap();
  const unsigned count = map ? map->groupCount() : 0;
  for (unsigned i = 0; i < count; ++i) {
    KeyboardGroup group;
    group.index = i;
    group.layout = i < layouts.size() ? layouts[i] : "";
    group.variant = i < variants.size() ? variants[i] : "";
    group.name = map->groupName(i);
    if (!group.layout.empty()) group.languages = layoutLanguages(group.layout, group.variant);
    group.asciiCapable = map->isAsciiCapable(i);
    result.push_back(std::move(group));
  }
  groups_ = std::move(result);
  return *groups_;
}

unsigned KeyboardGroups::current() {
  XkbStateRec state{};
  if (XkbGetState(connection_.display(), XkbUseCoreKbd, &state) != Success) return 0;
  // After the list of layouts shrank the server keeps the old group until the next key, which
  // then wraps it into the list: the group that key will type in is the current one already.
  std::shared_ptr<const desktop::XkbKeymap> map = keymap();
  const unsigned count = map ? map->groupCount() : 0;
  if (count > 0 && state.group >= count) return state.group % count;
  return state.group;
}

void KeyboardGroups::lock(unsigned group) {
  XkbLockGroup(connection_.display(), XkbUseCoreKbd, group);
  connection_.sync();
}

std::shared_ptr<const desktop::XkbKeymap> KeyboardGroups::keymap() {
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
  if (xkb_keymap* map = xkb_x11_keymap_new_from_device(context_, xcb, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS))
    keymap_ = std::make_shared<const desktop::XkbKeymap>(map);
  return keymap_;
}

} // namespace platform::x11
