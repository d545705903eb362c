#include "Platform/Desktop/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::desktop;
using Type = DesktopEvent::Type;

// The example every later test builds on: keys typed with no engine reach the field as they are.
TEST(SimulatedDesktop, TypingWithoutAnEngine) {
  SimulatedDesktop desktop;
  desktop.type("ghbdtn ");
  EXPECT_EQ(desktop.field().text(), "ghbdtn ");

  // The same keys with the Russian layout active: the word the user meant.
  desktop.field().setText("");
  desktop.setGroup(1);
  desktop.type("ghbdtn ", 0);
  EXPECT_EQ(desktop.field().text(), "привет ");
  desktop.type("Руддщ, мир!");
  EXPECT_EQ(desktop.field().text(), "привет Руддщ, мир!");
  EXPECT_THROW(desktop.type("hello"), std::invalid_argument); // no key types h in ru
}

// Records what the tap sees and answers with a fixed verdict.
struct Recorder {
  std::vector<DesktopEvent> events;
  TapVerdict verdict = TapVerdict::pass;
  EventTap::Callback callback() {
    return [this](const DesktopEvent& event) {
      events.push_back(event);
      return verdict;
    };
  }
  std::vector<DesktopEvent> of(Type type) const {
    std::vector<DesktopEvent> out;
    for (const DesktopEvent& event : events)
      if (event.type == type) out.push_back(event);
    return out;
  }
};

TEST(SimulatedDesktop, FieldEditingByKeys) {
  SimulatedDesktop desktop;
  SimulatedTextField& field = desktop.field();
  desktop.type("hello world");
  desktop.press(vk::backspace);
  EXPECT_EQ(field.text(), "hello worl");
  desktop.press(vk::home);
  desktop.chord({vk::shift}, vk::right);
  desktop.chord({vk::rightShift}, vk::right);
  EXPECT_EQ(field.selectedText(), "he");
  desktop.type("J");
  EXPECT_EQ(field.text(), "Jllo worl");
  desktop.press(vk::forwardDelete);
  desktop.press(vk::end);
  desktop.press(vk::left);
  desktop.press(vk::returnKey);
  desktop.press(vk::tab);
  EXPECT_EQ(field.text(), "Jlo wor\n\tl");
  desktop.press(vk::escape);
  desktop.chord({vk::option}, 5);  // Alt+G
  desktop.chord({vk::control}, 5); // Super+G
  EXPECT_EQ(field.text(), "Jlo wor\n\tl");

  // Caps Lock toggles on its press; Shift undoes it for letters.
  field.setText("");
  desktop.press(vk::capsLock);
  desktop.press(5);
  desktop.chord({vk::shift}, 5);
  desktop.press(18);
  desktop.press(vk::capsLock);
  desktop.press(5);
  EXPECT_EQ(field.text(), "Gg1g");
}

TEST(SimulatedDesktop, CopyCutAndPasteThroughTheClipboard) {
  SimulatedDesktop desktop;
  SimulatedTextField& field = desktop.field();
  desktop.type("one two");
  field.select(4, 7);
  desktop.chord({vk::command}, vk::c); // Linux Control+C
  EXPECT_EQ(desktop.clipboard().plainString(), "two");
  EXPECT_EQ(desktop.clipboard().changeCount(), 1);
  desktop.chord({vk::command}, vk::a);
  desktop.chord({vk::command}, vk::v);
  EXPECT_EQ(field.text(), "two");
  field.select(0, 1);
  desktop.chord({vk::rightCommand}, vk::x);
  EXPECT_EQ(field.text(), "wo");
  EXPECT_EQ(desktop.clipboard().plainString(), "t");
  desktop.press(vk::end);
  desktop.chord({vk::command}, vk::v);
  EXPECT_EQ(field.text(), "wot");

  // An application that ignores the copy chord leaves the clipboard as it was.
  SimulatedApplication stubborn;
  stubborn.identity = {"org.example.Stubborn", std::nullopt, std::nullopt};
  stubborn.ignoresCopy = true;
  desktop.addApplication(stubborn);
  desktop.focus("org.example.Stubborn");
  desktop.type("text");
  desktop.field().selectAll();
  desktop.chord({vk::command}, vk::c);
  EXPECT_EQ(desktop.clipboard().changeCount(), 2); // the copy and the cut before
  EXPECT_EQ(desktop.clipboard().plainString(), "t");
}

