// The keyboard pieces of the X11 backend in a virtual display: raw key events, the XTest
// poster and its log of our own events, keyboard groups, Unicode through spare key codes and
// held modifiers, all checked against a test field that translates keys as a real client does.
// Xlib defines None and Bool, which gtest uses as names: gtest comes first.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/GlibEventSource.h"
#include "Platform/Desktop/X11/KeyPoster.h"
#include "Platform/Desktop/X11/KeyboardGroups.h"
#include "Platform/Desktop/X11/PostedKeyLog.h"
#include "Platform/Desktop/X11/RawInputObserver.h"

#include <X11/XKBlib.h>

namespace {

using namespace desktop_testing;
using namespace platform::x11;
using namespace std::chrono_literals;
using Kind = RawInputEvent::Kind;

// X key codes (evdev + 8).
constexpr unsigned kA = 38, kB = 56, kD = 40, kG = 42, kH = 43, kN = 57, kT = 28, kSemicolon = 47,
                   kLeftShift = 50;

TEST(PostedKeyLogTest, ClaimsOnlyTheOldestLiveEntry) {
  using platform::desktop::Provenance;
  PostedKeyLog log(100ms);
  const auto t = PostedKeyLog::Clock::time_point{} + 1h;
  log.record(kA, true, t);
  log.record(kA, false, t);
  log.record(kB, true, t + 50ms, {Provenance::user, ""});
  log.record(kB, false, t + 50ms, {Provenance::ours, "ё"});
  // Out of order or another key: not ours, and the entries stay.
  EXPECT_FALSE(log.claim(kA, false, t + 1ms));
  EXPECT_FALSE(log.claim(kB, true, t + 1ms));
  auto claimed = [&](unsigned key, bool down, auto at) {
    std::optional<PostedKeyLog::Claim> claim = log.claim(key, down, at);
    return claim ? std::pair(claim->provenance, claim->text)
                 : std::pair(Provenance::tool, std::string("none"));
  };
  EXPECT_EQ(claimed(kA, true, t + 1ms), std::pair(Provenance::ours, std::string()));
  EXPECT_EQ(claimed(kA, false, t + 2ms), std::pair(Provenance::ours, std::string()));
  EXPECT_EQ(log.pending(t + 2ms), 2u);
  // A reposted key keeps the provenance it was posted with; a character posted as one says so.
  EXPECT_EQ(claimed(kB, true, t + 3ms), std::pair(Provenance::user, std::string()));
  EXPECT_EQ(claimed(kB, false, t + 3ms), std::pair(Provenance::ours, std::string("ё")));
  // An entry past its lifetime is dropped: a lost event does not hold up the next ones.
  log.record(kD, true, t + 120ms);
  log.record(kD, false, t + 120ms);
  log.record(kD, true, t + 200ms);
  EXPECT_TRUE(log.claim(kD, true, t + 240ms));
  EXPECT_EQ(log.pending(t + 240ms), 0u);
}

class KeyboardTest : public DesktopTest {
protected:
  // Starts a test field and waits until it has the focus.
  void openField() {
    out_ = open(VELLOQUIN_TEST_FIELD, {});
    field_ = windows_.back();
  }
  ::testing::AssertionResult fieldShows(const std::string& text) {
    if (eventually([&] { return fileText(out_) == text; }, 3s)) return ::testing::AssertionSuccess();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection_->display(), &focus, &revert);
    char keys[32] = {};
    XQueryKeymap(connection_->display(), keys);
    std::string down;
    for (int i = 0; i < 256; ++i)
      if ((keys[i / 8] >> (i % 8)) & 1) down += std::to_string(i) + " ";
    return ::testing::AssertionFailure() << "focus " << focus << " keys down " << down << " the field shows ["
                                         << fileText(out_) << "], not [" << text << "]; it received:\n"
                                         << desktop_->log(field_);
  }

  pid_t field_ = 0;
  std::filesystem::path out_;
};

TEST_F(KeyboardTest, OurEventsComeBackAsOursAndOthersAsTheUsers) {
  auto log = std::make_shared<PostedKeyLog>();
  std::vector<RawInputEvent> events;
  std::vector<bool> ours;
  RawInputObserver observer(*connection_, [&](const RawInputEvent& event) {
    events.push_back(event);
    ours.push_back(
        event.fromXTest &&
        log->claim(event.detail, event.kind == Kind::keyDown, PostedKeyLog::Clock::now()).has_value());
  });
  Connection posting(desktop_->display());
  KeyPoster poster(posting, log);
  Connection other(desktop_->display());
  KeyPoster stranger(other); // another client: nothing in our log

  // Each client's events reach the server in order, but two clients' events interleave freely.
  poster.key(kA, true);
  poster.key(kA, false);
  poster.sync();
  stranger.key(kB, true);
  stranger.key(kB, false);
  stranger.sync();
  poster.key(kD, true);
  poster.key(kD, false);
  poster.sync();
  ASSERT_TRUE(loopUntil([&] { return events.size() == 6; })) << events.size();
  const std::vector<std::pair<unsigned, Kind>> seen{{kA, Kind::keyDown}, {kA, Kind::keyUp},
                                                    {kB, Kind::keyDown}, {kB, Kind::keyUp},
                                                    {kD, Kind::keyDown}, {kD, Kind::keyUp}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(std::pair(events[i].detail, events[i].kind), seen[i]) << i;
    EXPECT_TRUE(events[i].fromXTest) << i;
    EXPECT_TRUE(observer.xtestDevices().count(events[i].sourceId)) << i;
  }
  EXPECT_EQ(ours, (std::vector<bool>{true, true, false, false, true, true}));
  EXPECT_EQ(log->pending(PostedKeyLog::Clock::now()), 0u);
}

