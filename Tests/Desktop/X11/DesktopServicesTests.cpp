// The frontmost window, the clipboard and accessibility in a virtual display with a window
// manager and an accessibility bus: our test windows, xclip as another clipboard client.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Platform/Desktop/AtSpi/AtSpiAccessibility.h"
#include "Platform/Desktop/Glib/GlibMainLoop.h"
#include "Platform/Desktop/X11/ActiveWindow.h"
#include "Platform/Desktop/X11/ClipboardSelection.h"

#include <fstream>

namespace {

using namespace desktop_testing;
using namespace platform::x11;
using namespace std::chrono_literals;
using Bytes = ClipboardSelection::Bytes;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

using DesktopServicesTest = DesktopTest;

TEST_F(DesktopServicesTest, TheActiveWindowGivesTheProperties) {
  ActiveWindow active(*connection_);
  EXPECT_TRUE(active.hasWindowManager());
  int changes = 0;
  active.onChange = [&] { ++changes; };

  open(VELLOQUIN_TEST_FIELD, {"--class", "xterm", "XTerm"});
  ASSERT_TRUE(loopUntil([&] { return changes > 0; }));
  std::optional<WindowInfo> terminal = active.current();
  ASSERT_TRUE(terminal);
  EXPECT_EQ(terminal->properties, (platform::desktop::WindowProperties{std::nullopt, std::nullopt, "xterm",
                                                                       "XTerm", windows_.back()}));
  EXPECT_EQ(terminal->title, "Velloquin test field");

  const int before = changes;
  open(VELLOQUIN_TEST_FIELD,
       {"--gtk-id", "org.gnome.Terminal", "--kde-desktop-file", "org.kde.konsole.desktop"});
  ASSERT_TRUE(loopUntil([&] { return changes > before; }));
  std::optional<WindowInfo> gtk = active.current();
  ASSERT_TRUE(gtk);
  EXPECT_NE(gtk->window, terminal->window);
  EXPECT_EQ(gtk->properties, (platform::desktop::WindowProperties{
                                 "org.gnome.Terminal", "org.kde.konsole.desktop", "velloquin-test-field",
                                 "VelloquinTestField", windows_.back()}));
}

TEST_F(DesktopServicesTest, WeServeTheClipboardToOthers) {
  ClipboardSelection clipboard(*connection_);
  const std::uint64_t start = clipboard.changeCount();
  std::string large(3 << 20, 'x'); // bigger than one request: INCR
  for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + i / 4096 % 26);
  ASSERT_TRUE(clipboard.own({{"UTF8_STRING", bytes("привет")},
                             {"x-kde-passwordManagerHint", bytes("secret")},
                             {"text/x-large", bytes(large)}}));
  EXPECT_EQ(clipboard.changeCount(), start + 1);
  pump();
  // Our own change is counted once, not again when its notice arrives.
  EXPECT_EQ(clipboard.changeCount(), start + 1);

  const auto out = desktop_->folder() / "xclip-out";
  auto read = [&](const std::string& target) {
    std::filesystem::remove(out);
    pid_t pid = desktop_->launch("/bin/sh",
                                 {"-c", "xclip -selection clipboard -o -t " + target + " > " + out.string()});
    EXPECT_TRUE(loopUntil([&] { return !desktop_->running(pid); }, 10s));
    desktop_->stop(pid);
    return fileText(out);
  };
  EXPECT_EQ(read("UTF8_STRING"), "привет");
  EXPECT_EQ(read("x-kde-passwordManagerHint"), "secret");
  std::string targets = read("TARGETS");
  EXPECT_NE(targets.find("x-kde-passwordManagerHint"), std::string::npos) << targets;
  EXPECT_NE(targets.find("TIMESTAMP"), std::string::npos) << targets;
  EXPECT_EQ(read("text/x-large"), large);
  // Reading our own selection needs no round trip.
  EXPECT_EQ(clipboard.text(), "привет");

  clipboard.clear();
  EXPECT_FALSE(clipboard.owns());
  EXPECT_EQ(clipboard.changeCount(), start + 2);
  EXPECT_EQ(clipboard.text(), std::nullopt);
}

TEST_F(DesktopServicesTest, WeReadWhatOthersOwn) {
  ClipboardSelection clipboard(*connection_);
  const std::uint64_t start = clipboard.changeCount();
  std::string large(2 << 20, 'y');
  large[12345] = 'z';
  std::ofstream(desktop_->folder() / "large.txt", std::ios::binary) << large;
  // xclip stays in the background as the owner until another client takes the selection.
  pid_t owner = desktop_->launch("/usr/bin/xclip", {"-selection", "clipboard", "-t", "text/plain", "-i",
                                                    (desktop_->folder() / "large.txt").string()});
  windows_.push_back(owner);
  ASSERT_TRUE(loopUntil([&] { return clipboard.changeCount() > start; }));
  EXPECT_EQ(clipboard.changeCount(), start + 1);
  std::vector<std::string> targets = clipboard.targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "text/plain"), targets.end());
  std::optional<Bytes> got = clipboard.read("text/plain");
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(got->begin(), got->end()), large);
  ClipboardSelection::Items snapshot = clipboard.snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].first, "text/plain");

  // Over the size cap: none, not a partial answer.
  Connection other(desktop_->display());
  ClipboardSelection capped(other, {1000ms, 3000ms, 1 << 20});
  EXPECT_EQ(capped.read("text/plain"), std::nullopt);
  // A target the owner does not have.
  EXPECT_EQ(clipboard.read("image/png"), std::nullopt);
}

