// Runs a child program and collects its standard output, behind an interface so tests can stand
// in for the child. The program is started from an argument vector (never through a shell), its
// standard input is the parent's and its standard error goes to the null device. Output is read
// to its end before the child is waited for, so a child that fills the pipe cannot block for
// ever; output beyond the caller's cap makes the runner kill and reap the child.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
  std::vector<std::uint8_t> output;
  // The exit status, or 128 + the signal number for a child ended by a signal.
  int status = 0;
  // The child wrote more than the cap; it was killed and reaped, and `output` is incomplete.
  bool outputLimitExceeded = false;
};

class ProcessRunner {
public:
  virtual ~ProcessRunner() = default;
  // Throws std::system_error when the program cannot be started.
  virtual ProcessResult run(const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments, std::size_t outputLimit) const = 0;
};

class SystemProcessRunner final : public ProcessRunner {
public:
  ProcessResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::size_t outputLimit) const override;
  static const SystemProcessRunner& shared();
};

} // namespace platform
