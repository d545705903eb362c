#include "Platform/Desktop/Simulated/SimulatedClipboard.h"

namespace platform::desktop {

std::optional<std::string> SimulatedClipboard::plainString() const {
  for (const ClipboardItem& item : items_)
    if (auto it = item.find(plainTextType); it != item.end()) return it->second;
  return std::nullopt;
}

void SimulatedClipboard::clear() {
  items_.clear();
  ++changeCount_;
}

void SimulatedClipboard::writeText(const std::string& text, const ClipboardItem& markerTypes) {
  ClipboardItem item = markerTypes;
  item.insert_or_assign(plainTextType, text);
  writeItems({item});
}

void SimulatedClipboard::writeItems(const std::vector<ClipboardItem>& items) {
  items_ = items;
  ++changeCount_;
}

} // namespace platform::desktop
