// The file operations the core needs, behind an interface so tests can stand in for the disk:
// reading a whole file, asking whether a path names an executable, and a private temporary file.
// Failures throw std::system_error with a one-line text naming the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace platform {

class FileSystem {
public:
  virtual ~FileSystem() = default;
  virtual std::vector<std::uint8_t> readFile(const std::filesystem::path& path) const = 0;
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
  std::vector<std::uint8_t> readFile(const std::filesystem::path& path) const override;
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
