#include "VelloquinApp/SelectionSwitcher.h"

#include "Platform/Desktop/VirtualKeys.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"

namespace velloquin {

namespace desktop = platform::desktop;
using desktop::Clipboard;
using zarn::LayoutMap;

namespace {

// Counted in user-perceived characters; a text of at most that many bytes cannot be longer.
bool fitsLimit(const std::string& text) {
  return text.size() <= SelectionSwitcher::kLongestSelection ||
         zarn::unicode::characterCount(text) <= SelectionSwitcher::kLongestSelection;
}

// What the converted text carries: the pasteboard convention's two markers (empty data) and
// KDE's password-manager hint, which Klipper and the Plasma clipboard honour.
const desktop::ClipboardItem& markers() {
  static const desktop::ClipboardItem items{{Clipboard::transientType, ""},
                                            {Clipboard::concealedType, ""},
                                            {Clipboard::passwordManagerHintType, "secret"}};
  return items;
}

} // namespace

SelectionSwitcher::SelectionSwitcher(Retyper& retyper, const LayoutService& layouts, Clipboard& clipboard,
                                     std::function<bool()> frontmostIsTerminal)
    : retyper_(retyper), layouts_(layouts), clipboard_(clipboard),
      frontmostIsTerminal_(std::move(frontmostIsTerminal)),
      self_(std::make_shared<SelectionSwitcher*>(this)) {}

SelectionSwitcher::~SelectionSwitcher() = default;

std::optional<std::string>
SelectionSwitcher::selectedTextViaAccessibility(desktop::Accessibility& accessibility) {
  std::optional<std::string> text = accessibility.selectedText(kAccessibilityTimeout);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::uint64_t SelectionSwitcher::chordFlags() const {
  const bool terminal = frontmostIsTerminal_ && frontmostIsTerminal_();
  return desktop::flag::command | (terminal ? desktop::flag::shift : 0);
}

void SelectionSwitcher::run(std::optional<std::string> known, Fallback fallback, Done done) {
  // The main loop goes on while the clipboard's owner answers.
  std::weak_ptr<SelectionSwitcher*> weak = self_;
  clipboard_.readSnapshot([weak, known = std::move(known), fallback = std::move(fallback),
                           done = std::move(done)](std::optional<Snapshot> answered) mutable {
    if (const std::shared_ptr<SelectionSwitcher*> self = weak.lock())
      (*self)->convert(std::move(known), std::move(answered), std::move(fallback), std::move(done));
  });
}

void SelectionSwitcher::convert(std::optional<std::string> known, std::optional<Snapshot> answered,
                                Fallback fallback, Done done) {
  auto giveUp = [](const Fallback& fallback, const Done& done) {
    if (fallback) fallback();
    if (done) done(std::nullopt);
  };
  // An owner that does not answer keeps its clipboard: what it holds could not be put back.
  if (!answered) return giveUp(fallback, done);
  Snapshot saved = std::move(*answered);
  if (known && !known->empty()) {
    // Too long: nothing was written, so nothing is to be put back.
    if (!fitsLimit(*known)) return giveUp(fallback, done);
    return paste(LayoutMap::convert(*known), std::move(saved), std::move(done));
  }
  const std::int64_t noted = clipboard_.changeCount();
  std::weak_ptr<SelectionSwitcher*> weak = self_;
  retyper_.shortcut(desktop::vk::c, chordFlags(), kCopyWaitMs,
                    [weak, noted, saved = std::move(saved), fallback = std::move(fallback),
                     done = std::move(done), giveUp]() mutable {
                      const std::shared_ptr<SelectionSwitcher*> self = weak.lock();
                      if (!self) return;
                      SelectionSwitcher& switcher = **self;
                      Clipboard& clipboard = switcher.clipboard_;
                      // Nothing copied: the application ignored the chord or nothing is selected.
                      if (clipboard.changeCount() == noted) return giveUp(fallback, done);
                      std::optional<std::string> copied = clipboard.plainString();
                      if (!copied || copied->empty() || !fitsLimit(*copied)) {
                        // The copy overwrote the user's clipboard: put it back first.
                        restore(clipboard, saved);
                        return giveUp(fallback, done);
                      }
                      switcher.paste(LayoutMap::convert(*copied), std::move(saved), std::move(done));
                    });
}

void SelectionSwitcher::pastePlain() {
  // Rewriting the text alone drops every other representation (formatting, images).
  if (std::optional<std::string> text = clipboard_.plainString()) clipboard_.writeText(*text, {});
  retyper_.shortcut(desktop::vk::v, chordFlags(), 0, {});
}

void SelectionSwitcher::paste(std::string text, Snapshot restoring, Done done) {
  clipboard_.writeText(text, markers());
  selectLayoutOf(text);
  const std::int64_t noted = clipboard_.changeCount();
  std::weak_ptr<SelectionSwitcher*> weak = self_;
  retyper_.shortcut(desktop::vk::v, chordFlags(), kPasteWaitMs,
                    [weak, noted, text = std::move(text), restoring = std::move(restoring),
                     done = std::move(done)]() mutable {
                      const std::shared_ptr<SelectionSwitcher*> self = weak.lock();
                      if (!self) return;
                      Clipboard& clipboard = (*self)->clipboard_;
                      // Something else wrote meanwhile: its content stays, ours is dropped.
                      if (clipboard.changeCount() == noted) restore(clipboard, restoring);
                      if (done) done(std::move(text));
                    });
}

void SelectionSwitcher::selectLayoutOf(const std::string& text) const {
  const LayoutMap::Script script = LayoutMap::script(text);
  if (script == LayoutMap::Script::neutral) return;
  if (auto source = layouts_.source(script == LayoutMap::Script::latin ? "en" : "ru"))
    layouts_.select(*source);
}

void SelectionSwitcher::restore(Clipboard& clipboard, const Snapshot& snapshot) {
  if (snapshot.empty()) {
    clipboard.clear();
    return;
  }
  Snapshot items = snapshot;
  items.front().try_emplace(Clipboard::transientType, "");
  clipboard.writeItems(items);
}

} // namespace velloquin
