// How a Linux desktop names the application behind a window. The application id is the
// desktop-file id when the window says it (_GTK_APPLICATION_ID, else _KDE_NET_WM_DESKTOP_FILE
// without its ".desktop"), else the class of WM_CLASS. The path is the executable of the window's
// process (/proc/PID/exe). The name is the Name of the application's desktop file, else the
// WM_CLASS class. Backends read the window's properties; the choice is made here, once.
//
// Desktop files are read from the XDG data folders' "applications" subfolders, first match wins.
// A file is read only up to 64 KiB; a Name that is not UTF-8 counts as none. Nothing throws.
#pragma once

#include "Platform/Desktop/ApplicationWatcher.h"
#include "Platform/Environment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

struct WindowProperties {
  std::optional<std::string> gtkApplicationID; // _GTK_APPLICATION_ID
  std::optional<std::string> kdeDesktopFile;   // _KDE_NET_WM_DESKTOP_FILE
  std::optional<std::string> wmClassInstance;  // WM_CLASS, its first string
  std::optional<std::string> wmClassClass;     // WM_CLASS, its second string
  std::optional<long> pid;                     // _NET_WM_PID

  friend bool operator==(const WindowProperties&, const WindowProperties&) = default;
};

class DesktopEntries {
public:
  // The folders searched, in order.
  explicit DesktopEntries(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}
  // $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share:/usr/share),
  // each with "applications"; relative entries are skipped.
  static DesktopEntries fromEnvironment(const Environment& environment);

  const std::vector<std::filesystem::path>& folders() const { return folders_; }
  // The Name of the desktop file "<id>.desktop"; none without a file or a Name.
  std::optional<std::string> name(std::string_view applicationID) const;
  // The unlocalised Name key of the "[Desktop Entry]" group of a desktop file's text, unescaped.
  static std::optional<std::string> parseName(std::string_view text);
  // The first value of `key` in the "[Desktop Entry]" group, unescaped; none when it is absent.
  static std::optional<std::string> parseValue(std::string_view text, std::string_view key);

private:
  std::vector<std::filesystem::path> folders_;
};

// The application id of the window; none when it gives no usable name.
std::optional<std::string> applicationID(const WindowProperties& window);
// The executable of a process; none when it cannot be read (gone, or another user's).
std::optional<std::string> executablePath(long pid, const std::filesystem::path& proc = "/proc");
// The window's application, as the application watcher reports it.
RunningApplication describeApplication(const WindowProperties& window, const DesktopEntries& entries,
                                       const std::filesystem::path& proc = "/proc");

} // namespace platform::desktop
