// The `velloquin` program in a virtual display without a window manager: the application in front
// is the one whose top-level window has the input focus, and it follows each focus change, so a
// terminal's manual policy holds while the terminal has the focus, and no longer afterwards.
#include "Desktop/Support/VelloquinEndToEnd.h"

namespace {

using namespace desktop_testing;

// This executable's desktop has no window manager: made before any test asks for the desktop.
class WithoutWindowManager : public ::testing::Environment {
public:
  void SetUp() override {
    if (VirtualDesktop::available()) sharedDesktop({.windowManager = false});
  }
};
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new WithoutWindowManager);

TEST_F(VelloquinEndToEnd, TheFocusedWindowIsInFrontWithoutAWindowManager) {
  ASSERT_NO_FATAL_FAILURE(start());
  platform::x11::ActiveWindow active(*connection_);
  ASSERT_FALSE(active.hasWindowManager());

  // An editor takes the focus: corrected.
  const auto editor = open(VELLOQUIN_TEST_FIELD, {});
  std::optional<platform::x11::WindowInfo> editorWindow = active.current();
  ASSERT_TRUE(editorWindow);
  type("ghbdtn ");
  ASSERT_TRUE(shows(editor, "привет "));

  // A terminal takes it: the manual policy, nothing corrected there.
  const auto terminal = open(VELLOQUIN_TEST_FIELD, {"--class", "xterm", "XTerm"});
  ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
  type("ghbdtn ");
  ASSERT_TRUE(shows(terminal, "ghbdtn "));
  EXPECT_TRUE(logShows("policy=manual"));

  // Back to the editor (the terminal stays open): corrected again.
  XSetInputFocus(connection_->display(), editorWindow->window, RevertToParent, CurrentTime);
  connection_->sync();
  ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
  type("ntcn ");
  EXPECT_TRUE(shows(editor, "привет тест "));
  EXPECT_EQ(fileText(terminal), "ghbdtn ");
}

} // namespace
