// velloquin-tap-watchdog DISPLAY: started by the swallowing tap with a socket as its standard
// input, in a session of its own. While the program holds its keyboard grab, every raw key event
// of a physical keyboard must be answered (TapWatchdogProtocol.h); one left unanswered for the
// time-out means the program has stopped (SIGSTOP, a hang): the watchdog tells it so, ends the
// grab by killing the grab connection, releases the keys still down on the XTEST keyboard (they
// would stay down and repeat), turns that keyboard's repeat back on, and types the unanswered
// events through XTest in order, so nothing typed meanwhile is lost. A key typed again that the
// user still holds is released when the user lets it go. When the program ends (the socket
// closes) while it grabs, the server has dropped the grab: the unanswered events are typed the
// same way, and the watchdog ends.
#include "Platform/Desktop/X11/TapWatchdogProtocol.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>

namespace {

namespace watchdog = platform::x11::watchdog;
using Clock = std::chrono::steady_clock;

// Bounded: a program that answers nothing for this long is cut off long before.
constexpr std::size_t kMaxUnanswered = 4096;

struct RawKey {
  unsigned long time = 0;
  unsigned keycode = 0;
  bool down = false;
  Clock::time_point seen;
};

class Watchdog {
public:
  explicit Watchdog(Display* display) : display_(display) {}

  bool setUp() {
    int event = 0, error = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)) return false;
    int major = 2, minor = 2;
    if (XIQueryVersion(display_, &major, &minor) != Success) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    readDevices();
    XSync(display_, False);
    return true;
  }

  int run() {
    for (;;) {
      int timeout = -1;
      if (grabbing_ && !unanswered_.empty()) {
        const auto due = unanswered_.front().seen + std::chrono::milliseconds(watchdog::kTimeoutMs);
        timeout = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count() + 1));
      }
      XFlush(display_);
      pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(display_), POLLIN, 0}};
      const int ready = XPending(display_) ? 1 : ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return 1;
      // X events first: a raw event read together with an answer must be known before it.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!readProgram()) {
          // The program has ended; the server dropped its grab with its connection.
          if (grabbing_) cut(false);
          return 0;
        }
      }
      if (grabbing_ && !unanswered_.empty() &&
          Clock::now() - unanswered_.front().seen >= std::chrono::milliseconds(watchdog::kTimeoutMs))
        cut(true);
    }
  }

private:
  void readDevices() {
    physical_.clear();
    xtest_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      const XIDeviceInfo& device = devices[i];
      const bool keyboard = device.use == XISlaveKeyboard ||
                            (device.use == XIFloatingSlave &&
                             std::any_of(device.classes, device.classes + device.num_classes,
                                         [](XIAnyClassInfo* info) { return info->type == XIKeyClass; }));
      if (!keyboard) continue;
      if (device.name && std::strstr(device.name, "XTEST"))
        xtest_.insert(device.deviceid);
      else
        physical_.insert(device.deviceid);
    }
    if (devices) XIFreeDeviceInfo(devices);
  }

  void handle(XEvent& event) {
    XGenericEventCookie& cookie = event.xcookie;
    if (event.type != GenericEvent || cookie.extension != opcode_ || !XGetEventData(display_, &cookie))
      return;
    if (cookie.evtype == XI_HierarchyChanged) {
      readDevices();
    } else if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      const bool down = cookie.evtype == XI_RawKeyPress;
      const auto keycode = static_cast<unsigned>(raw->detail);
      // Each event comes once for its slave and once for the master: the slave's copy counts.
      if (raw->deviceid == raw->sourceid) {
        if (xtest_.count(raw->sourceid)) {
          if (down)
            xtestDown_.insert(keycode);
          else
            xtestDown_.erase(keycode);
        } else if (physical_.count(raw->sourceid)) {
          physicalKey(keycode, down, raw->time);
        }
      }
    }
    XFreeEventData(display_, &cookie);
  }

  void physicalKey(unsigned keycode, bool down, unsigned long time) {
    if (!down && replayedDown_.erase(keycode)) {
      XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
      XFlush(display_);
    }
    if (!grabbing_) return;
    if (unanswered_.size() >= kMaxUnanswered) unanswered_.pop_front();
    unanswered_.push_back({time, keycode, down, Clock::now()});
  }

  // False once the program has gone.
  bool readProgram() {
    char bytes[4096];
    const ssize_t got = ::read(0, bytes, sizeof bytes);
    if (got <= 0) return got < 0 && (errno == EINTR || errno == EAGAIN);
    pending_.append(bytes, static_cast<std::size_t>(got));
    std::size_t at = 0;
    while (pending_.size() - at >= sizeof(watchdog::Record)) {
      watchdog::Record record;
      std::memcpy(&record, pending_.data() + at, sizeof record);
      at += sizeof record;
      handle(record);
    }
    pending_.erase(0, at);
    return true;
  }

  void handle(const watchdog::Record& record) {
    switch (record.kind) {
    case watchdog::Kind::grab:
      // Raw events from before the grab are no one's to answer.
      grabbing_ = true;
      resource_ = record.a;
      unanswered_.clear();
      answeredTime_ = 0;
      answeredCount_ = 0;
      return;
    case watchdog::Kind::released:
      grabbing_ = false;
      unanswered_.clear();
      return;
    case watchdog::Kind::handled: {
      // The events up to this one (by time, and by count within the same millisecond).
      const unsigned long time = record.a;
      std::uint32_t already = time == answeredTime_ ? answeredCount_ : 0;
      while (!unanswered_.empty() && unanswered_.front().time < time) unanswered_.pop_front();
      while (already < record.b && !unanswered_.empty() && unanswered_.front().time == time) {
        unanswered_.pop_front();
        ++already;
      }
      answeredTime_ = time;
      answeredCount_ = record.b;
      return;
    }
    }
  }

  void cut(bool kill) {
    const char byte = watchdog::kCut;
    (void)::send(0, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (kill && resource_) XKillClient(display_, resource_);
    for (int device : xtest_)
      XkbChangeEnabledControls(display_, static_cast<unsigned>(device), XkbRepeatKeysMask, XkbRepeatKeysMask);
    for (unsigned keycode : xtestDown_) XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    std::set<unsigned> down;
    for (const RawKey& key : unanswered_) {
      XTestFakeKeyEvent(display_, key.keycode, key.down ? True : False, CurrentTime);
      if (key.down)
        down.insert(key.keycode);
      else
        down.erase(key.keycode);
    }
    // Keys typed again that are still held: released when the user lets go.
    replayedDown_ = std::move(down);
    XSync(display_, False);
    grabbing_ = false;
    resource_ = 0;
    unanswered_.clear();
  }

  Display* display_;
  int opcode_ = 0;
  std::set<int> physical_;
  std::set<int> xtest_;
  bool grabbing_ = false;
  unsigned long resource_ = 0;
  std::deque<RawKey> unanswered_;
  unsigned long answeredTime_ = 0;
  std::uint32_t answeredCount_ = 0;
  std::set<unsigned> xtestDown_;
  std::set<unsigned> replayedDown_;
  std::string pending_;
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DISPLAY\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(argv[1]);
  if (!display) {
    std::fprintf(stderr, "%s: cannot open the X display %s\n", argv[0], argv[1]);
    return 1;
  }
  Watchdog watchdog(display);
  if (!watchdog.setUp()) {
    std::fprintf(stderr, "%s: the X server has no XInput 2.2\n", argv[0]);
    return 1;
  }
  return watchdog.run();
}
