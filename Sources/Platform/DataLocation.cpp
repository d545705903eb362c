#include "Platform/DataLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace platform {

std::filesystem::path homeFolder(const Environment& environment) {
  if (auto home = environment.get("HOME"); home && !home->empty()) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

std::filesystem::path configFolder(const Environment& environment) {
  // The XDG rules ignore a relative value.
  if (auto xdg = environment.get("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return *xdg;
  std::filesystem::path home = homeFolder(environment);
  if (home.empty() || !home.is_absolute()) return {};
  return home / ".config";
}

std::filesystem::path defaultDataFolder(const Environment& environment) {
  std::filesystem::path dataHome;
  // The XDG rules ignore a relative value.
  if (auto xdg = environment.get("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
    dataHome = *xdg;
  else {
    std::filesystem::path home = homeFolder(environment);
    if (home.empty() || !home.is_absolute()) return {};
    dataHome = home / ".local" / "share";
  }
  return dataHome / "Velloquin";
}

std::filesystem::path databasePath(const Environment& environment) {
  if (auto explicitPath = environment.get("VELLOQUIN_DB")) {
    if (explicitPath->empty()) return {};
    return std::filesystem::absolute(*explicitPath);
  }
  std::filesystem::path folder = defaultDataFolder(environment);
  if (folder.empty()) return {};
  return folder / "velloquin.sqlite";
}

void createPrivateFolders(const std::filesystem::path& folder, const Environment& environment) {
  if (folder.empty()) return;
  const std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
  std::filesystem::path made;
  for (const std::filesystem::path& part : absolute) {
    made /= part;
    // A folder that exists is left as it is (on a read-only file system mkdir fails otherwise).
    struct stat existing {};
    if (::stat(made.c_str(), &existing) == 0) continue;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::filesystem::filesystem_error("cannot make the folder", made,
                                              std::error_code(errno, std::generic_category()));
  }
  struct stat info {};
  if (::stat(absolute.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw std::filesystem::filesystem_error("not a folder", absolute,
                                            std::error_code(ENOTDIR, std::generic_category()));
  const std::filesystem::path ours = defaultDataFolder(environment);
  if (!ours.empty() && ours.lexically_normal() == absolute && info.st_uid == ::getuid() &&
      (info.st_mode & 077) != 0)
    ::chmod(absolute.c_str(), info.st_mode & 07700);
}

std::string missingDatabaseReason(const Environment& environment) {
  if (!databasePath(environment).empty()) return {};
  if (environment.get("VELLOQUIN_DB")) return "VELLOQUIN_DB is empty";
  std::filesystem::path home = homeFolder(environment);
  if (home.empty()) return "no home folder";
  return "HOME is not an absolute path: " + home.string();
}

std::filesystem::path supportFolder(const std::filesystem::path& database) {
  return database.empty() ? std::filesystem::path() : database.parent_path();
}

} // namespace platform
