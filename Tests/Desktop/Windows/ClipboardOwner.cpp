// A clipboard program of the tests, in one of two parts:
//
//   --manager   the session's clipboard manager: owns CLIPBOARD_MANAGER; asked for SAVE_TARGETS,
//               it reads the clipboard's text from its owner, takes the clipboard with it and
//               serves it from then on, as managers do when a program ends
//   --silent    a clipboard owner that hangs: it takes the clipboard and never answers a request
//
// It writes "ready" to the --out file once it owns its selection, "saved <text>" when it has
// taken the clipboard over, and "lost" when another program takes its selection. Runs until it
// is stopped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string outFile;

void say(const std::string& line) { std::ofstream(outFile, std::ios::app) << line << '\n'; }

// The clipboard's text, asked of its owner and waited for at most two seconds.
bool readClipboard(Display* display, Window window, std::string& text) {
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom property = XInternAtom(display, "MANAGER_COPY", False);
  XConvertSelection(display, clipboard, XInternAtom(display, "UTF8_STRING", False), property, window,
                    CurrentTime);
  XFlush(display);
  for (int waited = 0; waited < 200; ++waited) {
    XEvent event;
    if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
      if (event.xselection.property == None) return false;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                         &after, &data);
      text.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
      return true;
    }
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    ::poll(&descriptor, 1, 10);
  }
  return false;
}

void answer(Display* display, const XSelectionRequestEvent& request, Atom property) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.property = property;
  reply.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

} // namespace

int main(int argc, char** argv) {
  bool manager = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--manager")) manager = true;
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) outFile = argv[++i];
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display || outFile.empty()) return 2;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom managerAtom = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
  XSetSelectionOwner(display, manager ? managerAtom : clipboard, window, CurrentTime);
  XSync(display, False);
  say("ready");

  std::string saved;
  bool owning = false; // the clipboard, taken over from a program that ended
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) say("lost");
    if (!manager || event.type != SelectionRequest) continue; // the silent owner never answers
    const XSelectionRequestEvent& request = event.xselectionrequest;
    if (request.selection == managerAtom && request.target == saveTargets) {
      const bool read = readClipboard(display, window, saved);
      if (read) {
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        owning = true;
      }
      answer(display, request, read ? request.property : None);
      if (read) say("saved " + saved);
    } else if (request.selection == clipboard && owning && request.target == targets) {
      Atom offered[] = {targets, utf8};
      XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 2);
      answer(display, request, request.property);
    } else if (request.selection == clipboard && owning && request.target == utf8) {
      XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
      answer(display, request, request.property);
    } else {
      answer(display, request, None);
    }
  }
}
