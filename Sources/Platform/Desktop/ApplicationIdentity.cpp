#include "Platform/Desktop/ApplicationIdentity.h"

#include "Platform/Desktop/Utf8.h"

#include <fstream>
#include <system_error>

namespace platform::desktop {

namespace {

constexpr std::size_t kMaxDesktopFile = 64 * 1024;

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A property value worth a name: not empty, no control characters, no path separator.
std::optional<std::string> usable(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view text = trim(*value);
  if (text.empty() || text.find('/') != std::string_view::npos || !utf8::isValid(text)) return std::nullopt;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  return std::string(text);
}

// The escapes of desktop-file values: \s \n \t \r \\; any other backslash stays as it is.
std::string unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
    case 's': out += ' '; break;
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case 'r': out += '\r'; break;
    case '\\': out += '\\'; break;
    default: out += value.substr(i, 2); break;
    }
    ++i;
  }
  return out;
}

void addFolders(std::vector<std::filesystem::path>& folders, std::string_view list) {
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::filesystem::path folder(std::string(list.substr(0, colon)));
    if (folder.is_absolute()) folders.push_back(folder / "applications");
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
}

} // namespace

DesktopEntries DesktopEntries::fromEnvironment(const Environment& environment) {
  std::vector<std::filesystem::path> folders;
  const std::optional<std::string> dataHome = environment.get("XDG_DATA_HOME");
  if (dataHome && std::filesystem::path(*dataHome).is_absolute()) {
    folders.push_back(std::filesystem::path(*dataHome) / "applications");
  } else if (std::optional<std::string> home = environment.get("HOME");
             home && std::filesystem::path(*home).is_absolute()) {
    folders.push_back(std::filesystem::path(*home) / ".local/share/applications");
  }
  const std::optional<std::string> dataDirs = environment.get("XDG_DATA_DIRS");
  addFolders(folders, dataDirs && !dataDirs->empty() ? *dataDirs : "/usr/local/share:/usr/share");
  return DesktopEntries(std::move(folders));
}

std::optional<std::string> DesktopEntries::parseValue(std::string_view text, std::string_view key) {
  bool inEntry = false;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = trim(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // The main group comes first; the keys of any later group are not the application's.
      if (inEntry) return std::nullopt;
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != key) continue;
    return unescape(trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntries::parseName(std::string_view text) {
  std::optional<std::string> name = parseValue(text, "Name");
  if (!name || name->empty() || !utf8::isValid(*name)) return std::nullopt;
  return name;
}

std::optional<std::string> DesktopEntries::name(std::string_view applicationID) const {
  const std::optional<std::string> id = usable(std::string(applicationID));
  if (!id || *id == "." || *id == "..") return std::nullopt;
  for (const std::filesystem::path& folder : folders_) {
    std::ifstream file(folder / (*id + ".desktop"), std::ios::binary);
    if (!file) continue;
    std::string text(kMaxDesktopFile, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return parseName(text);
  }
  return std::nullopt;
}

std::optional<std::string> applicationID(const WindowProperties& window) {
  if (auto id = usable(window.gtkApplicationID)) return id;
  if (auto file = usable(window.kdeDesktopFile)) {
    if (file->ends_with(".desktop")) file->resize(file->size() - 8);
    if (!file->empty()) return file;
  }
  return usable(window.wmClassClass);
}

std::optional<std::string> executablePath(long pid, const std::filesystem::path& proc) {
  if (pid <= 0) return std::nullopt;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink(proc / std::to_string(pid) / "exe", error);
  if (error || exe.empty()) return std::nullopt;
  return exe.string();
}

RunningApplication describeApplication(const WindowProperties& window, const DesktopEntries& entries,
                                       const std::filesystem::path& proc) {
  RunningApplication application;
  application.applicationID = applicationID(window);
  if (window.pid) application.path = executablePath(*window.pid, proc);
  if (application.applicationID) application.name = entries.name(*application.applicationID);
  if (!application.name) application.name = usable(window.wmClassClass);
  return application;
}

} // namespace platform::desktop
