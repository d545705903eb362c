// The clipboard of the simulated desktop: the items as written, and a change count that grows
// with every write and every clear. Also what the simulated applications copy to and paste from.
#pragma once

#include "Platform/Desktop/Clipboard.h"

namespace platform::desktop {

class SimulatedClipboard final : public Clipboard {
public:
  std::int64_t changeCount() const override { return changeCount_; }
  std::vector<ClipboardItem> items() const override {
    return silent_ ? std::vector<ClipboardItem>() : items_;
  }
  std::optional<std::vector<ClipboardItem>> snapshot() const override;
  std::optional<std::string> plainString() const override;
  void clear() override;
  void writeText(const std::string& text, const ClipboardItem& markerTypes) override;
  void writeItems(const std::vector<ClipboardItem>& items) override;

  // Another program owns the clipboard and never answers: nothing can be read until a write.
  void ownBySilentProgram() {
    silent_ = true;
    ++changeCount_;
  }

private:
  bool silent_ = false;
  std::vector<ClipboardItem> items_;
  std::int64_t changeCount_ = 0;
};

} // namespace platform::desktop
