// Replacing a file in one step: the bytes go to a temporary file in the target's own folder, which
// is flushed to disk and then renamed over the target. A reader sees the old file or the new one,
// never a part; on any failure the temporary file is removed and an existing target stays as it
// was. Failures throw std::system_error (or std::filesystem::filesystem_error when creating the
// folder fails) with a one-line text naming the path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class MissingFolders { fail, create };

// The new file gets `mode` (by default readable by everyone and writable by its owner). Missing
// folders are made private (createPrivateFolders).
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         MissingFolders folders = MissingFolders::fail, mode_t mode = 0644);

// A file being made beside the one it will replace: "<prefix>XXXXXX<suffix>" in `folder` with a
// random middle, created exclusively (never an existing file or link) with mode 0600 and held
// under an advisory lock for the object's life, so that removeAbandoned can tell it from one that
// a killed run left behind. Removed when the object goes away, unless install moved it into place.
class StagedFile {
public:
  StagedFile(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The whole content, flushed to disk.
  void write(std::span<const std::uint8_t> bytes);
  // Gives the file `mode` and renames it over `target` (in the same folder) in one step. The
  // rename runs under an exclusive advisory lock of the folder, after `check` (which may throw to
  // refuse the target as it is by then), so two runs install one after the other.
  void install(const std::filesystem::path& target, mode_t mode = 0644,
               const std::function<void()>& check = {});

private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool installed_ = false;
};

// Removes the files "<prefix>XXXXXX<suffix>" of `folder` that no live StagedFile holds: what a
// killed run left. Never fails.
void removeAbandoned(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);

} // namespace platform
