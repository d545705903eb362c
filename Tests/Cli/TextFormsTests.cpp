#include "velloquin-cli/TextForms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace cli;

TEST(TextFormsTest, ListsQuoteAndEscapeTheirElements) {
  EXPECT_EQ(listText({}), "[]");
  EXPECT_EQ(listText({"ru-en"}), "[\"ru-en\"]");
  EXPECT_EQ(listText({"a", "b"}), "[\"a\", \"b\"]");
  EXPECT_EQ(listText({"say \"hi\"\\", "l1\nl2\r\t"}), R"(["say \"hi\"\\", "l1\nl2\r\t"])");
  EXPECT_EQ(listText({"привет"}), "[\"привет\"]");
}

TEST(TextFormsTest, TimingsNameEveryField) {
  EXPECT_EQ(timingsText(zarn::Timings::defaults()),
            "Timings(delayAfterLayoutSwitchMs: 175, delayBeforeRetypeMs: 100, layoutSwitchRetries: 2, "
            "layoutSwitchRetryDelayMs: 25, splitShiftDelayMs: 100, switchToEnglishOnFocus: true)");
  zarn::Timings other{-1, 0, 9000000000, 3, 4, false};
  EXPECT_EQ(timingsText(other),
            "Timings(delayAfterLayoutSwitchMs: -1, delayBeforeRetypeMs: 0, layoutSwitchRetries: 9000000000, "
            "layoutSwitchRetryDelayMs: 3, splitShiftDelayMs: 4, switchToEnglishOnFocus: false)");
}

// Pins the process's time zone for one test.
class TimeZone {
public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> old_;
};

TEST(TextFormsTest, JournalDatesAreLocalMinutes) {
  {
    TimeZone utc("UTC");
    EXPECT_EQ(journalDate(1738315800.9), "2025-01-31 09:30");
    EXPECT_EQ(journalDate(0), "1970-01-01 00:00");
    EXPECT_EQ(journalDate(-1), "1969-12-31 23:59");
    // Dates the calendar cannot spell are held inside the years 1 to 9999.
    EXPECT_EQ(journalDate(std::numeric_limits<double>::infinity()), "9999-12-30 23:59");
    EXPECT_EQ(journalDate(-1e300), "0001-01-02 00:00");
    EXPECT_EQ(journalDate(std::numeric_limits<double>::quiet_NaN()), "1970-01-01 00:00");
  }
  TimeZone moscow("Europe/Moscow");
  EXPECT_EQ(journalDate(1738315800), "2025-01-31 12:30");
}

TEST(TextFormsTest, SortsByCodePointsOfTheComposedForm) {
  // Decomposed, "и\u0306z" would sort before "иа" (U+0306 < U+0430); composed it is "йz".
  std::vector<std::string> texts{"b", "й", "A", "и\u0306z", "иа", "a"};
  sortByCodePoints(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "a", "b", "иа", "й", "и\u0306z"}));
}

} // namespace
