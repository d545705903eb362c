#include "Desktop/Support/VirtualDesktop.h"

#include "Support/SessionServices.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace desktop_testing {

namespace {

const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXnest = "/usr/bin/Xnest";

// Every process whose parent chain leads to `root`, deepest first.
std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    children.emplace(parent, static_cast<pid_t>(std::stoi(name)));
  }
  std::vector<pid_t> result;
  std::function<void(pid_t)> walk = [&](pid_t pid) {
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      walk(it->second);
      result.push_back(it->second);
    }
  };
  walk(root);
  return result;
}

} // namespace

bool VirtualDesktop::available() { return ::access(kXvfb, X_OK) == 0; }

VirtualDesktop::VirtualDesktop(Options options) {
  // Processes orphaned below us (services the session bus started) become our children, so
  // they are reaped by pid too.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::filesystem::create_directories(scratch_ / "home");
  std::filesystem::create_directories(scratch_ / "runtime");
  ::chmod((scratch_ / "runtime").c_str(), 0700);
  try {
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
    children_.push_back(spawn(kXvfb,
                              {"-displayfd", std::to_string(pipe[1]), "-noreset", "-nolisten", "tcp",
                               "-screen", "0", "1024x768x24"},
                              pipe[1], {}));
    ::close(pipe[1]);
    std::string number = testing_support::readLine(pipe[0], std::chrono::seconds(20));
    ::close(pipe[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;

    if (run("/usr/bin/setxkbmap", {"-display", display_, "-layout", options.layouts}) != 0)
      throw std::runtime_error("setxkbmap failed");
    if (options.nested) startNested(options.layouts);

    if (options.session) {
      if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
      children_.push_back(
          spawn("/usr/bin/dbus-daemon",
                {"--session", "--nofork", "--nosyslog", "--print-address=" + std::to_string(pipe[1])},
                pipe[1], environment()));
      ::close(pipe[1]);
      bus_ = testing_support::readLine(pipe[0], std::chrono::seconds(10));
      ::close(pipe[0]);
      if (bus_.empty()) throw std::runtime_error("dbus-daemon did not start");
    }
    if (options.windowManager) {
      children_.push_back(spawn("/usr/bin/openbox", {"--sm-disable"}, -1, environment()));
      waitForWindowManager();
    }
  } catch (...) {
    stopAll();
    throw;
  }
  // In-process clients (XKB, AT-SPI) find the desktop as a child would.
  for (const auto& [name, value] : environment())
    if (name != "PATH") ::setenv(name.c_str(), value.c_str(), 1);
}

VirtualDesktop::~VirtualDesktop() { stopAll(); }

void VirtualDesktop::startNested(const std::string& layouts) {
  if (::access(kXnest, X_OK) != 0) throw std::runtime_error("Xnest is not installed");
  outer_ = display_;
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
  children_.push_back(spawn(kXnest,
                            {"-display", outer_, "-displayfd", std::to_string(pipe[1]), "-noreset",
                             "-nolisten", "tcp", "-geometry", "1024x768+0+0", "-name", "velloquin-nested"},
                            pipe[1], environment()));
  ::close(pipe[1]);
  const std::string number = testing_support::readLine(pipe[0], std::chrono::seconds(20));
  ::close(pipe[0]);
  if (number.empty()) throw std::runtime_error("Xnest did not start");
  display_ = ":" + number;
  // The nested keyboard copies the outer map once, with one group: both get the compiled layouts
  // (setxkbmap only names them there, for the programs that read the names).
  const std::string keymap = (scratch_ / "keymap.xkm").string();
  if (run("/usr/bin/setxkbmap", {"-display", display_, "-layout", layouts}) != 0 ||
      run("/usr/bin/xkbcomp", {"-xkm", outer_, keymap}) != 0 ||
      run("/usr/bin/xkbcomp", {keymap, display_}) != 0 || run("/usr/bin/xkbcomp", {keymap, outer_}) != 0)
    throw std::runtime_error("xkbcomp could not load the " + layouts + " keymap");
  // The outer keys go to the Xnest window: the pointer over it, the focus following the pointer.
  Display* outer = XOpenDisplay(outer_.c_str());
  if (!outer) throw std::runtime_error("cannot open " + outer_);
  XWarpPointer(outer, None, DefaultRootWindow(outer), 0, 0, 0, 0, 512, 384);
  // The outer server's own repeat would arrive inside as plain presses; the nested one repeats.
  // (Xnest hands its own keyboard settings to the outer server: after a change inside, again.)
  XAutoRepeatOff(outer);
  XSetInputFocus(outer, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(outer, False);
  XCloseDisplay(outer);
  nested_ = true;
}

std::map<std::string, std::string> VirtualDesktop::environment() const {
  std::map<std::string, std::string> env{{"HOME", (scratch_ / "home").string()},
                                         {"XDG_RUNTIME_DIR", (scratch_ / "runtime").string()},
                                         {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                         {"LANG", "C.UTF-8"}};
  if (!display_.empty()) env["DISPLAY"] = display_;
  if (!nested_) env["VELLOQUIN_TAP"] = "observe";
  if (!bus_.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = bus_;
  return env;
}

pid_t VirtualDesktop::spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            int keepFd, const std::map<std::string, std::string>& environment) {
  const std::filesystem::path log = logPath(program);
  const pid_t pid = testing_support::startService(program, arguments, environment, log, keepFd);
  logs_[pid] = log;
  return pid;
}

void VirtualDesktop::waitForWindowManager() {
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) throw std::runtime_error("cannot open " + display_);
  // The manager is ready once it manages a window: it names its check window before that.
  Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
  auto managed = [&] {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), clients, 0, 1024, False, XA_WINDOW, &type,
                       &format, &items, &after, &data);
    bool found = false;
    for (unsigned long i = 0; data && i < items; ++i)
      found |= reinterpret_cast<unsigned long*>(data)[i] == probe;
    if (data) XFree(data);
    return found;
  };
  bool ready = eventually(
      [&] {
        XMapWindow(display, probe);
        XSync(display, False);
        if (managed()) return true;
        XUnmapWindow(display, probe);
        XSync(display, False);
        return false;
      },
      std::chrono::seconds(10));
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  if (!ready) throw std::runtime_error("openbox did not start");
}

pid_t VirtualDesktop::launch(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments) {
  return launch(program, arguments, environment());
}

pid_t VirtualDesktop::launch(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment) {
  pid_t pid = spawn(program, arguments, -1, environment);
  children_.push_back(pid);
  return pid;
}

void VirtualDesktop::stop(pid_t pid) {
  for (pid_t below : descendants(pid)) testing_support::stopProcess(below);
  testing_support::stopProcess(pid);
  std::erase(children_, pid);
}

std::filesystem::path VirtualDesktop::logPath(const std::filesystem::path& program) {
  return scratch_ / (program.filename().string() + "-" + std::to_string(++launched_) + ".log");
}

std::string VirtualDesktop::log(pid_t pid) const {
  auto it = logs_.find(pid);
  return it == logs_.end() ? std::string() : fileText(it->second);
}

bool VirtualDesktop::running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

int VirtualDesktop::run(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  pid_t pid = spawn(program, arguments, -1, environment());
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      testing_support::stopProcess(pid);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void VirtualDesktop::stopAll() {
  // The last started first: windows, then the window manager and the bus, then the server.
  while (!children_.empty()) stop(children_.back());
  // What the bus had started came to us when the bus ended: reap it, so no zombie is left.
  int status = 0;
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
}

VirtualDesktop& sharedDesktop(VirtualDesktop::Options options) {
  static std::unique_ptr<VirtualDesktop> desktop;
  if (!desktop) desktop = std::make_unique<VirtualDesktop>(options);
  return *desktop;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace desktop_testing