TEST_F(DesktopServicesTest, ASilentOwnerCostsOnlyTheTimeout) {
  // An owner whose events nobody reads never answers.
  Connection silent(desktop_->display());
  ClipboardSelection owner(silent);
  ASSERT_TRUE(owner.own({{"UTF8_STRING", bytes("never")}}));
  ClipboardSelection reader(*connection_, {200ms, 500ms, 1 << 20});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.text(), std::nullopt);
  EXPECT_TRUE(reader.targets().empty());
  const auto took = std::chrono::steady_clock::now() - start;
  // Four requests of at most 200 ms each (three text targets and TARGETS).
  EXPECT_LT(took, 1500ms);
  EXPECT_GE(took, 600ms);
}

// A snapshot read without waiting: the main loop runs its other tasks while the owner answers,
// a large target comes in pieces (INCR), and an owner that never answers gives none after the
// step, never a hang.
TEST_F(DesktopServicesTest, ASnapshotIsReadWhileTheMainLoopGoesOn) {
  platform::glib::GlibMainLoop loop; // on the default context, which loopUntil runs
  ClipboardSelection clipboard(*connection_, {300ms, 3000ms, 64u << 20});
  std::string large(2 << 20, 'y');
  large[54321] = 'z';
  std::ofstream(desktop_->folder() / "snapshot.txt", std::ios::binary) << large;
  const std::uint64_t start = clipboard.changeCount();
  windows_.push_back(desktop_->launch("/usr/bin/xclip", {"-selection", "clipboard", "-t", "text/plain", "-i",
                                                         (desktop_->folder() / "snapshot.txt").string()}));
  ASSERT_TRUE(loopUntil([&] { return clipboard.changeCount() > start; }));

  int ticks = 0;
  const auto ticker = loop.repeat(0.001, [&] { ++ticks; });
  std::optional<std::optional<ClipboardSelection::Items>> read;
  clipboard.snapshotLater(loop,
                          [&](std::optional<ClipboardSelection::Items> items) { read = std::move(items); });
  EXPECT_FALSE(read) << "answered before the loop ran";
  ASSERT_TRUE(loopUntil([&] { return read.has_value(); }, 10s));
  ASSERT_TRUE(*read);
  ASSERT_EQ((*read)->size(), 1u);
  EXPECT_EQ((**read)[0].first, "text/plain");
  EXPECT_EQ(std::string((**read)[0].second.begin(), (**read)[0].second.end()), large);

  // An owner whose events nobody reads never answers.
  Connection silent(desktop_->display());
  ClipboardSelection owner(silent);
  ASSERT_TRUE(owner.own({{"UTF8_STRING", bytes("never")}}));
  read.reset();
  ticks = 0;
  clipboard.snapshotLater(loop,
                          [&](std::optional<ClipboardSelection::Items> items) { read = std::move(items); });
  ASSERT_TRUE(loopUntil([&] { return read.has_value(); }, 10s));
  EXPECT_EQ(*read, std::nullopt);
  EXPECT_GT(ticks, 10) << "the loop waited for the owner";
  loop.cancel(ticker);
}

TEST_F(DesktopServicesTest, AccessibilityReadsTheSelectionAndThePasswordRole) {
  platform::atspi::AtSpiAccessibility accessibility;
  ASSERT_TRUE(accessibility.available());
  open(VELLOQUIN_TEST_ENTRY, {"--text", "hello world", "--select", "6", "11"});
  std::optional<std::string> selected;
  ASSERT_TRUE(loopUntil([&] { return (selected = accessibility.selectedText()).has_value(); }, 10s));
  EXPECT_EQ(selected, "world");
  EXPECT_FALSE(accessibility.focusedIsPassword());

  open(VELLOQUIN_TEST_ENTRY, {"--password", "--text", "secret"});
  EXPECT_TRUE(loopUntil([&] { return accessibility.focusedIsPassword(); }, 10s));

  // No selection (GTK selects the whole text on focus; the window then selects nothing): none.
  open(VELLOQUIN_TEST_ENTRY, {"--text", "plain", "--select", "5", "5"});
  ASSERT_TRUE(loopUntil([&] { return !accessibility.focusedIsPassword(); }, 10s));
  EXPECT_EQ(accessibility.selectedText(), std::nullopt);
}

} // namespace
