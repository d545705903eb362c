// A child-process runner for tests: answers every run from a function and records what it was
// asked.
#pragma once

#include "Platform/ProcessRunner.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class FakeProcessRunner final : public platform::ProcessRunner {
public:
  struct Call {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::size_t outputLimit = 0;
  };
  using Handler = std::function<platform::ProcessResult(const Call&)>;

  explicit FakeProcessRunner(Handler handler) : handler_(std::move(handler)) {}
  platform::ProcessResult run(const std::filesystem::path& executable,
                              const std::vector<std::string>& arguments,
                              std::size_t outputLimit) const override {
    calls_.push_back({executable, arguments, outputLimit});
    return handler_(calls_.back());
  }
  const std::vector<Call>& calls() const { return calls_; }

private:
  Handler handler_;
  mutable std::vector<Call> calls_;
};

} // namespace testing_support
