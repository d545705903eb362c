// A whole desktop in one object, for tests and demonstrations: a keyboard the test types on,
// applications that each hold a text field, keyboard layouts compiled by xkbcommon (us and ru by
// default), a clipboard, a secure-input switch, the accessibility answers, an event tap that can
// swallow or only observe, and a main loop and clock in virtual time. No test sleeps: time moves
// with advance().
//
// The road of an event: the test's keys (provenance `user`), the poster's (`ours`) and the tool
// poster's (`tool`) are queued on the main loop at the virtual moment they happen. With a tap
// that can swallow, the tap's callback sees an event first and the focused application gets it
// only when it passes; with an observe-only tap the application gets it first and the verdict
// is ignored. Posted keys apply the modifiers logically down at that moment, as XTest does: the
// user's held modifiers count unless the poster released them (EventPoster.h). Caps Lock applies
// to everything.
//
// The focused application's field applies what reaches it: characters of the key in the current
// layout (Shift and Caps Lock), posted text, Backspace, Delete, the arrows (Shift extends the
// selection), Home/End, Return and Tab, and Command (the Linux Control key) with A, C, X and V
// for select-all, copy, cut and paste through the clipboard; other Command, Control and Option
// chords type nothing. Mouse events reach the tap only (but for the middle button's paste): the field does
// not know where it is on screen, so a test sets its selection through field().
//
// Autorepeat, as an X server does it: the key pressed last (not a modifier or Caps Lock) repeats
// while held, from the delay after its press every interval, until it is released or another key
// is pressed. A swallowing tap sees each repeat as a key press of its own; with an observe-only
// tap only the application gets them, and the key's release says it repeated
// (DesktopEvent::repeated), as the X11 tap infers it.
//
// log() lists what the application did to the desktop, one line each, prefixed by the virtual
// time in milliseconds since the log was last cleared: layout selections ("select ru", with " (ignored)" when
// it did not take effect) and posted events ("ours key 51 down", "ours key 4 down shift", "ours text ё down",
// "ours release 56", "ours restore 56", "user repost key 4 down"). Test helpers throw
// std::invalid_argument when asked for something the desktop cannot do (a character no key types
// in the current layout, an unknown application).
#pragma once

#include "Platform/Desktop/Desktop.h"
#include "Platform/Desktop/Simulated/SimulatedClipboard.h"
#include "Platform/Desktop/Simulated/SimulatedTextField.h"
#include "Platform/Desktop/Simulated/VirtualClock.h"
#include "Platform/Desktop/Simulated/VirtualScheduler.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

struct SimulatedApplication {
  RunningApplication identity;
  bool passwordField = false;    // secure input is on while it is in front
  bool exportsText = true;       // accessibility can read its selection
  double accessibilityDelay = 0; // seconds it takes to answer accessibility
  bool ignoresCopy = false;      // Command+C does nothing
  SimulatedTextField field;
};

class SimulatedDesktop final : public Desktop {
public:
  // One keyboard layout: an xkb group and the input source that stands for it.
  struct Source {
    std::string layout;                 // xkb layout, such as "us"
    std::string variant;                // xkb variant, such as "intl"; empty for the default
    std::string name;                   // empty: the keymap's name for the group
    std::vector<std::string> languages; // empty: "en" for us, "ru" for ru, else none
    std::optional<bool> asciiCapable;   // none: whether the group types the Latin letters
  };
  struct Autorepeat {
    bool on = true;
    double delay = 0.66; // seconds, the X server's defaults
    double interval = 0.04;
  };
  struct Options {
    std::vector<Source> sources{{"us", "", "", {}, {}}, {"ru", "", "", {}, {}}};
    bool canSwallow = true; // false: the tap only observes, like XInput2 raw events
    bool trusted = true;    // false: the tap cannot be created until setTrusted(true)
  };

  SimulatedDesktop();
  explicit SimulatedDesktop(Options options);
  ~SimulatedDesktop() override;
  SimulatedDesktop(const SimulatedDesktop&) = delete;
  SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

  // --- The desktop's services ---
  MainLoop& mainLoop() override { return scheduler_; }
  const Clock& clock() override { return clock_; }
  EventTap& eventTap() override;
  EventPoster& poster() override;
  InputSources& inputSources() override;
  ApplicationWatcher& applications() override;
  Accessibility& accessibility() override;
  SecureInput& secureInput() override;
  Clipboard& clipboard() override { return clipboard_; }
  std::unique_ptr<SerialWorker> makeWorker(const std::string& label) override;

  // The poster of another program (the tool): its events come back as `tool`.
  EventPoster& toolPoster();

  // --- Time ---
  VirtualScheduler& scheduler() { return scheduler_; }
  double now() const { return scheduler_.now(); }
  void advance(double seconds) { scheduler_.advance(seconds); }
  void runDue() { scheduler_.runDue(); }

  // --- The user's keyboard and mouse. Each call delivers its events before it returns (unless
  // made from inside a scheduled task, where they follow that task). ---
  // A virtual key down or up; modifier keys change the modifiers, Caps Lock toggles on press.
  void keyDown(std::uint16_t keyCode);
  void keyUp(std::uint16_t keyCode);
  void press(std::uint16_t keyCode); // down and up
  // The keys that type `text` in the current layout, or in layout group `keysOf` whatever the
  // current one is (typing in the wrong layout), with Shift pressed around the characters that
  // need it (unless a Shift is held already).
  void type(std::string_view text, std::optional<std::uint32_t> keysOf = std::nullopt);
  // Holds the modifiers, presses the key, releases the modifiers in reverse order.
  void chord(std::initializer_list<std::uint16_t> modifiers, std::uint16_t keyCode);
  // On by default.
  void setAutorepeat(const Autorepeat& autorepeat) { autorepeat_ = autorepeat; }
  void click(Point at, std::int64_t clickCount = 1);
  void drag(Point from, Point to);
  // A middle-button press and release; the focused field pastes `primary` at its cursor, as X
  // clients paste the PRIMARY selection.
  void middleClick(Point at, std::string_view primary);