TEST(SimulatedDesktop, ClipboardItemsAndMarkers) {
  SimulatedDesktop desktop;
  Clipboard& clipboard = desktop.clipboard();
  EXPECT_EQ(clipboard.plainString(), std::nullopt);
  clipboard.writeItems({{{"text/html", "<b>x</b>"}}, {{"image/png", "PNG"}, {Clipboard::plainTextType, "x"}}});
  EXPECT_EQ(clipboard.items().size(), 2u);
  EXPECT_EQ(clipboard.plainString(), "x"); // the first item that has plain text
  clipboard.writeText("secret", {{Clipboard::concealedType, ""}, {Clipboard::passwordManagerHintType, "secret"}});
  ASSERT_EQ(clipboard.items().size(), 1u);
  EXPECT_EQ(clipboard.items()[0],
            (ClipboardItem{{Clipboard::plainTextType, "secret"},
                           {Clipboard::concealedType, ""},
                           {Clipboard::passwordManagerHintType, "secret"}}));
  clipboard.clear();
  EXPECT_TRUE(clipboard.items().empty());
  EXPECT_EQ(clipboard.changeCount(), 3);
}

// The tap sees every kind of event with the flags of the moment: left and right Shift apart.
TEST(SimulatedDesktop, TapSeesKeysModifiersAndMouse) {
  SimulatedDesktop desktop;
  Recorder recorder;
  ASSERT_TRUE(desktop.eventTap().start(recorder.callback()));
  desktop.keyDown(vk::shift);
  desktop.keyDown(vk::rightShift);
  desktop.press(5);
  desktop.keyUp(vk::rightShift);
  desktop.keyUp(vk::shift);
  desktop.click({10, 20}, 2);
  desktop.drag({0, 0}, {30, 40});

  struct Expected {
    Type type;
    std::uint16_t keyCode;
    std::uint64_t flags;
  };
  const Expected expected[] = {
      {Type::flagsChanged, vk::shift, 0x20002},      {Type::flagsChanged, vk::rightShift, 0x20006},
      {Type::keyDown, 5, 0x20006},                   {Type::keyUp, 5, 0x20006},
      {Type::flagsChanged, vk::rightShift, 0x20002}, {Type::flagsChanged, vk::shift, 0},
      {Type::leftMouseDown, kNoVirtualKey, 0},       {Type::leftMouseUp, kNoVirtualKey, 0},
      {Type::leftMouseDown, kNoVirtualKey, 0},       {Type::leftMouseUp, kNoVirtualKey, 0},
  };
  ASSERT_EQ(recorder.events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(recorder.events[i].type, expected[i].type) << i;
    EXPECT_EQ(recorder.events[i].keyCode, expected[i].keyCode) << i;
    EXPECT_EQ(recorder.events[i].flags, expected[i].flags) << i;
    EXPECT_EQ(recorder.events[i].provenance, Provenance::user) << i;
  }
  EXPECT_EQ(recorder.events[2].physicalKey, 34); // KEY_G
  EXPECT_EQ(recorder.events[6].location, (Point{10, 20}));
  EXPECT_EQ(recorder.events[6].clickState, 2);
  EXPECT_EQ(recorder.events[9].location, (Point{30, 40}));
  EXPECT_EQ(recorder.events[9].clickState, 1);
  EXPECT_EQ(desktop.field().text(), "G");
}

