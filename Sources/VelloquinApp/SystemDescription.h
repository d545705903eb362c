// What the diagnostics report says about the build and the system: the version and identifier of
// the program (the build's version and the application id when it runs from an installed
// location, else "dev" and "bare binary"), and the system as "Linux <PRETTY_NAME> (<kernel
// release>)". Nothing throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velloquin {

struct SystemDescription {
  std::string version;    // "0.1.0", or "dev"
  std::string identifier; // "org.velloquin.Velloquin", or "bare binary"
  std::string system;     // "Linux Debian GNU/Linux 13 (trixie) (6.1.0-18-amd64)"

  // This process: its executable, /etc/os-release (else /usr/lib/os-release) and uname.
  static SystemDescription ofThisProcess();

  // An executable is installed when its prefix holds the application's desktop file, as
  // `cmake --install` puts it (<prefix>/bin/velloquin, <prefix>/share/applications/…); a build
  // folder has none.
  static bool isInstalled(const std::filesystem::path& executable);
  static SystemDescription make(const std::optional<std::filesystem::path>& executable,
                                std::string_view osRelease, std::string_view kernelRelease);

  // The PRETTY_NAME of an os-release text, unquoted; "Linux" when it has none (the file's own
  // default).
  static std::string prettyName(std::string_view osRelease);
};

} // namespace velloquin
