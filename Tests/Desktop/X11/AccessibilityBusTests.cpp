// The accessibility bus as the program finds and uses it, in a virtual display of its own (these
// tests stop the bus): in a process without a session bus it is found once the first accessible
// application has started it; toolkits are asked to export their widgets, and left as they
// were; a bus that goes away is said to be lost. libatspi is process-wide: the tests run in this
// order, the first before anything started the bus, the last leaving it lost.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Platform/Desktop/AtSpi/AccessibilityStatus.h"
#include "Platform/Desktop/AtSpi/AtSpiAccessibility.h"
#include "Platform/Desktop/X11/X11SecureInput.h"

#include <gio/gio.h>

#include <csignal>

namespace {

using namespace desktop_testing;
using namespace std::chrono_literals;
using platform::atspi::AccessibilityStatus;
using platform::atspi::AtSpiAccessibility;

class AccessibilityBusTest : public DesktopTest {
protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    session_ = AccessibilityStatus::connectSessionBus(sessionBus());
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    if (session_) {
      AccessibilityStatus::setEnabled(session_, false, 1s);
      g_object_unref(session_);
    }
    DesktopTest::TearDown();
  }
  std::string sessionBus() { return desktop_->environment().at("DBUS_SESSION_BUS_ADDRESS"); }

  // The process that serves org.a11y.Bus (the bus launcher), 0 when none does.
  guint32 launcher() {
    GVariant* reply = g_dbus_connection_call_sync(session_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", "org.a11y.Bus"), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (!reply) return 0;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid;
  }

  GDBusConnection* session_ = nullptr;
};

TEST_F(AccessibilityBusTest, WithoutASessionBusItIsFoundOnceAnApplicationStartedIt) {
  const std::string session = sessionBus();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const platform::atspi::AccessibilityBusLocator locator{
      std::nullopt, [&] { return platform::x11::rootBusProperty(*connection_); }, {}};
  ASSERT_EQ(locator.locate(), std::nullopt) << "the bus runs already";
  AtSpiAccessibility accessibility;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
  EXPECT_FALSE(accessibility.available());
  EXPECT_FALSE(accessibility.isSecureInputOn());
  // Its launcher leaves the address on the root window.
  open(VELLOQUIN_TEST_ENTRY, {"--password"});
  EXPECT_TRUE(loopUntil(
      [&] {
        accessibility.reconnect(locator.locate());
        return accessibility.isSecureInputOn();
      },
      20s));
  EXPECT_FALSE(accessibility.lost());
}

TEST_F(AccessibilityBusTest, ToolkitsAreAskedToExportAndLeftAsTheyWere) {
  ASSERT_TRUE(AccessibilityStatus::setEnabled(session_, false, 1s));
  {
    AccessibilityStatus status(sessionBus());
    EXPECT_TRUE(status.setByUs());
    EXPECT_EQ(AccessibilityStatus::isEnabled(session_, 1s), true);
  }
  EXPECT_EQ(AccessibilityStatus::isEnabled(session_, 1s), false);

  // Turned on by someone else (a screen reader): left on.
  ASSERT_TRUE(AccessibilityStatus::setEnabled(session_, true, 1s));
  {
    AccessibilityStatus status(sessionBus());
    EXPECT_FALSE(status.setByUs());
  }
  EXPECT_EQ(AccessibilityStatus::isEnabled(session_, 1s), true);

  // Without a session bus nothing happens, and nothing fails.
  AccessibilityStatus none("");
  EXPECT_FALSE(none.setByUs());
}

TEST_F(AccessibilityBusTest, TheBusIsLostWhenItGoesAway) {
  AtSpiAccessibility accessibility;
  ASSERT_TRUE(accessibility.available());
  const platform::atspi::AccessibilityBusLocator located{
      std::nullopt, [&] { return platform::x11::rootBusProperty(*connection_); }, {}};
  accessibility.reconnect(located.locate()); // the bus in use: nothing changes
  ASSERT_TRUE(accessibility.available());
  open(VELLOQUIN_TEST_ENTRY, {"--password"});
  ASSERT_TRUE(loopUntil([&] { return accessibility.isSecureInputOn(); }, 10s));
  EXPECT_TRUE(accessibility.secureInputOwner().has_value());
  desktop_->stop(windows_.back());
  windows_.pop_back();

  // The bus goes (its launcher ends); the next accessible application starts another.
  const guint32 pid = launcher();
  ASSERT_GT(pid, 0u);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
  ASSERT_TRUE(eventually([&] { return launcher() == 0; }, 10s));
  open(VELLOQUIN_TEST_ENTRY, {"--password"});
  EXPECT_TRUE(loopUntil(
      [&] {
        accessibility.reconnect(located.locate());
        return accessibility.lost();
      },
      20s));
  EXPECT_FALSE(accessibility.available());
  EXPECT_FALSE(accessibility.isSecureInputOn());
  EXPECT_EQ(accessibility.selectedText(), std::nullopt);
}

TEST(AccessibilityBusLocator, TheEnvironmentThenTheRootWindowThenTheSessionBus) {
  using Locator = platform::atspi::AccessibilityBusLocator;
  using Way = std::function<std::optional<std::string>()>;
  auto gives = [](std::optional<std::string> address) { return Way([address] { return address; }); };
  struct Case {
    std::optional<std::string> environment;
    Way root, session;
    std::optional<std::string> located;
  };
  const Case cases[] = {
      {"unix:path=/env", gives("unix:path=/root"), gives("unix:path=/session"), "unix:path=/env"},
      {"", gives("unix:path=/root"), gives("unix:path=/session"), "unix:path=/root"},
      {std::nullopt, gives(""), gives("unix:path=/session"), "unix:path=/session"},
      {std::nullopt, {}, gives("unix:path=/session"), "unix:path=/session"},
      {std::nullopt, gives(std::nullopt), {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ((Locator{c.environment, c.root, c.session}.locate()), c.located);
  // A way that is not needed is not asked (the session bus would start the launcher).
  bool asked = false;
  Locator{"unix:path=/env",
          {},
          [&]() -> std::optional<std::string> {
            asked = true;
            return std::nullopt;
          }}
      .locate();
  EXPECT_FALSE(asked);
}

} // namespace
