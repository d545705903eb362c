#include "Platform/AtomicFile.h"

#include "Platform/DataLocation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {

namespace {

constexpr std::size_t kRandomPart = 6; // the XXXXXX of mkostemps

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

bool sameFile(int fd, const std::filesystem::path& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Holds an exclusive lock of a folder while it lives; a folder that cannot be locked (some file
// systems) is no failure, the rename is atomic on its own.
class FolderLock {
public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

private:
  int fd_;
};

} // namespace

StagedFile::StagedFile(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix)
    : folder_(folder.empty() ? std::filesystem::path(".") : folder) {
  // A cleaner may take a file between its creation and our lock; then make another.
  for (;;) {
    std::string pattern =
        (folder_ / (std::string(prefix) + std::string(kRandomPart, 'X') + std::string(suffix))).string();
    int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) fail(errno, pattern);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (sameFile(fd, pattern)) {
      fd_ = fd;
      path_ = pattern;
      return;
    }
    ::close(fd);
  }
}

StagedFile::~StagedFile() {
  if (!installed_) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void StagedFile::write(std::span<const std::uint8_t> bytes) {
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) fail(errno, path_);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail(errno, path_);
    written += static_cast<std::size_t>(put);
  }
  if (::fsync(fd_) != 0) fail(errno, path_);
}

void StagedFile::install(const std::filesystem::path& target, mode_t mode,
                         const std::function<void()>& check) {
  if (target.filename().empty()) fail(EISDIR, target);
  if (::fchmod(fd_, mode) != 0) fail(errno, target);
  {
    FolderLock lock(folder_);
    if (check) check();
    if (::rename(path_.c_str(), target.c_str()) != 0) fail(errno, target);
    installed_ = true;
  }
  syncFolder(folder_);
}

void removeAbandoned(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + kRandomPart + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
      continue;
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // A live run holds its file's lock until the file is installed or removed.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        sameFile(fd, entry.path()))
      ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

void writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         MissingFolders folders, mode_t mode) {
  if (target.filename().empty()) fail(EISDIR, target);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (folders == MissingFolders::create) createPrivateFolders(folder);

  try {
    // Hidden, beside the target, so the rename never crosses a file system.
    StagedFile staged(folder, "." + target.filename().string() + ".", "");
    staged.write(bytes);
    staged.install(target, mode);
  } catch (const std::system_error& error) {
    // Named after the target, whichever step failed.
    fail(error.code().value(), target);
  }
}

} // namespace platform
