// The tool's standard output: a stream buffer over a file descriptor that remembers the first
// write error, so that output lost to a full disk or a closed pipe ends the run with an error
// instead of a success. Nothing here throws; after an error further output is dropped.
#pragma once

#include <array>
#include <streambuf>

namespace cli {

class DescriptorOutput final : public std::streambuf {
public:
  explicit DescriptorOutput(int fd);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // The errno of the first failed write, or 0.
  int error() const { return error_; }

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  bool drain();

  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_;
};

} // namespace cli
