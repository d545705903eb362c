// The clipboard of the simulated desktop: the items as written, and a change count that grows
// with every write and every clear. Also what the simulated applications copy to and paste from.
#pragma once

#include "Platform/Desktop/Clipboard.h"

namespace platform::desktop {

class SimulatedClipboard final : public Clipboard {
public:
  std::int64_t changeCount() const override { return changeCount_; }
  std::vector<ClipboardItem> items() const override { return items_; }
  std::optional<std::string> plainString() const override;
  void clear() override;
  void writeText(const std::string& text, const ClipboardItem& markerTypes) override;
  void writeItems(const std::vector<ClipboardItem>& items) override;

private:
  std::vector<ClipboardItem> items_;
  std::int64_t changeCount_ = 0;
};

} // namespace platform::desktop
