// Menu rows for the status item's tests, in one line each.
#pragma once

#include "Platform/Desktop/StatusItem.h"

#include <optional>
#include <string>

namespace testing_support {

inline platform::desktop::MenuRow row(std::string id, std::string title,
                                      std::optional<bool> checked = std::nullopt, bool enabled = true) {
  platform::desktop::MenuRow row;
  row.id = std::move(id);
  row.title = std::move(title);
  row.checked = checked;
  row.enabled = enabled;
  return row;
}

} // namespace testing_support
