// One connection to an X display, used from one thread. It opens the display, caches atoms,
// hands every event it reads to its listeners (XInput 2 cookies with their data loaded) and lets
// a caller wait for one kind of event with a deadline while every other event stays queued for
// the listeners. X errors never end the process: they are counted per connection, and
// `ErrorTrap` tells whether a run of requests drew one.
// Throws X11Error when the display cannot be opened.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::x11 {

class Connection {
public:
  using Listener = std::function<void(const XEvent&)>;
  using Deadline = std::chrono::steady_clock::time_point;

  // `name` is a display name such as ":1"; empty means $DISPLAY.
  explicit Connection(const std::string& name = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  Window root() const { return root_; }
  int fd() const { return ConnectionNumber(display_); }
  const std::string& name() const { return name_; }

  Atom atom(std::string_view name);
  // The atom's name, "" for None or an unknown atom.
  std::string atomName(Atom atom);

  // Adds event-mask bits to what this connection selects on the root window (XSelectInput
  // replaces the mask, so every user of the root mask goes through here).
  void selectRootInput(long mask);

  // Listeners are called in the order they were added; the id removes one.
  int listen(Listener listener);
  void unlisten(int id);

  // Reads every event the server has sent and hands each to the listeners; the number handled.
  int dispatchPending();
  // The first event (queued or arriving before the deadline) for which `wanted` is true, taken
  // out of the queue; other events stay queued. `wanted` must not call Xlib.
  std::optional<XEvent> waitFor(const std::function<bool(const XEvent&)>& wanted, Deadline deadline);

  void flush() { XFlush(display_); }
  void sync() { XSync(display_, False); }

  // Counts the X errors drawn by the requests made while it lives.
  class ErrorTrap {
  public:
    explicit ErrorTrap(Connection& connection);
    // Waits for the server to answer every request so far; whether any of them failed.
    bool failed();

  private:
    Connection& connection_;
    unsigned long start_;
  };

  unsigned long errorCount() const;

private:
  void dispatch(XEvent& event);

  Display* display_ = nullptr;
  Window root_ = 0;
  std::string name_;
  long rootMask_ = 0;
  std::map<std::string, Atom, std::less<>> atoms_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 1;
};

} // namespace platform::x11
