#include "Platform/Desktop/X11/Connection.h"

#include "Platform/Desktop/X11/X11Error.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform::x11 {

namespace {

// Xlib's error handler is process-wide; ours counts the errors of our own connections and hands
// those of any other (a toolkit's) to the handler that was there before.
std::mutex errorMutex;
std::map<Display*, unsigned long> errorCounts;
XErrorHandler previousHandler = nullptr;

int countError(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(errorMutex);
    auto it = errorCounts.find(display);
    if (it != errorCounts.end()) {
      ++it->second;
      return 0;
    }
  }
  return previousHandler ? previousHandler(display, event) : 0;
}

void registerDisplay(Display* display) {
  std::lock_guard lock(errorMutex);
  static const bool installed = [] {
    previousHandler = XSetErrorHandler(countError);
    return true;
  }();
  (void)installed;
  errorCounts[display] = 0;
}

void unregisterDisplay(Display* display) {
  std::lock_guard lock(errorMutex);
  errorCounts.erase(display);
}

} // namespace

Connection::Connection(const std::string& name) {
  const char* wanted = name.empty() ? std::getenv("DISPLAY") : name.c_str();
  if (!wanted || !*wanted) throw X11Error("no X display: DISPLAY is not set");
  name_ = wanted;
  display_ = XOpenDisplay(wanted);
  if (!display_) throw X11Error("cannot open the X display " + name_);
  registerDisplay(display_);
  root_ = DefaultRootWindow(display_);
}

Connection::~Connection() {
  unregisterDisplay(display_);
  XCloseDisplay(display_);
}

Atom Connection::atom(std::string_view name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  std::string key(name);
  Atom atom = XInternAtom(display_, key.c_str(), False);
  atoms_.emplace(std::move(key), atom);
  return atom;
}

std::string Connection::atomName(Atom atom) {
  if (atom == None) return {};
  ErrorTrap trap(*this);
  char* name = XGetAtomName(display_, atom);
  std::string result = name ? name : "";
  if (name) XFree(name);
  if (trap.failed()) return {};
  return result;
}

void Connection::selectRootInput(long mask) {
  rootMask_ |= mask;
  XSelectInput(display_, root_, rootMask_);
}

int Connection::listen(Listener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Connection::unlisten(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Connection::dispatch(XEvent& event) {
  const bool cookie = event.type == GenericEvent && XGetEventData(display_, &event.xcookie);
  // A listener may add or remove listeners: walk a copy.
  std::vector<std::pair<int, Listener>> current = listeners_;
  for (auto& [id, listener] : current) listener(event);
  if (cookie) XFreeEventData(display_, &event.xcookie);
}

int Connection::dispatchPending() {
  int handled = 0;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    dispatch(event);
    ++handled;
  }
  return handled;
}

std::optional<XEvent> Connection::waitFor(const std::function<bool(const XEvent&)>& wanted,
                                          Deadline deadline) {
  auto predicate = [](Display*, XEvent* event, XPointer argument) -> Bool {
    return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(argument))(*event) ? True : False;
  };
  XFlush(display_);
  for (;;) {
    XEvent event;
    if (XCheckIfEvent(display_, &event, predicate,
                      reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&wanted))))
      return event;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd descriptor{fd(), POLLIN, 0};
    int ready = ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    // Moves what arrived into Xlib's queue without blocking.
    if (ready > 0) XEventsQueued(display_, QueuedAfterReading);
  }
}

unsigned long Connection::errorCount() const {
  std::lock_guard lock(errorMutex);
  auto it = errorCounts.find(display_);
  return it == errorCounts.end() ? 0 : it->second;
}

Connection::ErrorTrap::ErrorTrap(Connection& connection) : connection_(connection) {
  XSync(connection_.display_, False);
  start_ = connection_.errorCount();
}

bool Connection::ErrorTrap::failed() {
  XSync(connection_.display_, False);
  return connection_.errorCount() != start_;
}

} // namespace platform::x11
