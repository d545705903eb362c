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
#include <vector>

namespace testing_support {

// A program started for a test, with exactly the given environment, its output going to `log`.
// `keepFd` is a descriptor it inherits (-1 for none). Stopped with SIGTERM, then SIGKILL when it
// has not ended within a second; always waited for.
class ServiceProcess {
public:
  ServiceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, const std::filesystem::path& log,
                 int keepFd = -1);
  ~ServiceProcess() { stop(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  pid_t pid() const { return pid_; }
  void stop();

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
