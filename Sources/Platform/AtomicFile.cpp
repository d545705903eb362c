#include "Platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
}

// Flushes the folder's entry for the renamed file; a folder that cannot be opened for that (some
// file systems) is no failure of the write, which has already taken place.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         MissingFolders folders) {
  if (target.filename().empty()) fail(EISDIR, target);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (folders == MissingFolders::create) std::filesystem::create_directories(folder);

  // Hidden, beside the target, so the rename never crosses a file system.
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail(errno, target);
  const std::filesystem::path temporary = pattern;
  int error = 0;
  std::size_t written = 0;
  while (error == 0 && written < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno != EINTR) error = errno;
    if (put > 0) written += static_cast<std::size_t>(put);
  }
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(error, target);
  }
  syncFolder(folder);
}

} // namespace platform
