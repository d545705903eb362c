// The text field of a simulated application: a text, a cursor and a selection, changed the way
// an ordinary single-line editor changes them. Positions count Unicode scalars; Backspace removes
// one scalar, as GTK does for composed text. The selection runs between an anchor and the cursor
// and is empty when they meet. Plain value; nothing throws (ill-formed UTF-8 is read as U+FFFD).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::desktop {

class SimulatedTextField {
public:
  std::string text() const;
  // Replaces the text; the cursor goes to its end and nothing is selected.
  void setText(std::string_view text);

  std::size_t cursor() const { return cursor_; }
  void setCursor(std::size_t position); // clamped to the text
  std::string selectedText() const;
  bool hasSelection() const { return anchor_ != cursor_; }
  // Selects from `anchor` to `cursor` (either order; both clamped).
  void select(std::size_t anchor, std::size_t cursor);
  void selectAll() { select(0, text_.size()); }

  // Replaces the selection, or inserts at the cursor, and puts the cursor after the text.
  void insert(std::string_view text);
  // Deletes the selection, else the scalar before (backspace) or after (deleteForward) the cursor.
  void backspace();
  void deleteForward();
  // Moves the cursor; `extend` grows the selection instead of dropping it.
  void moveLeft(bool extend);
  void moveRight(bool extend);
  void moveToStart(bool extend);
  void moveToEnd(bool extend);

private:
  bool deleteSelection();
  void moveTo(std::size_t position, bool extend);

  std::u32string text_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
};

} // namespace platform::desktop
