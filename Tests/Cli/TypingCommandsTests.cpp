// layout and type on a recording keyboard and a clock that moves only when the tool waits: the
// events, their flags and the time each is posted at, in milliseconds from the start.
#include "Support/FakeClock.h"
#include "Support/FakeEnvironment.h"
#include "velloquin-cli/Dispatcher.h"
#include "velloquin-cli/TestKeyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

struct Event {
  char kind; // 'K' a key, 'M' a modifier on its own
  std::uint16_t code;
  bool down;
  std::uint64_t flags;
  long at; // ms
  friend bool operator==(const Event&, const Event&) = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << e.kind << e.code << (e.down ? "v" : "^") << " 0x" << std::hex << e.flags << std::dec << " @"
             << e.at;
}

struct Desk {
  testing_support::FakeClock clock;
  std::vector<Event> events;
  std::vector<std::vector<std::string>> sources{{"en"}, {"ru"}};
  std::optional<std::size_t> current = 0;
  std::vector<std::string> frontmost{"org.app"}; // answers in turn; the last one repeats
  std::vector<long> checks;                      // when the frontmost application was asked, ms
  std::vector<std::size_t> selected;

  long now() const { return std::lround(clock.uptime() * 1000); }
};

class RecordingKeyboard final : public cli::TestKeyboard {
public:
  explicit RecordingKeyboard(Desk& desk) : desk_(desk) {}
  void postKey(std::uint16_t code, bool down, std::uint64_t flags) override {
    desk_.events.push_back({'K', code, down, flags, desk_.now()});
  }
  void postModifier(std::uint16_t code, bool down, std::uint64_t flags) override {
    desk_.events.push_back({'M', code, down, flags, desk_.now()});
  }
  std::vector<std::vector<std::string>> sourceLanguages() override { return desk_.sources; }
  void selectSource(std::size_t index) override {
    desk_.selected.push_back(index);
    desk_.current = index;
  }
  std::optional<std::vector<std::string>> currentLanguages() override {
    if (!desk_.current) return std::nullopt;
    return desk_.sources[*desk_.current];
  }
  std::string frontmostID() override {
    std::size_t asked = desk_.checks.size();
    desk_.checks.push_back(desk_.now());
    return desk_.frontmost[std::min(asked, desk_.frontmost.size() - 1)];
  }

private:
  Desk& desk_;
};

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result run(Desk& desk, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  testing_support::FakeEnvironment environment;
  cli::Context context{out, environment, desk.clock, cli::kSystemWordList, err};
  context.keyboard = [&desk] { return std::make_unique<RecordingKeyboard>(desk); };
  int status = cli::run(args, context);
  return {status, out.str(), err.str()};
}

// A key press: down, 12 ms, up, 12 ms.
std::vector<Event> press(std::uint16_t code, std::uint64_t flags, long at) {
  return {{'K', code, true, flags, at}, {'K', code, false, flags, at + 12}};
}

