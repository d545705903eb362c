// The clipboard (on X11 the CLIPBOARD selection): a list of items, each holding its data under
// one or more types. changeCount() grows with every change of the content, by anyone, so a caller
// can tell whether something else wrote in the meantime. Main loop's thread only; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

// Type → bytes.
using ClipboardItem = std::map<std::string, std::string>;

class Clipboard {
public:
  // The plain-text type every backend maps to its own (UTF8_STRING on X11).
  static constexpr const char* plainTextType = "text/plain;charset=utf-8";
  // Markers that ask clipboard managers to keep no history of the content: the pasteboard
  // convention (empty data) and KDE's password-manager hint (data "secret").
  static constexpr const char* transientType = "org.nspasteboard.TransientType";
  static constexpr const char* concealedType = "org.nspasteboard.ConcealedType";
  static constexpr const char* passwordManagerHintType = "x-kde-passwordManagerHint";

  virtual ~Clipboard() = default;

  virtual std::int64_t changeCount() const = 0;
  virtual std::vector<ClipboardItem> items() const = 0;
  // items(), or none when the clipboard's owner did not answer in time (a program that hangs):
  // then nothing is known of the content, and whoever would put it back must leave it alone.
  virtual std::optional<std::vector<ClipboardItem>> snapshot() const { return items(); }
  // snapshot() handed to `done` on the main loop, where a backend can, without waiting for the
  // owner meanwhile (by default at once).
  using SnapshotDone = std::function<void(std::optional<std::vector<ClipboardItem>>)>;
  virtual void readSnapshot(SnapshotDone done) { done(snapshot()); }
  // The plain text of the first item that has one.
  virtual std::optional<std::string> plainString() const = 0;
  virtual void clear() = 0;
  // One item: the text as plain text, and each marker type with its data.
  virtual void writeText(const std::string& text, const ClipboardItem& markerTypes) = 0;
  virtual void writeItems(const std::vector<ClipboardItem>& items) = 0;
};

} // namespace platform::desktop
