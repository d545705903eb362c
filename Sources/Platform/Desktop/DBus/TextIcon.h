// A small square icon that shows a short text (the current language, such as "EN" or "RU·"),
// for status hosts that show an icon and no title: white text on a dark rounded square, the
// text scaled to fit. The pixels are ARGB32 in network byte order (A, R, G, B bytes, not
// premultiplied), row by row, as the status notifier protocol carries them. Nothing throws.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::desktop::dbus {

struct IconPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb; // width × height × 4 bytes

  friend bool operator==(const IconPixmap&, const IconPixmap&) = default;
};

// One pixmap for each size (in pixels, both sides); none for an empty text.
std::vector<IconPixmap> renderTextIcon(std::string_view text, const std::vector<int>& sizes);

} // namespace platform::desktop::dbus
