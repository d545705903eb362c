#include "Support/SessionServices.h"

#include "Support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace testing_support {

namespace {

const char* const kDBusDaemon = "/usr/bin/dbus-daemon";
const char* const kPulseAudio = "/usr/bin/pulseaudio";

// The state letter of a process in /proc, 0 when it is gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

bool ended(pid_t pid) {
  int status = 0;
  const pid_t got = ::waitpid(pid, &status, WNOHANG);
  if (got < 0) {
    const char state = processState(pid);
    return state == 0 || state == 'Z';
  }
  return got == pid;
}

bool accepts(const std::filesystem::path& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

} // namespace

std::string readLine(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd descriptor{fd, POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text.substr(0, text.find('\n'));
}

pid_t startService(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment, const std::filesystem::path& log,
                   int keepFd) {
  if (::access(program.c_str(), X_OK) != 0) throw std::runtime_error(program.string() + " is not installed");
  ExecArguments exec(program, arguments, environment);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Dies with the test process, whatever ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keepFd) ::close(fd);
    ::execve(exec.argv()[0], exec.argv(), exec.envp());
    ::_exit(127);
  }
  return pid;
}

void stopProcess(pid_t pid) {
  if (::kill(pid, SIGTERM) != 0) {
    ended(pid);
    return;
  }
  for (int i = 0; i < 100; ++i) {
    if (ended(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

bool PrivateSessionBus::available() { return ::access(kDBusDaemon, X_OK) == 0; }

PrivateSessionBus::PrivateSessionBus() {
  // A session bus with no service folders: nothing can be started on demand behind the test's back.
  const std::filesystem::path config = scratch_ / "session.conf";
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n  <type>session</type>\n"
         "  <listen>unix:dir=" +
             scratch_.path().string() +
             "</listen>\n  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
             "  </policy>\n</busconfig>\n";
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
  daemon_ = std::make_unique<ServiceProcess>(
      kDBusDaemon,
      std::vector<std::string>{"--config-file=" + config.string(), "--nofork", "--nosyslog",
                               "--print-address=" + std::to_string(pipe[1])},
      std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, scratch_ / "dbus.log", pipe[1]);
  ::close(pipe[1]);
  address_ = readLine(pipe[0], std::chrono::seconds(10));
  ::close(pipe[0]);
  if (address_.empty()) throw std::runtime_error("dbus-daemon did not start");
}

bool NullSinkSoundServer::available() { return ::access(kPulseAudio, X_OK) == 0; }

NullSinkSoundServer::NullSinkSoundServer() {
  socket_ = scratch_ / "native";
  for (const char* folder : {"home", "runtime"}) std::filesystem::create_directories(scratch_ / folder);
  std::filesystem::permissions(scratch_ / "runtime", std::filesystem::perms::owner_all);
  daemon_ = std::make_unique<ServiceProcess>(
      kPulseAudio,
      std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--disallow-module-loading", "-F", "/dev/null", "--load=module-null-sink",
                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                   socket_.string()},
      std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                         {"HOME", (scratch_ / "home").string()},
                                         {"XDG_RUNTIME_DIR", (scratch_ / "runtime").string()},
                                         {"PULSE_RUNTIME_PATH", (scratch_ / "runtime").string()}},
      scratch_ / "pulseaudio.log");
  // Ready once it takes connections.
  for (int i = 0; i < 1000 && !accepts(socket_); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!accepts(socket_)) throw std::runtime_error("pulseaudio did not start");
}

} // namespace testing_support
