// The tool's own error for a command that refuses its result (a trained weight set or a packaged
// model that is worse than the one in use, or a command this build does not offer). `what()` is
// the message alone; the dispatcher prints it after "error: ".
#pragma once

#include <stdexcept>
#include <string>

namespace cli {

class CommandFailure : public std::runtime_error {
public:
  explicit CommandFailure(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

} // namespace cli
