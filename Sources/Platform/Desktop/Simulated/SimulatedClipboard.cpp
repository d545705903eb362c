#include "Platform/Desktop/Simulated/SimulatedClipboard.h"

namespace platform::desktop {

std::optional<std::vector<ClipboardItem>> SimulatedClipboard::snapshot() const {
  if (silent_) return std::nullopt;
  return items_;
}

std::optional<std::string> SimulatedClipboard::plainString() const {
  if (silent_) return std::nullopt;
  for (const ClipboardItem& item : items_)
    if (auto it = item.find(plainTextType); it != item.end()) return it->second;
  return std::nullopt;
}

void SimulatedClipboard::clear() {
  silent_ = false;
  items_.clear();
  ++changeCount_;
}

void SimulatedClipboard::writeText(const std::string& text, const ClipboardItem& markerTypes) {
  ClipboardItem item = markerTypes;
  item.insert_or_assign(plainTextType, text);
  writeItems({item});
}

void SimulatedClipboard::writeItems(const std::vector<ClipboardItem>& items) {
  silent_ = false;
  items_ = items;
  ++changeCount_;
}

} // namespace platform::desktop
