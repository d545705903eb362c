// The list of layouts changes under the input sources (setxkbmap): whoever shows the current
// layout (the menu's title) hears of it at once, and reads a layout that still exists, before
// any key is pressed.
#include "Desktop/Support/DesktopTest.h"

#include "Platform/Desktop/X11/X11InputSources.h"

namespace {

using namespace desktop_testing;

class KeyboardLayoutList : public DesktopTest {
protected:
  void setLayouts(const std::string& layouts) {
    changed_ = true;
    ASSERT_EQ(desktop_->run("/usr/bin/setxkbmap", {"-layout", layouts, "-variant", ""}), 0);
  }
  void TearDown() override {
    if (changed_) desktop_->run("/usr/bin/setxkbmap", {"-layout", "us,ru", "-variant", ","});
    DesktopTest::TearDown();
  }
  bool changed_ = false;
};

TEST_F(KeyboardLayoutList, AShrinkingListRefreshesTheCurrentLayout) {
  ASSERT_NO_FATAL_FAILURE(setLayouts("us,ru,de"));
  platform::x11::X11InputSources sources(*connection_);
  const std::vector<platform::desktop::InputSource> three = sources.keyboardSources();
  ASSERT_EQ(three.size(), 3u);
  sources.select(three[2]);
  ASSERT_TRUE(loopUntil([&] { return sources.currentSource() && sources.currentSource()->id == "de"; }));
  int notices = 0;
  platform::desktop::Subscription subscription = sources.observeChanges([&] { ++notices; });
  // The German group goes; the server wraps the group into the shorter list at the next key.
  ASSERT_NO_FATAL_FAILURE(setLayouts("us,ru"));
  EXPECT_TRUE(loopUntil([&] { return notices > 0 && sources.keyboardSources().size() == 2; }));
  ASSERT_TRUE(sources.currentSource());
  EXPECT_EQ(sources.currentSource()->id, "us");
}

} // namespace
