// The session services desktop tests start for themselves: a private D-Bus session bus (a
// dbus-daemon that starts no services) and a sound server with a null sink (PulseAudio, no
// device). Each lives in a scratch folder of its own, is ready when its constructor returns
// (which throws std::runtime_error when it does not start), dies with the test process
// whatever ends it, and is stopped by pid when the object goes.
#pragma once

#include "Support/TestPaths.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Starts a long-running program for a test (a server): exactly the given environment, standard
// input from the null device, standard output and error appended to `log`, no descriptor but
// `keepFd` (-1 for none) inherited. It dies with the test process, whatever ends that. Throws
// std::runtime_error when the program is not installed or cannot be started.
pid_t startService(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment, const std::filesystem::path& log,
                   int keepFd = -1);
// Stops a process: SIGTERM, up to a second to end, then SIGKILL. Our child is reaped; another
// process has ended once it is gone or a zombie that its own parent has still to reap.
void stopProcess(pid_t pid);
// The first line written to `fd`, without its newline; empty when none comes within `timeout`.
std::string readLine(int fd, std::chrono::milliseconds timeout);

// A service for the life of the object (startService, then stopProcess).
class ServiceProcess {
public:
  ServiceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, const std::filesystem::path& log,
                 int keepFd = -1)
      : pid_(startService(program, arguments, environment, log, keepFd)) {}
  ~ServiceProcess() { stop(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  pid_t pid() const { return pid_; }
  void stop() {
    if (pid_ > 0) stopProcess(std::exchange(pid_, -1));
  }

private:
  pid_t pid_ = -1;
};

class PrivateSessionBus {
public:
  static bool available();
  PrivateSessionBus();
  // What DBUS_SESSION_BUS_ADDRESS is set to for clients of this bus.
  const std::string& address() const { return address_; }

private:
  TempDir scratch_;
  std::string address_;
  std::unique_ptr<ServiceProcess> daemon_;
};

class NullSinkSoundServer {
public:
  static bool available();
  NullSinkSoundServer();
  // What PULSE_SERVER is set to for clients of this server.
  std::string address() const { return "unix:" + socket_.string(); }

private:
  TempDir scratch_;
  std::filesystem::path socket_;
  std::unique_ptr<ServiceProcess> daemon_;
};

} // namespace testing_support
