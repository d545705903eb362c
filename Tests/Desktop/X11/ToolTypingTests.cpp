// velloquin-cli layout and type in a virtual display: groups selected and read back, text typed
// into the test field in both layouts, the frontmost check, and the key events the tokens post.
#include <gtest/gtest.h>

#include "Desktop/Support/VirtualDesktop.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/GlibEventSource.h"
#include "Platform/Desktop/X11/RawInputObserver.h"
#include "Support/ChildProcess.h"

namespace {

using namespace desktop_testing;
using namespace std::chrono_literals;
using platform::x11::RawInputEvent;

class ToolTypingTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_XVFB();
    desktop_ = &sharedDesktop();
  }
  void TearDown() override {
    if (field_) desktop_->stop(field_);
    if (desktop_) tool({"layout", "en"});
  }

  testing_support::ChildResult tool(const std::vector<std::string>& args) {
    auto env = desktop_->environment();
    env["VELLOQUIN_DB"] = (desktop_->folder() / "none.sqlite").string();
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, env);
  }

  void openField() {
    static int fields = 0;
    out_ = desktop_->folder() / ("tool-field" + std::to_string(++fields) + ".txt");
    field_ = desktop_->launch(VELLOQUIN_TEST_FIELD, {"--out", out_.string()});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out_); })) << desktop_->log(field_);
  }

  ::testing::AssertionResult fieldShows(const std::string& text) {
    if (eventually([&] { return fileText(out_) == text; }, 3s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the field shows [" << fileText(out_) << "], not [" << text << "]";
  }

  VirtualDesktop* desktop_ = nullptr;
  pid_t field_ = 0;
  std::filesystem::path out_;
};

TEST_F(ToolTypingTest, LayoutSelectsByLanguageAndPrintsTheCurrentOne) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"layout"}, "en\n"},       {{"layout", "ru"}, "ru\n"}, {{"layout"}, "ru\n"},
      {{"layout", "de"}, "ru\n"}, {{"layout", "RU"}, "ru\n"}, {{"layout", "en"}, "en\n"},
  };
  for (const Case& c : cases) {
    testing_support::ChildResult result = tool(c.args);
    EXPECT_EQ(result.out, c.out) << c.args.back();
    EXPECT_EQ(result.err, "") << c.args.back();
    EXPECT_EQ(result.status, 0) << c.args.back();
  }
}

TEST_F(ToolTypingTest, TypesIntoTheFrontWindowInEitherLayout) {
  openField();
  ASSERT_EQ(tool({"type", "--delay", "0", "hello", "World!"}).status, 0);
  ASSERT_TRUE(fieldShows("hello World!"));
  ASSERT_EQ(tool({"layout", "ru"}).out, "ru\n");
  // US positions in the Russian layout.
  ASSERT_EQ(tool({"type", "--delay", "0", " ghbdtn"}).status, 0);
  ASSERT_TRUE(fieldShows("hello World! привет"));
  ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
  ASSERT_EQ(tool({"type", "--delay", "0", "{bs}{bs}x{ret}y"}).status, 0);
  EXPECT_TRUE(fieldShows("hello World! привx\ny"));
}

TEST_F(ToolTypingTest, OnlyChecksTheFrontApplication) {
  openField();
  // The field's WM_CLASS class, in other letter case.
  testing_support::ChildResult typed = tool({"type", "--delay", "0", "--only", "velloquintestfield", "ok"});
  EXPECT_EQ(typed.status, 0) << typed.err;
  ASSERT_TRUE(fieldShows("ok"));
  testing_support::ChildResult stopped = tool({"type", "--delay", "0", "--only", "org.other", "no"});
  EXPECT_EQ(stopped.status, 3);
  EXPECT_EQ(stopped.err, "type: stopped, VelloquinTestField is in front (expected org.other)\n");
  EXPECT_TRUE(fieldShows("ok"));
}

TEST_F(ToolTypingTest, TokensPostTheirKeys) {
  platform::x11::Connection connection(desktop_->display());
  platform::x11::GlibEventSource source(connection);
  std::vector<std::string> seen;
  platform::x11::RawInputObserver observer(connection, [&](const RawInputEvent& event) {
    if (event.kind == RawInputEvent::Kind::keyDown || event.kind == RawInputEvent::Kind::keyUp)
      seen.push_back(std::to_string(event.detail) + (event.kind == RawInputEvent::Kind::keyDown ? "v" : "^"));
  });
  connection.sync();
  ASSERT_EQ(tool({"type", "--delay", "0", "A{bothshift}{selword}"}).status, 0);
  // Shift+a; left and right Shift, right released first; Shift+Control+Left.
  const std::vector<std::string> expected{"50v", "38v", "38^", "50^",  "50v",  "62v", "62^",
                                          "50^", "50v", "37v", "113v", "113^", "37^", "50^"};
  EXPECT_TRUE(eventually(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return seen.size() >= expected.size();
      },
      3s));
  EXPECT_EQ(seen, expected);
}

} // namespace
