// The desktop scripts (Tests/Desktop/Scripts) for a display with a window manager (openbox).
#include "Desktop/Support/DesktopScript.h"

namespace {

using namespace desktop_testing;

TEST_P(DesktopScript, Runs) { run(); }

INSTANTIATE_TEST_SUITE_P(Scripts, DesktopScript, ::testing::ValuesIn(desktopScripts(true)),
                         desktopScriptName);

} // namespace
