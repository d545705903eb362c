// The typing engine: everything the application does while the user types. The desktop's event
// tap hands it every key press and release, modifier change and mouse-button press or release, on
// the main loop; it keeps the keys of the word being typed, asks the classifier at each word
// boundary whether the word was typed in the wrong layout and, when it was (or when the word has
// two leading capitals or lacks its ё), has the re-typer erase it and type it again. Modifier
// gestures fix the last word or the selection by hand; the user's corrections go to the journal,
// from which word rules are learned; the frontmost application's policy says whether any of this
// happens.
//
// It is a step function over events and the desktop's clock: it never sleeps and reads time only
// from the injected clock, so tests drive it on the simulated desktop in virtual time.
//
// Two kinds of tap (EventTap::canSwallow):
// - Swallowing: the boundary key of a corrected word is swallowed and typed again by the job;
//   keys typed while a job (or a selection conversion) runs are held and replayed in order when
//   it ends.
// - Observe-only: every key has reached the application already. A correction erases the word
//   and its boundary and types both again, and starts only when the boundary key (and any key of
//   the word still held at its press) is released: a repost of a key the user holds is lost.
//   Keys pressed after the boundary key until then (rollover) have landed after it: the job
//   erases them too and types them again after the word, in the new layout, as a swallowing
//   tap's held keys would land (Backspace among them takes back what it deleted; a key still
//   held goes as its character). A key that cannot be typed again (Tab, Return, Escape, an
//   arrow, a chord) drops the correction. Tab and Return have acted already (moved focus, sent
//   a message): they commit the word with no decision. Keys cannot be held: the job types in one
//   burst (no pauses when the layout is confirmed at once); a key the user types before it
//   erases stops it, and it starts again with that key among the rolled-over ones; a key that
//   lands later drops the buffer. A key held past the autorepeat delay (the tap says so at its
//   release) typed or deleted an unknown number of characters: the buffer is dropped, and so is
//   a correction waiting for the release. Plain paste is off.
//
// What the user sees drops the word: any mouse button (a middle-button paste, a context menu), an
// Alt, Control or Command chord, and a click also breaks a Shift tap held through it (Shift+click
// is no gesture). After Tab or Return nothing before them is fixed by hand (the caret is in
// another field, or the line was sent). In a terminal a fix by hand never touches the selection.
//
// Counters are counted when a job has done its work: a job that could not select the layout
// counts nothing, types the swallowed boundary key again and forgets the word. While secure
// input is on, keys pass untouched, gestures do nothing, and everything that may hold what was
// typed is forgotten: the buffer, the pending correction and manual fix, the last automatic
// switch and the last decision (the menu's last-word row). Secure input is looked at afresh
// (SecureInput::lookAtBoundary) at the first key of a word, at its boundary and at a gesture.
//
// Debug lines ("velloquin: <message>") go to standard error when the environment has
// VELLOQUIN_DEBUG, whatever its value.
//
// Main loop's thread only. Nothing throws out of the event path; store errors are dropped (with
// a debug line).
#pragma once

#include "Database/ZarnDatabase.h"
#include "Feedback/FeedbackEvent.h"
#include "Input/ModifierGestures.h"
#include "Model/Lexicon.h"
#include "Model/VelloquinClassifier.h"
#include "Platform/Desktop/Desktop.h"
#include "Platform/Desktop/SoundPlayer.h"
#include "Platform/Environment.h"
#include "Rules/AppIdentity.h"
#include "Rules/AppPolicy.h"
#include "Rules/AppRules.h"
#include "Text/LayoutMap.h"
#include "Text/WordBuffer.h"
#include "Text/Yofikator.h"
#include "VelloquinApp/FrontmostAppMonitor.h"
#include "VelloquinApp/LayoutService.h"
#include "VelloquinApp/Retyper.h"
#include "VelloquinApp/Settings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloquin {

class SelectionSwitcher;

// How the engine writes its debug lines.
struct EngineOptions {
  // None: debug lines when the environment has VELLOQUIN_DEBUG.
  std::optional<bool> debug;
  // Where debug lines go (the message without the prefix); default: standard error.
  std::function<void(std::string_view message)> debugLog;
  // Default: the process environment.
  const platform::Environment* environment = nullptr;
  // The program's own executable, whose windows are never corrected; none: this process's.
  std::optional<std::string> ownExecutable;
};

class Engine {
public:
  // Seconds.
  static constexpr double kBackspaceCorrectionWindow = 5.0;
  static constexpr double kContextLifetime = 30.0;
  static constexpr double kDragDistance = 4.0; // screen points
  static constexpr double kDoubleInterval = 0.4;
  static constexpr double kMaxTapDuration = 0.5;
  static constexpr double kTickDelay = 0.01;

  using Options = EngineOptions;

