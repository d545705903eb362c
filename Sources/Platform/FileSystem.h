// The file operations the core needs, behind an interface so tests can stand in for the disk:
// reading a whole file, asking whether a path names an executable, and a private temporary file.
// Failures throw std::system_error with a one-line text naming the path.
//
// Reads are bounded: only a regular file (or, where the caller welcomes one, a named pipe) of at
// most `maxBytes` is read, so a device, a folder or a huge file never exhausts memory or blocks.
// A refused read throws std::system_error with the code std::errc::invalid_argument (not a
// regular file) or std::errc::file_too_large, and the text "cannot read <path>: not a regular
// file" or "cannot read <path>: larger than 1 GiB".
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{1} << 30;

struct ReadOptions {
  // A named pipe is read to its end (for a stream the user names); otherwise it is refused
  // without waiting for a writer.
  bool allowPipe = false;
  std::uint64_t maxBytes = kMaxReadBytes;
};

class FileSystem {
public:
  virtual ~FileSystem() = default;
  virtual std::vector<std::uint8_t> readFile(const std::filesystem::path& path,
                                             ReadOptions options = {}) const = 0;
  // True when `path` names a regular file this process may execute.
  virtual bool isExecutable(const std::filesystem::path& path) const = 0;
  // Writes `bytes` to a new file in the temporary folder, named by a random UUID, created
  // exclusively (never an existing file or link) and readable by this user alone (mode 0600).
  // On failure nothing is left behind.
  virtual std::filesystem::path writeTemporaryFile(std::span<const std::uint8_t> bytes) const = 0;
  virtual void removeFile(const std::filesystem::path& path) const noexcept = 0;
};

class SystemFileSystem final : public FileSystem {
public:
  std::vector<std::uint8_t> readFile(const std::filesystem::path& path,
                                     ReadOptions options = {}) const override;
  bool isExecutable(const std::filesystem::path& path) const override;
  std::filesystem::path writeTemporaryFile(std::span<const std::uint8_t> bytes) const override;
  void removeFile(const std::filesystem::path& path) const noexcept override;
  static const SystemFileSystem& shared();
};

// Removes a file when it goes out of scope, whatever way the scope is left.
class ScopedFileRemoval {
public:
  ScopedFileRemoval(const FileSystem& files, std::filesystem::path path)
      : files_(files), path_(std::move(path)) {}
  ~ScopedFileRemoval() { files_.removeFile(path_); }
  ScopedFileRemoval(const ScopedFileRemoval&) = delete;
  ScopedFileRemoval& operator=(const ScopedFileRemoval&) = delete;

private:
  const FileSystem& files_;
  std::filesystem::path path_;
};

// A random version-4 UUID in its standard upper-case text form.
std::string randomUUID();

} // namespace platform
