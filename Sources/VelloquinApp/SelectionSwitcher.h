// Converts the text the user has selected in the focused application into the other keyboard
// layout and puts the result in its place, through the clipboard: it takes the selected text
// (handed to it, or copied with the copy chord), converts it (LayoutMap::convert), writes the
// result to the clipboard marked so that clipboard managers keep no history of it, selects the
// layout of the result, presses the paste chord and then puts back what the user had on the
// clipboard. Also the plain paste: the clipboard reduced to its plain text, then the paste chord.
//
// The chords are the re-typer's (marked as ours, so the engine lets them pass), and so are the
// waits after them: nothing here sleeps or reads a clock. On Linux the shortcut modifier is the
// Control key (the Command flag of the virtual keys): Control+C / Control+V, and in a terminal,
// where Control+C stops the running program, Control+Shift+C / Control+Shift+V (the engine
// converts no selection in a terminal; its plain paste there is Control+Shift+V).
//
// A copy that gives no usable text (nothing copied, no plain text, an empty text or one over the
// limit) puts the user's clipboard back before the fallback runs, so it never stays overwritten.
//
// Main loop's thread only; every callback runs there. One run at a time (the engine's
// retype-in-flight flag keeps them apart). The run's state lives in the chords' completions; a
// completion that arrives after the switcher is gone does nothing. Nothing throws.
#pragma once

#include "Platform/Desktop/Accessibility.h"
#include "Platform/Desktop/Clipboard.h"
#include "VelloquinApp/LayoutService.h"
#include "VelloquinApp/Retyper.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velloquin {

class SelectionSwitcher {
public:
  // The clipboard-history markers written with the converted text (with KDE's hint beside them).
  static constexpr const char* transient = platform::desktop::Clipboard::transientType;
  static constexpr const char* concealed = platform::desktop::Clipboard::concealedType;

  // In user-perceived characters; a longer selection is not converted (the fallback runs).
  static constexpr std::size_t kLongestSelection = 5000;
  static constexpr std::int64_t kCopyWaitMs = 150;      // after the copy chord, before reading
  static constexpr std::int64_t kPasteWaitMs = 300;     // after the paste chord, before restoring
  static constexpr double kAccessibilityTimeout = 0.25; // seconds

  // One entry per clipboard item, in order: type → data.
  using Snapshot = std::vector<platform::desktop::ClipboardItem>;
  using Fallback = std::function<void()>;
  // The converted text, or none when nothing was converted.
  using Done = std::function<void(std::optional<std::string>)>;

  // `frontmostIsTerminal` tells, at each chord, whether the focused application is a terminal
  // (AppRules::isTerminal of the frontmost application); empty: never. All references must
  // outlive the switcher.
  SelectionSwitcher(Retyper& retyper, const LayoutService& layouts, platform::desktop::Clipboard& clipboard,
                    std::function<bool()> frontmostIsTerminal);
  ~SelectionSwitcher();
  SelectionSwitcher(const SelectionSwitcher&) = delete;
  SelectionSwitcher& operator=(const SelectionSwitcher&) = delete;

  // The focused object's selected text, asked with the accessibility time-out; none on failure,
  // without a focused text object, and for an empty selection.
  static std::optional<std::string>
  selectedTextViaAccessibility(platform::desktop::Accessibility& accessibility);

  // Converts `known` (the selected text when the caller has it; an empty text counts as none)
  // or, without it, what the copy chord copies. Exactly one outcome, always on the main loop:
  // either `fallback` and then `done(none)`, or, after the paste, `done(converted text)`. Only a
  // known text over the limit gives its outcome before run returns; every other one comes from
  // a chord's completion.
  void run(std::optional<std::string> known, Fallback fallback, Done done);
  // Reduces the clipboard to its plain text (left as it is without one) and presses the paste
  // chord; no snapshot, no markers.
  void pastePlain();

  // The chords' modifier flags for the focused application as it is now.
  std::uint64_t chordFlags() const;

  // Every item of the clipboard with every type that gives data.
  static Snapshot snapshot(const platform::desktop::Clipboard& clipboard);
  // Writes a snapshot back, the first item also marked transient; an empty one leaves the
  // clipboard empty.
  static void restore(platform::desktop::Clipboard& clipboard, const Snapshot& snapshot);

private:
  void paste(std::string text, Snapshot restoring, Done done);
  void selectLayoutOf(const std::string& text) const;

  Retyper& retyper_;
  const LayoutService& layouts_;
  platform::desktop::Clipboard& clipboard_;
  std::function<bool()> frontmostIsTerminal_;
  // Completions hold it weakly: once the switcher is gone they do nothing.
  std::shared_ptr<SelectionSwitcher*> self_;
};

} // namespace velloquin
