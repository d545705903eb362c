#include "Platform/Iso8601.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::formatISO8601;
using platform::parseISO8601;

TEST(Iso8601, FormatsUtcWithWholeSeconds) {
  EXPECT_EQ(formatISO8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(formatISO8601(1738315800.75), "2025-01-31T09:30:00Z");
  EXPECT_EQ(formatISO8601(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(formatISO8601(951782400), "2000-02-29T00:00:00Z");
  // Out-of-range and non-finite times never overflow the conversion.
  EXPECT_EQ(formatISO8601(1e300), "9999-12-31T23:59:59Z");
  EXPECT_EQ(formatISO8601(-1e300), "0000-01-01T00:00:00Z");
  EXPECT_EQ(formatISO8601(std::numeric_limits<double>::quiet_NaN()), "1970-01-01T00:00:00Z");
}

TEST(Iso8601, ParsesInternetDateTimesOnly) {
  EXPECT_EQ(parseISO8601("2025-01-31T09:30:00Z"), 1738315800.0);
  EXPECT_EQ(parseISO8601("2025-01-31T12:30:00+03:00"), 1738315800.0);
  EXPECT_EQ(parseISO8601("2000-02-29T00:00:00Z"), 951782400.0);
  for (const char* bad : {"", "2025-01-31", "2025-01-31T09:30:00", "2025-01-31T09:30:00.5Z",
                          "2025-02-29T00:00:00Z", "2025-13-01T00:00:00Z", "2025-01-31T24:00:00Z",
                          "2025-01-31T09:30:00+0300", "2025-01-31 09:30:00Z", "2025-01-31T09:30:00Zx"})
    EXPECT_FALSE(parseISO8601(bad).has_value()) << bad;
  for (double t : {0.0, 1.0, 1738315800.0, -86401.0, 4102444800.0})
    EXPECT_EQ(parseISO8601(formatISO8601(t)), t);
}

TEST(Iso8601, ReadsOnlyTimesItCanWriteBack) {
  // An offset can move a date past the years the format spells; such a time would be written
  // back as another one.
  EXPECT_FALSE(parseISO8601("9999-12-31T23:59:59-01:00").has_value());
  EXPECT_FALSE(parseISO8601("0000-01-01T00:00:00+00:01").has_value());
  EXPECT_EQ(parseISO8601("9999-12-31T23:59:59Z"), 253402300799.0);
  EXPECT_EQ(parseISO8601("0000-01-01T00:59:00+00:59"), -62167219200.0);
}
