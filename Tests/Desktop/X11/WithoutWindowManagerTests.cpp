// Without a window manager the frontmost window is the input focus walked up to its top-level
// window, and a key typed by the tool still reaches it.
#include <gtest/gtest.h>

#include "Desktop/Support/VirtualDesktop.h"
#include "Platform/Desktop/X11/ActiveWindow.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Support/ChildProcess.h"

namespace {

using namespace desktop_testing;

TEST(WithoutWindowManagerTest, TheFocusedTopLevelWindowIsInFront) {
  SKIP_WITHOUT_XVFB();
  VirtualDesktop& desktop = sharedDesktop({.windowManager = false, .session = false});
  platform::x11::Connection connection(desktop.display());
  platform::x11::ActiveWindow active(connection);
  EXPECT_FALSE(active.hasWindowManager());
  EXPECT_EQ(active.current(), std::nullopt);

  const auto out = desktop.folder() / "field.txt";
  pid_t field = desktop.launch(VELLOQUIN_TEST_FIELD, {"--out", out.string(), "--class", "kitty", "kitty"});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out); })) << desktop.log(field);
  std::optional<platform::x11::WindowInfo> window = active.current();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->properties.wmClassClass, "kitty");
  EXPECT_EQ(window->properties.pid, field);

  auto env = desktop.environment();
  env["VELLOQUIN_DB"] = (desktop.folder() / "none.sqlite").string();
  auto typed = testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE,
                                         {"type", "--delay", "0", "--only", "KITTY", "ok"}, env);
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_TRUE(eventually([&] { return fileText(out) == "ok"; }));
  desktop.stop(field);
}

} // namespace