// A swallowing tap decides before the application sees the key; an observing one sees the key
// after the application has it, and its verdict changes nothing.
TEST(SimulatedDesktop, SwallowingAndObservingTaps) {
  for (bool canSwallow : {true, false}) {
    SimulatedDesktop desktop(SimulatedDesktop::Options{{{"us", "", "", {}, {}}}, canSwallow, true});
    EXPECT_EQ(desktop.eventTap().canSwallow(), canSwallow);
    std::vector<std::string> fieldSeenByTap;
    ASSERT_TRUE(desktop.eventTap().start([&](const DesktopEvent& event) {
      if (event.type != Type::keyDown) return TapVerdict::pass;
      fieldSeenByTap.push_back(desktop.field().text());
      return event.keyCode == vk::space ? TapVerdict::swallow : TapVerdict::pass;
    }));
    desktop.type("a b");
    EXPECT_EQ(desktop.field().text(), canSwallow ? "ab" : "a b");
    EXPECT_EQ(fieldSeenByTap, canSwallow ? (std::vector<std::string>{"", "a", "a"})
                                         : (std::vector<std::string>{"a", "a ", "a b"}));
  }
}

TEST(SimulatedDesktop, ProvenanceOfEveryPoster) {
  SimulatedDesktop desktop;
  Recorder recorder;
  ASSERT_TRUE(desktop.eventTap().start(recorder.callback()));
  desktop.press(4);                                // the user: h
  desktop.poster().postKey(14, true, 0);           // ours: e
  desktop.poster().postKey(14, false, 0);
  desktop.toolPoster().postKey(37, true, flag::shift); // the tool: L
  desktop.toolPoster().postKey(37, false, flag::shift);
  desktop.poster().postText("ё", true);
  desktop.poster().postText("ё", false);
  desktop.poster().repost(recorder.events[0]);     // the user's h again
  std::vector<Provenance> provenances;
  for (const DesktopEvent& event : recorder.of(Type::keyDown)) provenances.push_back(event.provenance);
  EXPECT_EQ(provenances, (std::vector{Provenance::user, Provenance::ours, Provenance::tool, Provenance::ours,
                                      Provenance::user}));
  EXPECT_EQ(recorder.of(Type::keyDown)[3].text, "ё");
  EXPECT_EQ(recorder.of(Type::keyDown)[3].keyCode, kNoVirtualKey);
  EXPECT_EQ(desktop.field().text(), "heLёh");
  EXPECT_EQ(desktop.log(), (std::vector<std::string>{"0ms ours key 14 down", "0ms ours key 14 up",
                                                      "0ms tool key 37 down shift", "0ms tool key 37 up shift",
                                                      "0ms ours text ё down", "0ms ours text ё up",
                                                      "0ms user repost key 4 down"}));
}

