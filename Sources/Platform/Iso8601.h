// ISO 8601 internet date-times in UTC with whole seconds ("2025-01-31T09:30:00Z"). Points in
// time are seconds since 1970-01-01T00:00:00Z as a double throughout the project.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Formats in UTC, dropping any fraction of a second (rounded toward minus infinity).
std::string formatISO8601(double secondsSince1970);
// Reads "YYYY-MM-DDTHH:MM:SSZ" or the same with a "+HH:MM"/"-HH:MM" offset; anything else
// (fractional seconds, missing zone, out-of-range fields, a time outside the years 0000-9999
// that formatISO8601 could not write back) is none.
std::optional<double> parseISO8601(std::string_view text);

} // namespace platform
