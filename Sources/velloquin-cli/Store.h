// The tool opens the store once per command at ZarnDatabase::defaultURL(), waiting for the
// application's short writes. A command that only reads opens it read-only, so it works where the
// data folder cannot be written. Without `create` a missing (or empty) file throws
// DatabaseError::notFound; only import-base creates the database.
#pragma once

#include "Database/ZarnDatabase.h"

#include <filesystem>
#include <memory>

namespace cli {

enum class StoreUse { read, write, create };

// ZarnDatabase::defaultURL(); when there is none, throws a CommandFailure that says why ("no
// database location: VELLOQUIN_DB is empty").
std::filesystem::path storeLocation();

std::unique_ptr<zarn::ZarnDatabase> openStore(StoreUse use);

} // namespace cli
