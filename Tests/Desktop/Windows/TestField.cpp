// A one-line text field for the end-to-end tests, in plain Xlib: it applies the keys it
// receives as a real client does (xkbcommon on the server's keymap, with the group and
// modifiers each key event carries) and writes its whole text to the --out file after every
// change (written aside, then renamed). The file first appears, empty, once the window has the
// focus and, under a window manager, is the active window. Backspace erases the last character; Return adds a
// line feed, Tab a tab; keys typed with Control or Alt add nothing, but with --terminal a Control+letter
// shows as a terminal echoes it ("^C"). With --paste the middle button pastes that text, as a client
// pastes the PRIMARY selection. With --log it also appends, after every
// change, a line of the CLOCK_MONOTONIC time in microseconds, a tab and the text (for the latency
// benchmark, whose driver reads the same clock). With --grab it is a prompt that grabs the
// keyboard once it has the focus, as pinentry and screen lockers do (the file appears once the
// grab is held), and keeps it until it ends.
//
//   velloquin-test-field --out FILE [--log FILE] [--class INSTANCE CLASS] [--gtk-id ID]
//                        [--kde-desktop-file ID] [--terminal] [--paste TEXT] [--grab]
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <unistd.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Keymap {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;

  void load(xcb_connection_t* xcb) {
    if (state) xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    int device = xkb_x11_get_core_keyboard_device_id(xcb);
    keymap = xkb_x11_keymap_new_from_device(context, xcb, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    state = keymap ? xkb_state_new(keymap) : nullptr;
  }
};

void save(const std::string& path, const std::string& text) {
  const std::string aside = path + ".part";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(aside.c_str(), path.c_str());
}

void setText(Display* display, Window window, const char* property, const std::string& value) {
  XChangeProperty(display, window, XInternAtom(display, property, False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

void eraseLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((last & 0xC0) != 0x80) break;
  }
}

} // namespace

int main(int argc, char** argv) {
  // What it receives goes to standard error, unbuffered, for a failing test to show.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  std::string out, log, instance = "velloquin-test-field", className = "VelloquinTestField", gtkId, kdeFile;
  std::string paste;
  bool terminal = false;
  bool grab = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (arg == "--log" && i + 1 < argc)
      log = argv[++i];
    else if (arg == "--class" && i + 2 < argc) {
      instance = argv[++i];
      className = argv[++i];
    } else if (arg == "--gtk-id" && i + 1 < argc)
      gtkId = argv[++i];
    else if (arg == "--kde-desktop-file" && i + 1 < argc)
      kdeFile = argv[++i];
    else if (arg == "--paste" && i + 1 < argc)
      paste = argv[++i];
    else if (arg == "--terminal")
      terminal = true;
    else if (arg == "--grab")
      grab = true;
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: velloquin-test-field --out FILE [--class INSTANCE CLASS]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  int opcode = 0, xkbEvent = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &xkbEvent, &error, &major, &minor)) return 1;
  xcb_connection_t* xcb = XGetXCBConnection(display);
  xkb_x11_setup_xkb_extension(xcb, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                              XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
  Keymap keymap;
  keymap.load(xcb);
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);

  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 400, 60, 1, 0, 0xFFFFFF);
  XSelectInput(display, window, KeyPressMask | ButtonPressMask | FocusChangeMask | StructureNotifyMask);
  std::string classHint = instance + '\0' + className + '\0';
  XChangeProperty(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(classHint.data()),
                  static_cast<int>(classHint.size()));
  setText(display, window, "_NET_WM_NAME", "Velloquin test field");
  if (!gtkId.empty()) setText(display, window, "_GTK_APPLICATION_ID", gtkId);
  if (!kdeFile.empty()) setText(display, window, "_KDE_NET_WM_DESKTOP_FILE", kdeFile);
  unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display, window, &hints);
  // With a window manager, the field is ready once the manager has made it the active window
  // (its own focus changes come first); without one, it takes the focus itself.
  const Window root = DefaultRootWindow(display);
  const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  auto windowProperty = [&](Window of, Atom name) -> Window {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = None;
    if (XGetWindowProperty(display, of, name, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1)
      value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
  };
  const bool managed = windowProperty(root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)) != None;
  XSelectInput(display, root, PropertyChangeMask);
  XMapWindow(display, window);

  const xkb_mod_index_t controlIndex = xkb_keymap_mod_get_index(keymap.keymap, XKB_MOD_NAME_CTRL);
  const xkb_mod_index_t altIndex = xkb_keymap_mod_get_index(keymap.keymap, XKB_MOD_NAME_ALT);
  std::string text;
  bool ready = false, focused = false;
  auto becomeReady = [&] {
    if (ready || !focused || (managed && windowProperty(root, activeAtom) != window)) return;
    // Another grab (the window manager's, a probe's) may hold it for a moment.
    while (grab &&
           XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
      usleep(1000);
    ready = true;
    save(out, text);
  };
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == xkbEvent) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) keymap.load(xcb);
      continue;
    }
    switch (event.type) {
    case MapNotify:
      if (!managed) XSetInputFocus(display, window, RevertToParent, CurrentTime);
      break;
    case PropertyNotify:
      if (event.xproperty.atom == activeAtom) becomeReady();
      break;
    case FocusOut:
      std::fprintf(stderr, "focus out\n");
      focused = false;
      break;
    case ButtonPress:
      std::fprintf(stderr, "button %u\n", event.xbutton.button);
      if (event.xbutton.button != Button2 || paste.empty()) break;
      text += paste;
      save(out, text);
      break;
    case FocusIn:
      std::fprintf(stderr, "focus in\n");
      focused = true;
      becomeReady();
      break;
    case KeyPress: {
      timespec received{};
      clock_gettime(CLOCK_MONOTONIC, &received);
      std::fprintf(stderr, "key %u state 0x%x\n", event.xkey.keycode, event.xkey.state);
      if (!keymap.state) break;
      // The core state carries the modifiers in its low byte and the group in bits 13-14.
      const unsigned state = event.xkey.state;
      xkb_state_update_mask(keymap.state, state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
      const xkb_keycode_t code = event.xkey.keycode;
      const xkb_keysym_t sym = xkb_state_key_get_one_sym(keymap.state, code);
      if (sym == XKB_KEY_BackSpace) {
        eraseLastCharacter(text);
      } else if (sym == XKB_KEY_Return || sym == XKB_KEY_KP_Enter) {
        text += '\n';
      } else if (sym == XKB_KEY_Tab) {
        text += '\t';
      } else if (terminal &&
                 xkb_state_mod_index_is_active(keymap.state, controlIndex, XKB_STATE_MODS_EFFECTIVE) > 0) {
        // The letter of the key in the first group, whatever group is active (as xterm does).
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap.keymap, code, 0, 0, &syms) < 1) break;
        const xkb_keysym_t lower = xkb_keysym_to_lower(syms[0]);
        if (lower < XKB_KEY_a || lower > XKB_KEY_z) break;
        text += '^';
        text += static_cast<char>('A' + (lower - XKB_KEY_a));
      } else if (xkb_state_mod_index_is_active(keymap.state, controlIndex, XKB_STATE_MODS_EFFECTIVE) > 0 ||
                 xkb_state_mod_index_is_active(keymap.state, altIndex, XKB_STATE_MODS_EFFECTIVE) > 0) {
        break;
      } else {
        char buffer[64] = {};
        int size = xkb_state_key_get_utf8(keymap.state, code, buffer, sizeof buffer);
        if (size <= 0 || static_cast<unsigned char>(buffer[0]) < 0x20 || buffer[0] == 0x7F) break;
        text.append(buffer, static_cast<std::size_t>(size));
      }
      save(out, text);
      if (!log.empty())
        std::ofstream(log, std::ios::app)
            << (received.tv_sec * 1'000'000LL + received.tv_nsec / 1000) << '\t' << text << '\n';
      break;
    }
    default: break;
    }
  }
}
