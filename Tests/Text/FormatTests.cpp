#include "Text/Format.h"

#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

using namespace zarn;

namespace {

// Switches the C locale to a German one for the test's life, generating it into a scratch folder
// when the system has none. Empty when no such locale can be had.
class GermanLocale {
public:
  GermanLocale() {
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_ALL, name)) return;
    std::string build = "localedef -i de_DE -f UTF-8 " + (scratch_ / "de_DE.UTF-8").string() + " 2>/dev/null";
    if (std::system(build.c_str()) != 0) return;
    setenv("LOCPATH", scratch_.path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) unsetenv("LOCPATH");
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    unsetenv("LOCPATH");
  }
  bool active() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    return std::string(buffer) == "0,5";
  }

private:
  std::string saved_;
  testing_support::TempDir scratch_;
};

} // namespace

TEST(Format, FixedPrintsLikePrintfInTheCLocale) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {0.42, 4, "0.4200"},
      {-1.5, 1, "-1.5"},
      {2.5, 0, "2"},
      {0.125, 2, "0.12"},
      {1e21, 1, "1000000000000000000000.0"},
      {-0.0, 2, "-0.00"},
      {123.456, 3, "123.456"},
  };
  for (const Case& c : cases) EXPECT_EQ(format::fixed(c.value, c.decimals), c.expected) << c.expected;
  EXPECT_EQ(format::fixed(std::numeric_limits<double>::infinity(), 4), "inf");
  EXPECT_EQ(format::fixed(std::numeric_limits<double>::quiet_NaN(), 4), "nan");
  // The largest double still prints all of its 309 digits.
  std::string largest = format::fixed(std::numeric_limits<double>::max(), 4);
  EXPECT_EQ(largest.size(), 309u + 5u);
  EXPECT_EQ(largest.substr(0, 6), "179769");
  EXPECT_EQ(format::shortest(0.1), "0.1");
  EXPECT_EQ(format::integer(-42), "-42");
  EXPECT_EQ(format::unsignedInteger(18446744073709551615u), "18446744073709551615");
}

TEST(Format, IgnoresTheProcessLocale) {
  GermanLocale german;
  if (!german.active()) GTEST_SKIP() << "no German locale on this machine and none could be generated";
  EXPECT_EQ(format::fixed(0.42, 4), "0.4200");
  EXPECT_EQ(format::fixed(1234567.5, 1), "1234567.5");
  EXPECT_EQ(format::shortest(2.25), "2.25");
  EXPECT_EQ(format::integer(1234567), "1234567");
}
