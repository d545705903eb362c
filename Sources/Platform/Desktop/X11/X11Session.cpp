#include "Platform/Desktop/X11/X11Session.h"

#include "Platform/Desktop/X11/Connection.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform::x11 {

namespace {

constexpr const char* kSelection = "VELLOQUIN_SESSION";

class SelectionClaim final : public SessionClaim {
public:
  explicit SelectionClaim(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
  // The window, and with it the claim, go with the connection.

private:
  std::unique_ptr<Connection> connection_;
};

std::mutex lostMutex;
std::function<void()> lostHook;
std::thread::id mainThread;
std::atomic<bool> ending{false};

int displayLost(Display*) {
  if (std::this_thread::get_id() != mainThread || ending.exchange(true)) {
    // The main thread sees the same broken connection soon and ends the process; should it be
    // waiting for this thread instead (a worker being joined), the process ends from here.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::_exit(0);
  }
  std::fprintf(stderr, "velloquin: the X display went away (the session ended): quitting\n");
  std::function<void()> hook;
  {
    std::lock_guard lock(lostMutex);
    hook = lostHook;
  }
  if (hook) hook();
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing more can be asked of the server; Xlib must not be entered again.
  ::_exit(0);
}

} // namespace

std::unique_ptr<SessionClaim> claimSession(const std::string& display) {
  auto connection = std::make_unique<Connection>(display);
  Display* x = connection->display();
  const Atom selection = connection->atom(kSelection);
  const Window window = XCreateSimpleWindow(x, connection->root(), -10, -10, 1, 1, 0, 0, 0);
  XGrabServer(x);
  const bool free = XGetSelectionOwner(x, selection) == None;
  if (free) XSetSelectionOwner(x, selection, window, CurrentTime);
  XUngrabServer(x);
  const bool ours = free && XGetSelectionOwner(x, selection) == window;
  connection->sync();
  if (!ours) return nullptr;
  return std::make_unique<SelectionClaim>(std::move(connection));
}

void onDisplayLost(std::function<void()> beforeExit) {
  std::lock_guard lock(lostMutex);
  lostHook = std::move(beforeExit);
  mainThread = std::this_thread::get_id();
  XSetIOErrorHandler(displayLost);
}

} // namespace platform::x11
