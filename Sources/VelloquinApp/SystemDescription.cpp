#include "VelloquinApp/SystemDescription.h"

#include "Platform/ApplicationInfo.h"
#include "Platform/Bundle.h"

#include <sys/utsname.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#ifndef VELLOQUIN_VERSION
#define VELLOQUIN_VERSION "dev"
#endif

namespace velloquin {

namespace {

constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(kMaxOsReleaseBytes, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

// A shell-style value as os-release writes them: quoted with " or ', backslash escapes inside
// double quotes, or bare.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return std::string(value);
}

} // namespace

std::string SystemDescription::prettyName(std::string_view osRelease) {
  std::optional<std::string> name;
  while (!osRelease.empty()) {
    const std::size_t end = osRelease.find('\n');
    std::string_view line = osRelease.substr(0, end);
    osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view key = "PRETTY_NAME=";
    if (line.substr(0, key.size()) == key) name = unquote(line.substr(key.size()));
  }
  // A name with control characters would break the report's lines.
  if (!name || name->empty() ||
      std::any_of(name->begin(), name->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "Linux";
  return *name;
}

bool SystemDescription::isInstalled(const std::filesystem::path& executable) {
  std::error_code error;
  return std::filesystem::is_regular_file(
      executable.parent_path().parent_path() / "share" / "applications" /
          (std::string(platform::kApplicationBundleIdentifier) + ".desktop"),
      error);
}

SystemDescription SystemDescription::make(const std::optional<std::filesystem::path>& executable,
                                          std::string_view osRelease, std::string_view kernelRelease) {
  SystemDescription description;
  if (executable && isInstalled(*executable)) {
    description.version = VELLOQUIN_VERSION;
    description.identifier = std::string(platform::kApplicationBundleIdentifier);
  } else {
    description.version = "dev";
    description.identifier = "bare binary";
  }
  description.system = "Linux " + prettyName(osRelease) + " (" + std::string(kernelRelease) + ")";
  return description;
}

SystemDescription SystemDescription::ofThisProcess() {
  std::optional<std::string> osRelease = readSmallFile("/etc/os-release");
  if (!osRelease) osRelease = readSmallFile("/usr/lib/os-release");
  struct utsname names {};
  const std::string kernel = ::uname(&names) == 0 ? names.release : "?";
  return make(platform::executablePath(), osRelease.value_or(""), kernel);
}

} // namespace velloquin
