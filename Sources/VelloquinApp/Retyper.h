// The re-typer changes text in the focused application by pressing keys itself: a job selects a
// keyboard layout, presses Backspace as often as characters are to go, pauses, and types text as
// Unicode characters and then keys by their virtual codes, which give the other script's
// characters once the layout is switched. It also presses single chords (copy, paste) and
// reposts key presses the engine held back. Everything it posts comes back through the event tap
// as provenance `ours`; reposted keys keep their own provenance (the user's).
//
// All of it runs on one serial worker, in the order submitted, so the pauses never hold up the
// main loop. Each operation is a resumable step machine (SerialWorker::Task): a step posts events
// without waiting and returns the pause before the next step. On the real desktop a thread sleeps
// through the pauses; on the simulated one the steps are virtual-time tasks, so keys a test types
// "during" a job land between its steps exactly where they would in time. A layout selection is a
// synchronous hop to the main loop (the input sources live there); completions are posted to the
// main loop. The main loop never waits for the worker.
//
// Timings come from the loaded model and are clamped where they are used: pauses to 0-2000 ms
// (a damaged or hostile model must not hold every key for hours), retries to 0-10. A job first
// releases the modifiers the user holds, so posted keys carry exactly their own flags (a key
// posted while Shift is held would arrive shifted), and restores them when it ends; chords do the
// same. Nothing throws; nothing is logged.
#pragma once

#include "Model/Lexicon.h"
#include "Platform/Desktop/DesktopEvent.h"
#include "Platform/Desktop/EventPoster.h"
#include "Platform/Desktop/MainLoop.h"
#include "Platform/Desktop/SerialWorker.h"
#include "Text/Keystroke.h"
#include "VelloquinApp/LayoutService.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloquin {

class Retyper {
public:
  struct Job {
    std::int64_t erase = 0;                    // Backspace presses; below 0 counts as 0
    std::optional<std::string> text;           // typed as Unicode after erasing
    std::vector<zarn::Keystroke> keys;         // typed by key code after the text; a keystroke of
                                               // kNoVirtualKey types its character as Unicode
    std::optional<std::string> targetLanguage; // "en" or "ru", selected before erasing

    friend bool operator==(const Job&, const Job&) = default;
  };

  static constexpr std::int64_t kMaxPauseMs = 2000;
  static constexpr std::int64_t kMaxRetries = 10;

  // The worker becomes the re-typer's own; poster and main loop must outlive it.
  Retyper(std::unique_ptr<platform::desktop::SerialWorker> worker, platform::desktop::EventPoster& poster,
          platform::desktop::MainLoop& mainLoop);

  // Queues a job and returns at once. `completion` runs exactly once on the main loop: true after
  // the job's last event, false when the target layout was not selected within the attempts
  // (then nothing was erased or typed). The job keeps its own copy of `layouts`.
  void run(Job job, const zarn::Timings& timings, const LayoutService& layouts,
           std::function<void(bool)> completion);
  // The same; `abandon`, once set (from any thread) while the job has not begun to erase, ends it
  // there without erasing or typing anything, its completion given false. For a tap that only
  // observes, where a key the user types meanwhile would land among what the job erases.
  void run(Job job, const zarn::Timings& timings, const LayoutService& layouts,
           std::function<void(bool)> completion, std::shared_ptr<const std::atomic<bool>> abandon);
  // One press of the key with exactly `flags`, a pause of `waitMs`, then `completion` on the main loop.
  void shortcut(std::uint16_t keyCode, std::uint64_t flags, std::int64_t waitMs,
                std::function<void()> completion);
  // Reposts the events unchanged, in order, without pauses.
  void replay(std::vector<platform::desktop::DesktopEvent> events);

private:
  platform::desktop::EventPoster& poster_;
  platform::desktop::MainLoop& mainLoop_;
  std::unique_ptr<platform::desktop::SerialWorker> worker_; // last: its tasks use the others
};

} // namespace velloquin
