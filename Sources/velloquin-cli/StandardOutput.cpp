#include "velloquin-cli/StandardOutput.h"

#include <unistd.h>

#include <cerrno>

namespace cli {

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() { drain(); }

bool DescriptorOutput::drain() {
  const char* data = pbase();
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  std::size_t written = 0;
  while (error_ == 0 && written < size) {
    ssize_t put = ::write(fd_, data + written, size - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) error_ = errno;
    if (put > 0) written += static_cast<std::size_t>(put);
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutput::sync() { return drain() ? 0 : -1; }

} // namespace cli