std::vector<Event> join(std::initializer_list<std::vector<Event>> parts) {
  std::vector<Event> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(TypingCommandTest, CharactersAreKeyPressesAtUsPositionsWithTheirDelays) {
  struct Case {
    std::vector<std::string> args;
    std::vector<Event> events;
    long ends; // ms
  };
  const Case cases[] = {
      {{"type", "hello"},
       join({press(4, 0, 0), press(14, 0, 114), press(37, 0, 228), press(37, 0, 342), press(31, 0, 456)}),
       570},
      // Two arguments are one text; the space waits six times the delay.
      {{"type", "o", "w"}, join({press(31, 0, 0), press(49, 0, 114), press(13, 0, 114 + 24 + 540)}), 792},
      {{"type", "A"}, press(0, 0x20000, 0), 114},
      {{"type", "a"}, press(0, 0, 0), 114},
      // A brace without a closing one is an ordinary character.
      {{"type", "{"}, press(33, 0x20000, 0), 114},
      {{"type", "a{b"}, join({press(0, 0, 0), press(33, 0x20000, 114), press(11, 0, 228)}), 342},
      {{"type", "--delay", "0", "ab"}, join({press(0, 0, 0), press(11, 0, 24)}), 48},
      // Not a number, or below zero: the delay stays 90.
      {{"type", "--delay", "x", "a"}, press(0, 0, 0), 114},
      {{"type", "--delay", "-5", "a"}, press(0, 0, 0), 114},
      // Cyrillic letters and accented characters have no US key: skipped without a wait.
      {{"type", "aйé"}, press(0, 0, 0), 114},
      {{"type", "\n"}, press(36, 0, 0), 24 + 540},
      {{"type", "\t"}, press(48, 0, 0), 24 + 540},
      {{"type", "{ret}"}, press(36, 0, 0), 24},
      {{"type", "{bs}"}, press(51, 0, 0), 24},
      // Shift+Control+Left: this desktop's word selection.
      {{"type", "{selword}"}, press(123, 0x120000, 0), 174},
      {{"type", "{pause}"}, {}, 800},
      {{"type", "{sleep:250}"}, {}, 250},
      {{"type", "{sleep:x}"}, {}, 0},
      {{"type", "{sleep:-5}"}, {}, 0},
      {{"type", "{sleep:}"}, {}, 0},
      {{"type", "{}"}, {}, 0},
      {{"type", "{foo}"}, {}, 0},
      {{"type", ""}, {}, 0},
      // No per-character delay after a token.
      {{"type", "{bs}a"}, join({press(51, 0, 0), press(0, 0, 24)}), 138},
  };
  for (const Case& c : cases) {
    Desk desk;
    Result result = run(desk, c.args);
    std::string shown;
    for (const auto& arg : c.args) shown += " [" + arg + "]";
    EXPECT_EQ(result.status, 0) << shown;
    EXPECT_EQ(desk.events, c.events) << shown;
    EXPECT_EQ(desk.now(), c.ends) << shown;
    EXPECT_TRUE(desk.checks.empty()) << shown;
  }
}

TEST(TypingCommandTest, ModifierTokensTapWithTheirFlagsAndHolds) {
  auto tap = [](std::uint16_t code, std::uint64_t flags, long at) {
    return std::vector<Event>{{'M', code, true, flags, at}, {'M', code, false, 0, at + 80}};
  };
  struct Case {
    std::string token;
    std::vector<Event> events;
    long ends;
  };
  const Case cases[] = {
      {"{shift}", tap(56, 0x20002, 0), 100 + 700},
      {"{rshift}", tap(60, 0x20004, 0), 100 + 700},
      {"{opt}", tap(58, 0x80020, 0), 100 + 900},
      {"{dshift}", join({tap(56, 0x20002, 0), tap(56, 0x20002, 220)}), 320 + 900},
      {"{bothshift}",
       {{'M', 56, true, 0x20002, 0},
        {'M', 60, true, 0x20006, 20},
        {'M', 60, false, 0x2, 100},
        {'M', 56, false, 0, 120}},
       140 + 500},
  };
  for (const Case& c : cases) {
    Desk desk;
    EXPECT_EQ(run(desk, {"type", c.token}).status, 0);
    EXPECT_EQ(desk.events, c.events) << c.token;
    EXPECT_EQ(desk.now(), c.ends) << c.token;
  }
}

TEST(TypingCommandTest, OptionsAreReadOnlyInFrontOfText) {
  // "--delay 50" with nothing after it is the text.
  Desk desk;
  ASSERT_EQ(run(desk, {"type", "--delay", "50"}).status, 0);
  std::vector<std::uint16_t> downs;
  for (const Event& e : desk.events)
    if (e.down) downs.push_back(e.code);
  EXPECT_EQ(downs, (std::vector<std::uint16_t>{27, 27, 2, 14, 37, 0, 16, 49, 23, 29}));

  // An option after the first word of the text is typed.
  Desk later;
  ASSERT_EQ(run(later, {"type", "a", "--only", "x"}).status, 0);
  EXPECT_TRUE(later.checks.empty());
  EXPECT_EQ(later.events.size(), 2u * 10);
}

TEST(TypingCommandTest, OnlyStopsWhenAnotherApplicationIsInFront) {
  {
    // Checked before the first character, then at most every 0.15 s: characters 24 ms apart are
    // checked at 0 and at 168 ms. Letter case does not matter.
    Desk desk;
    desk.frontmost = {"Org.App"};
    Result result = run(desk, {"type", "--delay", "0", "--only", "org.APP", "hello world"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(desk.checks, (std::vector<long>{0, 168}));
    EXPECT_EQ(desk.events.size(), 22u);
  }
  {
    Desk desk;
    desk.frontmost = {"org.other"};
    Result result = run(desk, {"type", "--only", "Org.App", "hello"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "type: stopped, org.other is in front (expected Org.App)\n");
    EXPECT_TRUE(desk.events.empty());
  }
  {
    // Nothing in front: an empty name.
    Desk desk;
    desk.frontmost = {""};
    Result result = run(desk, {"type", "--only", "org.app", "a"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "type: stopped,  is in front (expected org.app)\n");
  }
  {
    // Another application comes to the front while typing: what was typed stays typed.
    Desk desk;
    desk.frontmost = {"org.app", "org.other"};
    Result result = run(desk, {"type", "--delay", "200", "--only", "org.app", "ab"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(desk.events, press(0, 0, 0));
    EXPECT_EQ(desk.checks, (std::vector<long>{0, 224}));
  }
}

TEST(LayoutCommandTest, SelectsTheFirstSourceWhoseFirstLanguageMatches) {
  struct Case {
    std::vector<std::vector<std::string>> sources;
    std::optional<std::size_t> current;
    std::vector<std::string> args;
    std::vector<std::size_t> selected;
    std::string out;
  };
  const Case cases[] = {
      {{{"en"}, {"ru"}}, 0, {"layout", "ru"}, {1}, "ru\n"},
      {{{"en"}, {"ru"}}, 1, {"layout", "en"}, {0}, "en\n"},
      {{{"en"}, {"ru"}}, 1, {"layout"}, {}, "ru\n"},
      // No source lists it first: nothing is selected, the current language is printed.
      {{{"en"}, {"ru"}}, 0, {"layout", "de"}, {}, "en\n"},
      {{{"ru", "en"}, {"en"}}, 0, {"layout", "en"}, {1}, "en\n"},
      {{{"en"}, {"ru"}}, 0, {"layout", "RU"}, {}, "en\n"},
      {{{"en"}, {"ru"}, {"ru"}}, 0, {"layout", "ru"}, {1}, "ru\n"},
      {{{"en"}, {}}, 1, {"layout"}, {}, "?\n"},
      {{{"en"}}, std::nullopt, {"layout"}, {}, "?\n"},
  };
  for (const Case& c : cases) {
    Desk desk;
    desk.sources = c.sources;
    desk.current = c.current;
    Result result = run(desk, c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out) << c.args.back();
    EXPECT_EQ(desk.selected, c.selected) << c.args.back();
  }
}

} // namespace
