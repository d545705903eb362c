#include "Platform/FileSystem.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace platform {

namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// A refusal whose text names its reason in words, not the errno's text.
class RefusedRead : public std::system_error {
public:
  RefusedRead(std::errc code, const std::filesystem::path& path, const std::string& reason)
      : std::system_error(std::make_error_code(code)), text_("cannot read " + path.string() + ": " + reason) {
  }
  const char* what() const noexcept override { return text_.c_str(); }

private:
  std::string text_;
};

std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  if (bytes >= gib && bytes % gib == 0) return std::to_string(bytes / gib) + " GiB";
  return std::to_string(bytes) + " bytes";
}

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close can be reported.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

private:
  int fd_;
};

} // namespace

std::vector<std::uint8_t> SystemFileSystem::readFile(const std::filesystem::path& path,
                                                     ReadOptions options) const {
  // Without O_NONBLOCK the open of a pipe waits for a writer; that wait is only right for a
  // stream the caller asked for. On a regular file the flag changes nothing.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (options.allowPipe ? 0 : O_NONBLOCK)));
  if (fd.get() < 0) fail(errno, "cannot read", path);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail(errno, "cannot read", path);
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && !(options.allowPipe && S_ISFIFO(info.st_mode)))
    throw RefusedRead(std::errc::invalid_argument, path, "not a regular file");
  auto tooLarge = [&] {
    return RefusedRead(std::errc::file_too_large, path, "larger than " + sizeText(options.maxBytes));
  };
  if (regular && static_cast<std::uint64_t>(info.st_size) > options.maxBytes) throw tooLarge();

  std::vector<std::uint8_t> data;
  if (regular && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
  std::array<std::uint8_t, 1 << 16> chunk;
  for (;;) {
    ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot read", path);
    }
    if (got == 0) break;
    // A pipe, or a file that grows while it is read, is held to the same bound.
    if (static_cast<std::uint64_t>(got) > options.maxBytes - data.size()) throw tooLarge();
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  }
  return data;
}

bool SystemFileSystem::isExecutable(const std::filesystem::path& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path SystemFileSystem::writeTemporaryFile(std::span<const std::uint8_t> bytes) const {
  std::filesystem::path path = std::filesystem::temp_directory_path() / randomUUID();
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail(errno, "cannot create", path);
  try {
    std::size_t written = 0;
    while (written < bytes.size()) {
      ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (put < 0) {
        if (errno == EINTR) continue;
        fail(errno, "cannot write", path);
      }
      written += static_cast<std::size_t>(put);
    }
    if (fd.close() != 0) fail(errno, "cannot write", path);
  } catch (...) {
    removeFile(path);
    throw;
  }
  return path;
}

void SystemFileSystem::removeFile(const std::filesystem::path& path) const noexcept {
  if (!path.empty()) ::unlink(path.c_str());
}

const SystemFileSystem& SystemFileSystem::shared() {
  static const SystemFileSystem instance;
  return instance;
}

std::string randomUUID() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += hex[bytes[i] >> 4];
    text += hex[bytes[i] & 0x0F];
  }
  return text;
}

} // namespace platform
