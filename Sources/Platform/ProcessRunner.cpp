#include "Platform/ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace platform {

namespace {

class SpawnActions {
public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

int waitForExit(pid_t pid, const std::filesystem::path& executable) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "cannot wait for " + executable.string());
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return 128;
}

} // namespace

ProcessResult SystemProcessRunner::run(const std::filesystem::path& executable,
                                       const std::vector<std::string>& arguments,
                                       std::size_t outputLimit) const {
  std::array<int, 2> pipeEnds{};
  if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot start " + executable.string());
  int readEnd = pipeEnds[0];
  int writeEnd = pipeEnds[1];

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), writeEnd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> argvStorage;
  argvStorage.reserve(arguments.size() + 1);
  argvStorage.push_back(executable.string());
  argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argvStorage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawnError = ::posix_spawn(&pid, executable.c_str(), actions.get(), nullptr, argv.data(), environ);
  ::close(writeEnd);
  if (spawnError != 0) {
    ::close(readEnd);
    throw std::system_error(spawnError, std::generic_category(), "cannot start " + executable.string());
  }

  ProcessResult result;
  std::array<std::uint8_t, 1 << 16> chunk;
  for (;;) {
    ssize_t got = ::read(readEnd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      break; // the child's status tells what went wrong
    }
    if (got == 0) break;
    std::size_t size = static_cast<std::size_t>(got);
    if (size > outputLimit - result.output.size()) {
      result.outputLimitExceeded = true;
      ::kill(pid, SIGKILL);
      break;
    }
    result.output.insert(result.output.end(), chunk.begin(), chunk.begin() + got);
  }
  ::close(readEnd);
  result.status = waitForExit(pid, executable);
  return result;
}

const SystemProcessRunner& SystemProcessRunner::shared() {
  static const SystemProcessRunner instance;
  return instance;
}

} // namespace platform
