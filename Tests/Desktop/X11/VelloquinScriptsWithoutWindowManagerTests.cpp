// The desktop scripts (Tests/Desktop/Scripts) whose display has no window manager.
#include "Desktop/Support/DesktopScript.h"

namespace {

using namespace desktop_testing;

// This executable's display: made before any test asks for it.
class WithoutWindowManager : public ::testing::Environment {
public:
  void SetUp() override {
    if (VirtualDesktop::available()) sharedDesktop({.windowManager = false});
  }
};
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new WithoutWindowManager);

TEST_P(DesktopScript, Runs) { run(); }

INSTANTIATE_TEST_SUITE_P(Scripts, DesktopScript, ::testing::ValuesIn(desktopScripts(false)),
                         desktopScriptName);

} // namespace
