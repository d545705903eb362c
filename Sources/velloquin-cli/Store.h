// The tool opens the store once per command at ZarnDatabase::defaultURL(), waiting for the
// application's short writes. With `create` false a missing file throws DatabaseError::notFound;
// only import-base creates the database.
#pragma once

#include "Database/ZarnDatabase.h"

#include <memory>

namespace cli {

std::unique_ptr<zarn::ZarnDatabase> openStore(bool create = false);

} // namespace cli