// Posted keys apply the modifiers logically down, as XTest does, until the poster releases them;
// restoring presses again only what the user still holds.
TEST(SimulatedDesktop, PostedKeysAndHeldModifiers) {
  SimulatedDesktop desktop;
  Recorder recorder;
  ASSERT_TRUE(desktop.eventTap().start(recorder.callback()));
  EventPoster& poster = desktop.poster();
  desktop.keyDown(vk::shift);
  poster.postKey(5, true, 0);
  EXPECT_EQ(desktop.field().text(), "G");

  std::vector<std::uint16_t> released = poster.releaseHeldModifiers();
  EXPECT_EQ(released, (std::vector<std::uint16_t>{vk::shift}));
  EXPECT_EQ(desktop.logicalFlags(), 0u);
  poster.postKey(5, true, 0);
  poster.postKey(5, true, flag::shift);
  EXPECT_EQ(desktop.field().text(), "GgG");
  desktop.press(4); // the user's own key meets the released Shift too
  EXPECT_EQ(desktop.field().text(), "GgGh");
  EXPECT_EQ(recorder.events.back().flags, 0x20002u) << "the tap still sees the Shift the user holds";
  poster.restoreModifiers(released);
  desktop.press(4);
  EXPECT_EQ(desktop.field().text(), "GgGhH");

  // Let go while released: not pressed again.
  released = poster.releaseHeldModifiers();
  desktop.keyUp(vk::shift);
  poster.restoreModifiers(released);
  desktop.press(4);
  EXPECT_EQ(desktop.field().text(), "GgGhHh");
  EXPECT_EQ(desktop.log(), (std::vector<std::string>{"0ms ours key 5 down", "0ms ours release 56",
                                                      "0ms ours key 5 down", "0ms ours key 5 down shift",
                                                      "0ms ours restore 56", "0ms ours release 56"}));
  std::vector<DesktopEvent> ours;
  for (const DesktopEvent& event : recorder.of(Type::flagsChanged))
    if (event.provenance == Provenance::ours) ours.push_back(event);
  ASSERT_EQ(ours.size(), 3u);
  EXPECT_EQ(ours[0].flags, 0u);
  EXPECT_EQ(ours[1].flags, 0x20002u);
  EXPECT_EQ(ours[2].flags, 0u);

  // Caps Lock is a lock: it stays and applies to posted keys.
  desktop.press(vk::capsLock);
  EXPECT_TRUE(poster.releaseHeldModifiers().empty());
  poster.postKey(5, true, 0);
  EXPECT_EQ(desktop.field().text(), "GgGhHhG");
  // A key without a physical key cannot be posted.
  poster.postKey(52, true, 0);
  EXPECT_EQ(desktop.log().back(), "0ms ours key 52 down (no such key)");
}

TEST(SimulatedDesktop, TrustAndTheDisabledTap) {
  SimulatedDesktop desktop(SimulatedDesktop::Options{{{"us", "", "", {}, {}}}, true, false});
  Recorder recorder;
  EXPECT_FALSE(desktop.accessibility().isTrusted());
  EXPECT_FALSE(desktop.eventTap().start(recorder.callback()));
  EXPECT_FALSE(desktop.eventTap().isEnabled());
  desktop.accessibility().requestTrust();
  EXPECT_EQ(desktop.trustRequests(), 1);
  desktop.setTrusted(true);
  ASSERT_TRUE(desktop.eventTap().start(recorder.callback()));
  desktop.disableTap();
  desktop.press(0);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].type, Type::tapDisabled);
  EXPECT_FALSE(desktop.eventTap().isEnabled());
  EXPECT_EQ(desktop.field().text(), "a") << "events reach the application without the tap";
  desktop.eventTap().enable();
  desktop.press(0);
  EXPECT_EQ(recorder.events.size(), 3u);
}

TEST(SimulatedDesktop, SecureInputAndSelectedText) {
  SimulatedDesktop desktop;
  SecureInput& secure = desktop.secureInput();
  Accessibility& accessibility = desktop.accessibility();
  EXPECT_FALSE(secure.isSecureInputOn());
  EXPECT_EQ(secure.secureInputOwner(), std::nullopt);

  desktop.type("some text");
  EXPECT_EQ(accessibility.selectedText(0.25), std::nullopt); // nothing selected
  desktop.field().select(5, 9);
  EXPECT_EQ(accessibility.selectedText(0.25), "text");

  SimulatedApplication vault;
  vault.identity = {"org.keepassxc.KeePassXC", "/usr/bin/keepassxc", "KeePassXC"};
  vault.passwordField = true;
  vault.field.setText("hunter2");
  vault.field.selectAll();
  desktop.addApplication(vault);
  SimulatedApplication slow;
  slow.identity = {"org.example.Slow", std::nullopt, std::nullopt};
  slow.accessibilityDelay = 1;
  slow.field.setText("slow");
  slow.field.selectAll();
  desktop.addApplication(slow);
  SimulatedApplication opaque;
  opaque.identity = {"org.example.Opaque", std::nullopt, std::nullopt};
  opaque.exportsText = false;
  opaque.field.setText("opaque");
  opaque.field.selectAll();
  desktop.addApplication(opaque);

  desktop.focus("org.keepassxc.KeePassXC");
  EXPECT_TRUE(secure.isSecureInputOn());
  EXPECT_EQ(secure.secureInputOwner(), "KeePassXC");
  EXPECT_EQ(accessibility.selectedText(0.25), std::nullopt);
  desktop.focus("org.example.Slow");
  EXPECT_FALSE(secure.isSecureInputOn());
  EXPECT_EQ(accessibility.selectedText(0.25), std::nullopt);
  EXPECT_EQ(accessibility.selectedText(2), "slow");
  desktop.focus("org.example.Opaque");
  EXPECT_EQ(accessibility.selectedText(0.25), std::nullopt);

  desktop.setSecureInput(true, "polkit-agent");
  EXPECT_TRUE(secure.isSecureInputOn());
  EXPECT_EQ(secure.secureInputOwner(), "polkit-agent");
  desktop.setSecureInput(true);
  EXPECT_EQ(secure.secureInputOwner(), std::nullopt) << "an owner that cannot be named";
  desktop.setSecureInput(false);
  EXPECT_FALSE(secure.isSecureInputOn());
}