  // --- Applications ---
  // The desktop starts with one application in front, "org.example.Editor".
  SimulatedApplication& addApplication(SimulatedApplication application);
  SimulatedApplication& application(std::string_view applicationID);
  // Brings the application to the front and announces it.
  void focus(std::string_view applicationID);
  void focus(SimulatedApplication& application);
  // Leaves no application in front (focus on the desktop itself); nothing is announced.
  void focusNothing() { focused_ = nullptr; }
  // Announces an activation that does not say which application it is; nothing changes.
  void announceUnknownActivation();
  SimulatedApplication* focused() { return focused_; }
  // The focused application's field.
  SimulatedTextField& field();

  // --- Layouts ---
  std::uint32_t group() const { return group_; }
  // The user switches the layout (as with the layout shortcut).
  void setGroup(std::uint32_t group);
  // The next `count` selections by the application do not take effect.
  void ignoreSelections(int count) { ignoredSelections_ = count; }

  // --- Secure input, trust and the tap ---
  // Forces secure input on (as a prompt grabbing the keyboard would) or back to following the
  // focused application's password field.
  void setSecureInput(bool on, std::optional<std::string> owner = std::nullopt);
  // Another client grabs the keyboard (a prompt): secure input once the service looks
  // (SecureInput::lookAtBoundary, poll), as on X11, with `owner` as its holder.
  void grabKeyboard(std::optional<std::string> owner = std::nullopt);
  void releaseKeyboard();
  int secureInputLooks() const { return secureInputLooks_; }
  // Why password fields cannot be seen, as secure input's gap() says it.
  void setAccessibilityGap(SecureInput::Gap gap) { gap_ = gap; }
  void setTrusted(bool trusted) { trusted_ = trusted; }
  int trustRequests() const { return trustRequests_; }
  bool canSwallow() const { return canSwallow_; }
  // The system disables the tap: its callback gets a tapDisabled event and nothing more until
  // the tap is enabled again.
  void disableTap();

  // --- What the application did ---
  const std::vector<std::string>& log() const { return log_; }
  // Empties the log; its times count from now.
  void clearLog();
  SimulatedClipboard& simulatedClipboard() { return clipboard_; }
  // The modifier flags applications see now (held, minus those the poster released, plus Caps Lock).
  std::uint64_t logicalFlags() const;

private:
  class Tap;
  class Poster;
  class Sources;
  class Watcher;
  class AccessibilityService;
  class SecureInputService;
  struct Observers;

  std::uint64_t physicalFlags() const;
  // A press at `from` and a release at `to` of the left button, or of another one.
  void button(bool left, Point from, Point to, std::int64_t clickCount);
  static std::uint64_t flagsOf(std::uint32_t modifierMask);
  // Queues one event; `appFlags` is what the focused application sees.
  void inject(DesktopEvent event, std::uint64_t appFlags);
  void dispatch(const DesktopEvent& event, std::uint64_t appFlags);
  void deliverToApplication(const DesktopEvent& event, std::uint64_t appFlags);
  void record(const std::string& line);
  void announceActivation(std::optional<RunningApplication> application);
  void announceSourceChange();
  void scheduleRepeat(std::uint16_t keyCode, std::uint64_t generation, double after);

  VirtualScheduler scheduler_;
  VirtualClock clock_{scheduler_};
  SimulatedClipboard clipboard_;
  std::shared_ptr<const XkbKeymap> keymap_;
  std::vector<InputSource> sources_;
  std::uint32_t group_ = 0;
  int ignoredSelections_ = 0;
  std::vector<std::unique_ptr<SimulatedApplication>> applications_;
  SimulatedApplication* focused_ = nullptr;
  std::uint32_t physicalModifiers_ = 0;  // bit (keyCode - vk::rightCommand) per modifier key down
  std::uint32_t releasedModifiers_ = 0;  // held, but released by a poster
  std::uint32_t syntheticModifiers_ = 0; // pressed by a poster
  bool capsLocked_ = false;
  Autorepeat autorepeat_;
  std::uint64_t repeatGeneration_ = 0;              // the key pressed last, counted
  std::vector<std::pair<std::uint16_t, int>> held_; // non-modifier keys down, with their repeats so far
  bool canSwallow_;
  bool trusted_;
  int trustRequests_ = 0;
  std::optional<bool> forcedSecureInput_;
  std::optional<std::string> secureInputOwner_;
  std::optional<std::string> grab_; // its owner
  int secureInputLooks_ = 0;
  SecureInput::Gap gap_ = SecureInput::Gap::none;
  std::vector<std::string> log_;
  std::int64_t logOrigin_ = 0; // microseconds
  std::unique_ptr<Observers> observers_;
  std::unique_ptr<Tap> tap_;
  std::unique_ptr<Poster> poster_;
  std::unique_ptr<Poster> toolPoster_;
  std::unique_ptr<Sources> sourcesService_;
  std::unique_ptr<Watcher> watcher_;
  std::unique_ptr<AccessibilityService> accessibility_;
  std::unique_ptr<SecureInputService> secureInput_;
};

} // namespace platform::desktop