TEST_F(KeyboardTest, GroupsNameTheirLayoutsAndLanguages) {
  KeyboardGroups groups(*connection_);
  std::vector<KeyboardGroup> all = groups.groups();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (KeyboardGroup{0, "us", "", "English (US)", {"en"}, true}));
  EXPECT_EQ(all[1], (KeyboardGroup{1, "ru", "", "Russian", {"ru"}, false}));

  std::vector<unsigned> changes;
  groups.onChange = [&](unsigned group) { changes.push_back(group); };
  groups.lock(1);
  EXPECT_EQ(groups.current(), 1u);
  ASSERT_TRUE(loopUntil([&] { return !changes.empty(); }));
  groups.lock(0);
  EXPECT_EQ(groups.current(), 0u);
  ASSERT_TRUE(loopUntil([&] { return changes.size() == 2; }));
  EXPECT_EQ(changes, (std::vector<unsigned>{1, 0}));

  // The server's keymap, as xkbcommon reads it.
  std::shared_ptr<const platform::desktop::XkbKeymap> keymap = groups.keymap();
  ASSERT_TRUE(keymap);
  struct Case {
    unsigned key;
    bool shift, caps;
    unsigned group;
    char32_t character;
  };
  const Case cases[] = {
      {kG, false, false, 0, U'g'},
      {kG, true, false, 0, U'G'},
      {kG, false, true, 0, U'G'},
      {kG, false, false, 1, U'п'},
      {kG, true, false, 1, U'П'},
      {kG, true, true, 1, U'п'},
      {kSemicolon, false, false, 1, U'ж'},
      {kT, false, false, 1, U'е'},
      {65 /* space */, false, false, 1, U' '},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keymap->character(static_cast<std::uint16_t>(c.key - 8), c.group, c.shift, c.caps), c.character)
        << c.key << " group " << c.group;
}

TEST_F(KeyboardTest, KeysReachTheFieldInTheLockedGroup) {
  openField();
  Connection posting(desktop_->display());
  KeyPoster poster(posting);
  auto type = [&](std::initializer_list<unsigned> keys) {
    for (unsigned key : keys) {
      poster.key(key, true);
      poster.key(key, false);
    }
    poster.sync();
  };
  type({kG, kH});
  ASSERT_TRUE(fieldShows("gh"));
  poster.lockGroup(1);
  type({kB, kD, kT, kN});
  poster.key(kLeftShift, true);
  type({kG});
  poster.key(kLeftShift, false);
  poster.lockGroup(0);
  EXPECT_TRUE(fieldShows("ghиветП"));
}

TEST_F(KeyboardTest, UnicodeGoesThroughASpareKeyThatIsRestored) {
  openField();
  const int before = unicodeKeysyms();
  Connection posting(desktop_->display());
  KeyPoster poster(posting);
  KeyboardGroups groups(*connection_);
  const std::shared_ptr<const platform::desktop::XkbKeymap> keymap = groups.keymap();
  poster.lockGroup(1);
  // One spare code per character: ё typed twice reuses its code.
  for (char32_t c : std::u32string(U"—ё😀ё")) poster.typeCharacter(c);
  poster.sync();
  EXPECT_EQ(poster.remappedKeys(), 3u);
  EXPECT_EQ(unicodeKeysyms(), before + 3);
  ASSERT_TRUE(fieldShows("—ё😀ё"));
  // Spare codes have no key of the key table: the keymap read for translation is kept.
  pump();
  EXPECT_EQ(groups.keymap(), keymap);
  poster.restoreSpareKeys();
  poster.lockGroup(0);
  EXPECT_EQ(poster.remappedKeys(), 0u);
  EXPECT_EQ(unicodeKeysyms(), before);
}

TEST_F(KeyboardTest, HeldModifiersAreReleasedForAJobAndRestored) {
  openField();
  Connection userConnection(desktop_->display());
  KeyPoster user(userConnection);
  Connection posting(desktop_->display());
  KeyPoster poster(posting);
  user.key(kLeftShift, true);
  user.sync();
  std::vector<unsigned> held = poster.releaseHeldModifiers();
  EXPECT_EQ(held, std::vector<unsigned>{kLeftShift});
  // The job's own Shift does not count as the user's.
  poster.key(kA, true);
  poster.key(kA, false);
  poster.key(kLeftShift, true);
  poster.key(kB, true);
  poster.key(kB, false);
  poster.key(kLeftShift, false);
  poster.restoreModifiers(held);
  poster.sync();
  ASSERT_TRUE(fieldShows("aB"));
  // Shift is down again: the user's next key is shifted.
  user.key(kA, true);
  user.key(kA, false);
  user.key(kLeftShift, false);
  user.sync();
  ASSERT_TRUE(fieldShows("aBA"));

  // The user lets go of Shift during the job: it is not pressed again.
  user.key(kLeftShift, true);
  user.sync();
  held = poster.releaseHeldModifiers();
  ASSERT_EQ(held, std::vector<unsigned>{kLeftShift});
  poster.key(kD, true);
  poster.key(kD, false);
  user.key(kLeftShift, false);
  user.sync();
  poster.restoreModifiers(held);
  user.key(kA, true);
  user.key(kA, false);
  user.sync();
  EXPECT_TRUE(fieldShows("aBAda"));
  // Nothing held: nothing released.
  EXPECT_TRUE(poster.releaseHeldModifiers().empty());
}

} // namespace