TEST(SimulatedDesktop, ActivationAndLayoutNotices) {
  SimulatedDesktop desktop;
  std::vector<std::optional<std::string>> activated;
  int layoutChanges = 0;
  Subscription apps = desktop.applications().observeActivations(
      [&](const std::optional<RunningApplication>& app) { activated.push_back(app ? app->applicationID : std::nullopt); });
  Subscription layouts = desktop.inputSources().observeChanges([&] { ++layoutChanges; });

  SimulatedApplication terminal;
  terminal.identity = {"org.gnome.Terminal", "/usr/libexec/gnome-terminal-server", "Terminal"};
  desktop.addApplication(terminal);
  desktop.focus("org.gnome.Terminal");
  desktop.focus("org.gnome.Terminal");
  desktop.announceUnknownActivation();
  EXPECT_EQ(desktop.applications().frontmost()->name, "Terminal");
  EXPECT_THROW(desktop.focus("org.example.Missing"), std::invalid_argument);

  desktop.setGroup(1);
  desktop.inputSources().select(desktop.inputSources().keyboardSources()[0]);
  desktop.ignoreSelections(1);
  desktop.inputSources().select(desktop.inputSources().keyboardSources()[1]);
  EXPECT_EQ(desktop.group(), 0u);
  EXPECT_EQ(desktop.log(), (std::vector<std::string>{"0ms select us", "0ms select ru (ignored)"}));

  apps.cancel();
  layouts = Subscription();
  desktop.focus("org.example.Editor");
  desktop.setGroup(1);
  EXPECT_EQ(activated, (std::vector<std::optional<std::string>>{"org.gnome.Terminal", "org.gnome.Terminal",
                                                                std::nullopt}));
  EXPECT_EQ(layoutChanges, 2);
}

TEST(SimulatedDesktop, TimeMovesOnlyWhenAdvanced) {
  SimulatedDesktop desktop;
  const platform::Clock& clock = desktop.clock();
  const double start = clock.now(), uptime = clock.uptime();
  int fired = 0;
  desktop.mainLoop().postAfter(0.5, [&] { ++fired; });
  desktop.advance(0.4);
  EXPECT_EQ(fired, 0);
  desktop.advance(0.1);
  EXPECT_EQ(fired, 1);
  EXPECT_DOUBLE_EQ(clock.now() - start, 0.5);
  EXPECT_DOUBLE_EQ(clock.uptime() - uptime, 0.5);
  clock.sleep(1.5);
  EXPECT_DOUBLE_EQ(desktop.now(), 2.0);
  desktop.poster().postKey(0, true, 0);
  EXPECT_EQ(desktop.log().back(), "2000ms ours key 0 down");
}

} // namespace
