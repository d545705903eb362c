// Where the per-user data of Velloquin lives on this platform. The database file is
// $VELLOQUIN_DB when that variable is set, otherwise <data home>/Velloquin/velloquin.sqlite, where
// the data home is $XDG_DATA_HOME when it is an absolute path and ~/.local/share otherwise. The
// result is always absolute (a relative VELLOQUIN_DB is taken from the working folder), except
// that an empty VELLOQUIN_DB, or no home folder at all, gives the empty path, which the store
// refuses to open rather than falling back to a temporary database.
#pragma once

#include "Platform/Environment.h"

#include <filesystem>
#include <string>

namespace platform {

std::filesystem::path databasePath(const Environment& environment = ProcessEnvironment::shared());

// Why databasePath is empty, for people: "VELLOQUIN_DB is empty", "HOME is not an absolute path:
// <value>" or "no home folder"; the empty text when it is not.
std::string missingDatabaseReason(const Environment& environment = ProcessEnvironment::shared());

// The support folder, which holds "model.zrm", "open.zro" and the corpus beside the database: the
// folder of `database`, or the empty path when there is no database location (never the working
// folder).
std::filesystem::path supportFolder(const std::filesystem::path& database);

// The data folder of the default location, <data home>/Velloquin (whatever VELLOQUIN_DB says);
// the empty path when there is no absolute home folder.
std::filesystem::path defaultDataFolder(const Environment& environment = ProcessEnvironment::shared());

// Makes `folder` and its missing parents, each folder it makes readable by this user alone (mode
// 0700): the data it holds (typed corrections) is private. The default data folder is made so
// also when it exists already; a folder the user chose is otherwise left as it is. Throws
// std::filesystem::filesystem_error when a folder cannot be made.
void createPrivateFolders(const std::filesystem::path& folder,
                          const Environment& environment = ProcessEnvironment::shared());

// $HOME when set and not empty, else the user database's home folder; the empty path when neither
// names one.
std::filesystem::path homeFolder(const Environment& environment = ProcessEnvironment::shared());

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// <home>/.config; the empty path when there is no absolute home folder.
std::filesystem::path configFolder(const Environment& environment = ProcessEnvironment::shared());

} // namespace platform
