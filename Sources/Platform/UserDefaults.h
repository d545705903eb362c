// A user-defaults suite: named values (Boolean, integer, real number, text) that persist between
// runs and between programs. On this platform a suite is the JSON object in the file
// <config>/<suite>.json, where <config> is $XDG_CONFIG_HOME when it is an absolute path and
// ~/.config otherwise.
//
// Reading is tolerant: a missing or unreadable file, or one that is not a JSON object, holds no
// values (fileState() tells the two apart, so an owner can keep a damaged file aside before its
// first write replaces it); a value of another JSON type (null, array, object) reads as none but is kept when the
// file is written again. The values are read once, when the suite is opened; every write goes to
// the object and then replaces the file atomically (a temporary file in the same folder, flushed,
// renamed over it), so a reader sees the old file or the new one. Writes throw std::system_error
// (or std::filesystem::filesystem_error when the folder cannot be made); the values in memory
// then stay as they were. One thread at a time.
#pragma once

#include "Platform/Environment.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string>;

class UserDefaults {
public:
  // The file of a suite; none when there is no configuration folder (no absolute home) or the
  // name cannot name a file of its own (empty, ".", "..", or holding "/" or NUL).
  static std::optional<std::filesystem::path>
  suiteFile(std::string_view suite, const Environment& environment = ProcessEnvironment::shared());
  // The suite, read now; none when it cannot be opened (see suiteFile).
  static std::optional<UserDefaults> suite(std::string_view suite,
                                           const Environment& environment = ProcessEnvironment::shared());

  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();
  UserDefaults(UserDefaults&&) noexcept;
  UserDefaults& operator=(UserDefaults&&) noexcept;

  // What was found when the suite was read.
  enum class FileState { absent, read, unreadable };

  const std::filesystem::path& file() const { return file_; }
  FileState fileState() const { return fileState_; }

  std::optional<DefaultsValue> object(std::string_view key) const;
  // Only a stored Boolean; none for every other value.
  std::optional<bool> boolean(std::string_view key) const;
  // Only a stored integer; none for every other value.
  std::optional<std::int64_t> integer(std::string_view key) const;

  void set(std::string_view key, const DefaultsValue& value);
  // Several values in one write of the file.
  void set(std::span<const std::pair<std::string, DefaultsValue>> values);
  void remove(std::string_view key);

private:
  struct Values;
  void write(const Values& values) const;

  std::filesystem::path file_;
  FileState fileState_ = FileState::absent;
  std::unique_ptr<Values> values_;
};

} // namespace platform
