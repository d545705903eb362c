// The login item as an XDG autostart entry: the desktop file "org.velloquin.Velloquin.desktop" in
// the autostart folder of the user's configuration folder ($XDG_CONFIG_HOME when it is absolute,
// else ~/.config), whose Exec is the absolute path of the program to start, so it works from
// wherever the program lies. The item is enabled while that file exists and neither hides it
// (Hidden=true) nor switches it off (X-GNOME-Autostart-enabled=false); it is read each time it
// is asked. Enabling writes the file atomically (mode 0644, the folders made as needed);
// disabling removes it. Nothing throws.
#pragma once

#include "Platform/Desktop/LoginItem.h"
#include "Platform/Environment.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::desktop {

class AutostartLoginItem final : public LoginItem {
public:
  static constexpr const char* entryName = "org.velloquin.Velloquin.desktop";

  // `entryFile` empty: there is no configuration folder; `program` none: it is not known.
  AutostartLoginItem(std::filesystem::path entryFile, std::optional<std::filesystem::path> program);
  // This user's entry, starting the executable of this process.
  static AutostartLoginItem forThisProgram(const Environment& environment = ProcessEnvironment::shared());
  // Where this user's entry lives; empty without a configuration folder.
  static std::filesystem::path entryPath(const Environment& environment = ProcessEnvironment::shared());
  // The text of an entry that starts `program`; none when the path cannot stand in one (not
  // absolute, not UTF-8, or holding a control character).
  static std::optional<std::string> entryText(const std::filesystem::path& program);

  const std::filesystem::path& entryFile() const { return entryFile_; }

  bool isEnabled() const override;
  std::optional<std::string> enable() override;
  std::optional<std::string> disable() override;

private:
  std::filesystem::path entryFile_;
  std::optional<std::filesystem::path> program_;
};

} // namespace platform::desktop