  // The last boundary decision, for the menu's keep and switch items.
  struct LastDecision {
    std::string typed;
    std::string converted;
    bool switched = false;
    friend bool operator==(const LastDecision&, const LastDecision&) = default;
  };
  // The latest automatic switch: the word as typed, and when (uptime seconds).
  struct Autoswitch {
    std::string word;
    double at = 0;
  };
  // The script of the text last left on screen, and when (uptime seconds).
  struct Context {
    zarn::LayoutMap::Script script = zarn::LayoutMap::Script::neutral;
    double at = 0;
  };

  // `sounds` may be null (no sounds). `db` may be null (no journal, learning or stored rules and
  // exceptions); it should be opened with ZarnDatabase::applicationBusyTimeout, so that a journal
  // write never stalls typing while the tool holds the database. The desktop, the sound player and
  // the settings must outlive the engine. Only the lexicon's timings are used. The classifier's
  // `rules` are the live word rules: a classifier whose n-gram lexicon still carries user rules
  // gets that layer rebuilt without them (load it with ClassifierRecipe::withoutUserRules to spare
  // the copy).
  Engine(platform::desktop::Desktop& desktop, platform::desktop::SoundPlayer* sounds,
         zarn::VelloquinClassifier classifier, const zarn::Lexicon& lexicon, Settings& settings,
         std::shared_ptr<zarn::ZarnDatabase> db, Options options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Creates and starts the event tap and starts following the frontmost application; false when
  // the tap cannot be created (start-up tries again later). Starting a running engine is harmless.
  bool start();

  // The tap's callback.
  platform::desktop::TapVerdict handle(const platform::desktop::DesktopEvent& event);

  // --- What the status menu, the diagnostics report and the rules window read ---
  zarn::VelloquinClassifier& classifier() { return classifier_; }
  const zarn::VelloquinClassifier& classifier() const { return classifier_; }
  const zarn::Timings& timings() const { return timings_; }
  const LayoutService& layouts() const { return layouts_; }
  Settings& settings() { return settings_; }
  const zarn::AppRules& rules() const { return rules_; }
  // The policy the frontmost application would have without the user's own exceptions.
  // The policy in force for an application: off for the program's own windows.
  zarn::AppPolicy policyOf(const zarn::AppIdentity& identity) const;
  zarn::AppPolicy basePolicy(const zarn::AppIdentity& identity) const;
  FrontmostAppMonitor& apps() { return apps_; }
  const FrontmostAppMonitor& apps() const { return apps_; }
  zarn::AppPolicy policy() const { return policy_; }
  const std::optional<LastDecision>& lastDecision() const { return lastDecision_; }
  // The store, or null; for reading (the journal's size, the rules window's lists).
  const std::shared_ptr<zarn::ZarnDatabase>& db() const { return db_; }
  // Whether start() created the tap, and whether it runs (the system may have disabled it).
  bool hasTap() const { return tapStarted_; }
  bool tapRunning() const;
  // Whether the tap can swallow events; false for an observe-only tap.
  bool canSwallow() const;
  // Which tap runs, as the desktop names it.
  std::string tapName() const;
  // Plain paste needs a swallowing tap: the application's own paste cannot be replaced.
  bool plainPasteAvailable() const { return canSwallow(); }
  bool secureInputOn() const;
  // A re-type job or a selection conversion is under way.
  bool retypeInFlight() const { return retypeInFlight_; }
  bool debug() const { return debug_; }

  // Called after every change the menu title may show; the status menu sets it.
  std::function<void()> onChange;

  // --- What the menu and the rules window change ---
  // The user's own policy for an application (none removes it); stored, and live at once.
  void setPolicy(std::optional<zarn::AppPolicy> policy, const zarn::AppIdentity& identity);
  // A word rule, "keep" or "switch" (none removes it); the word is lower-cased.
  void setRule(std::string_view word, std::optional<std::string> action);
  // After the "builtInAppRules" setting changed.
  void applyBuiltInRulesSetting();

  // --- Manual fixes (the gestures' actions; open for the menu and tests) ---
  // Returns at once; converts the selection, or fixes the last word, in a later main-loop turn.
  void fixSelectionOrWord();
  void fixLastWord();

  // --- State, for diagnostics and tests ---
  const zarn::WordBuffer& buffer() const { return buffer_; }
  bool wordToggled() const { return wordToggled_; }
  const std::optional<Autoswitch>& lastAutoswitch() const { return lastAutoswitch_; }
  const std::optional<std::string>& pendingManualSwitch() const { return pendingManualSwitch_; }
  bool selectionLikely() const { return selectionLikely_; }
  const std::optional<Context>& context() const { return context_; }
  zarn::TypingContext currentContext() const;
  std::size_t heldKeys() const { return pending_.size(); }

private:
  // What to do when a job ends: the counters it earns when it did its work, and how to undo the
  // bookkeeping when it could not select the layout.
  struct Completion {
    enum class Kind { automatic, manual };
    Kind kind = Kind::automatic;
    std::vector<std::pair<std::string_view, std::int64_t>> counts;
    std::optional<platform::desktop::DesktopEvent> swallowedBoundary; // typed again on failure
    std::string typed;                                                // automatic: the word as typed
    bool toggledBefore = false;                                       // manual: wordToggled before the fix
    bool leavesLine = false; // automatic: ended by Tab or Return, the word is not fixable afterwards
  };
  // A key pressed after a boundary key whose correction has not started (observe-only tap).
  struct RolledKey {
    zarn::Keystroke key; // its character in the layout it was typed in; Backspace has none
    bool capsLock = false;
  };
  // A correction decided at a boundary key: carried out at once on a swallowing tap, at the
  // boundary key's release on an observe-only one.
  struct Correction {
    std::vector<zarn::Keystroke> newKeys;
    bool switching = false;
    Retyper::Job job;
    Completion completion;
    std::optional<std::string> language; // the target layout when switching
    // Observe-only tap: keys to be released before the job starts, the keys rolled over the
    // boundary, whether one came while the job ran, and what carrying out changes (to start again).
    std::set<std::uint16_t> awaited;
    std::vector<RolledKey> rolled;
    bool keyDuringJob = false;
    bool announced = false;
    zarn::WordBuffer bufferBefore;
    bool toggledBefore = false;
    std::optional<Autoswitch> autoswitchBefore;
  };
  static constexpr std::size_t kMaxRolledKeys = 16;

  platform::desktop::TapVerdict handleKey(const platform::desktop::DesktopEvent& event);
  platform::desktop::TapVerdict handleBoundary(const platform::desktop::DesktopEvent& event,
                                               const zarn::Keystroke& boundary);
  void handleKeyUp(const platform::desktop::DesktopEvent& event);
  void handleModifiers(const platform::desktop::DesktopEvent& event);
  void mouseReset();
  void forgetTyped();
  void scheduleGestureTick();
  void perform(const zarn::GestureAction& action);
  void fixSelectionOrWordNow();
  void record(zarn::FeedbackEvent::Kind kind, const std::string& word, const std::string& app);
  void record(zarn::FeedbackEvent::Kind kind, const std::string& word);
  void recordPendingManualSwitch();
  void appChanged(const zarn::AppIdentity& identity);
  void remember(std::string_view onScreen);
  // Tab or Return: nothing typed before is fixed by hand any more.
  void forgetLine();
  void carryOut(Correction correction);
  void cancelDeferred(const char* why);
  // Observe-only tap: rollover and held keys.
  std::optional<RolledKey> rolledKey(const platform::desktop::DesktopEvent& event, std::size_t already) const;
  void observeKeyUp(const platform::desktop::DesktopEvent& event);
  void heldKeyRepeated();
  void startDeferred();
  bool planRolled(Retyper::Job& job, const Correction& correction) const;
  void applyRolled(const Correction& correction);
  void startRetype(Retyper::Job job, Completion completion);
  void finishRetype(bool done, const Completion& completion);
  void replayHeld(std::vector<platform::desktop::DesktopEvent> held);
  void selectLanguage(const std::string& language);
  void playSound(platform::desktop::Sound sound);
  SelectionSwitcher& selection();
  double uptime() const;
  void log(const std::string& message) const;
  void changed();

  platform::desktop::Desktop& desktop_;
  platform::desktop::SoundPlayer* sounds_;
  Settings& settings_;
  zarn::VelloquinClassifier classifier_;
  zarn::Timings timings_;
  LayoutService layouts_;
  Retyper retyper_;
  std::unique_ptr<SelectionSwitcher> selection_;
  zarn::AppRules rules_;
  zarn::Yofikator yofikator_;
  std::shared_ptr<zarn::ZarnDatabase> db_;
  FrontmostAppMonitor apps_;
  bool tapStarted_ = false;
  zarn::WordBuffer buffer_;
  std::vector<platform::desktop::DesktopEvent> pending_;
  bool retypeInFlight_ = false;
  zarn::ModifierGestures gestures_{kDoubleInterval, kMaxTapDuration};
  std::set<zarn::ModifierKey> modifiersDown_;
  bool wordToggled_ = false;
  std::optional<Autoswitch> lastAutoswitch_;
  std::optional<std::string> pendingManualSwitch_;
  std::string pendingManualApp_; // the application the pending fix was made in
  bool selectionLikely_ = false;
  std::optional<platform::desktop::Point> mouseDownAt_;
  std::optional<Context> context_;
  std::optional<LastDecision> lastDecision_;
  zarn::AppPolicy policy_ = zarn::AppPolicy::normal;
  std::string ownExecutable_; // as AppIdentity writes a path
  std::optional<Correction> deferred_;
  std::optional<Correction> running_; // observe-only: the job under way, to start it again
  std::set<std::uint16_t> keysDown_;  // the user's keys down (not modifiers)
  bool capsLocked_ = false;           // at the user's last key
  // Of the running job on an observe-only tap: a key the user types before it erases stops it.
  std::shared_ptr<std::atomic<bool>> abandonJob_;
  bool debug_ = false;
  std::function<void(std::string_view)> debugLog_;
  // Callbacks hold it weakly: once the engine is gone they do nothing.
  std::shared_ptr<Engine*> self_;
};

} // namespace velloquin
