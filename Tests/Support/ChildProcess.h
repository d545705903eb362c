// Runs a program for a test and collects what it printed: an argument vector (never a shell), an
// environment of exactly the given variables, standard input from the null device, and the
// working folder given (the test's own when empty). With `standardOutput` the child writes its
// standard output to that file (opened for writing, never created) and `out` stays empty; with
// `standardInput` it reads that file instead of the null device.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ChildResult {
  std::string out;
  std::string err;
  int status = -1; // the exit status, or 128 + the signal number
};

// An argument vector and an environment of exactly the given variables, in the form exec and
// posix_spawn take them; the pointers live as long as this object.
class ExecArguments {
public:
  ExecArguments(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment);
  ExecArguments(const ExecArguments&) = delete;
  ExecArguments& operator=(const ExecArguments&) = delete;

  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

private:
  std::vector<std::string> argumentStorage_, environmentStorage_;
  std::vector<char*> argv_, envp_;
};

ChildResult runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment,
                     const std::filesystem::path& workingDirectory = {},
                     const std::filesystem::path& standardOutput = {},
                     const std::filesystem::path& standardInput = {});

} // namespace testing_support
