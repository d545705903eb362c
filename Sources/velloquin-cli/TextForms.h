// The fixed text forms the database commands print: a list of texts as ["a", "b"], the timings
// as Timings(name: value, ...), and a journal date as "yyyy-MM-dd HH:mm" in the local time zone.
#pragma once

#include "Model/Lexicon.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Each element between double quotes, with a backslash before a quote or a backslash and \n,
// \r, \t for a line feed, carriage return or tab; "[]" for no elements.
std::string listText(const std::vector<std::string>& list);
std::string timingsText(const zarn::Timings& timings);
// Numeric fields only, so no locale-dependent name appears. Dates the calendar cannot spell
// (not finite, or beyond the years 1 to 9999) are held at the nearer end.
std::string journalDate(double secondsSince1970);
// Ascending by Unicode code points of the composed form.
void sortByCodePoints(std::vector<std::string>& texts);

} // namespace cli
