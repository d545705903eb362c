#include "Platform/Desktop/Simulated/SimulatedTextField.h"

#include "Platform/Desktop/Utf8.h"

#include <algorithm>

namespace platform::desktop {

using utf8::decode;
using utf8::encode;

std::string SimulatedTextField::text() const { return encode(text_); }

void SimulatedTextField::setText(std::string_view text) {
  text_ = decode(text);
  cursor_ = anchor_ = text_.size();
}

void SimulatedTextField::setCursor(std::size_t position) { cursor_ = anchor_ = std::min(position, text_.size()); }

std::string SimulatedTextField::selectedText() const {
  const std::size_t begin = std::min(anchor_, cursor_), end = std::max(anchor_, cursor_);
  return encode(std::u32string_view(text_).substr(begin, end - begin));
}

void SimulatedTextField::select(std::size_t anchor, std::size_t cursor) {
  anchor_ = std::min(anchor, text_.size());
  cursor_ = std::min(cursor, text_.size());
}

bool SimulatedTextField::deleteSelection() {
  if (!hasSelection()) return false;
  const std::size_t begin = std::min(anchor_, cursor_), end = std::max(anchor_, cursor_);
  text_.erase(begin, end - begin);
  cursor_ = anchor_ = begin;
  return true;
}

void SimulatedTextField::insert(std::string_view text) {
  deleteSelection();
  const std::u32string scalars = decode(text);
  text_.insert(cursor_, scalars);
  cursor_ = anchor_ = cursor_ + scalars.size();
}

void SimulatedTextField::backspace() {
  if (deleteSelection() || cursor_ == 0) return;
  text_.erase(--cursor_, 1);
  anchor_ = cursor_;
}

void SimulatedTextField::deleteForward() {
  if (deleteSelection() || cursor_ == text_.size()) return;
  text_.erase(cursor_, 1);
}

void SimulatedTextField::moveTo(std::size_t position, bool extend) {
  cursor_ = position;
  if (!extend) anchor_ = cursor_;
}

void SimulatedTextField::moveLeft(bool extend) {
  // Without extending, a selection collapses to its start, as in common editors.
  if (!extend && hasSelection()) return moveTo(std::min(anchor_, cursor_), false);
  moveTo(cursor_ > 0 ? cursor_ - 1 : 0, extend);
}

void SimulatedTextField::moveRight(bool extend) {
  if (!extend && hasSelection()) return moveTo(std::max(anchor_, cursor_), false);
  moveTo(std::min(cursor_ + 1, text_.size()), extend);
}

void SimulatedTextField::moveToStart(bool extend) { moveTo(0, extend); }

void SimulatedTextField::moveToEnd(bool extend) { moveTo(text_.size(), extend); }

} // namespace platform::desktop
