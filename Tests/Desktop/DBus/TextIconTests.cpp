// The icon drawn from the title's text, in the byte order the status protocol carries.
#include "Platform/Desktop/DBus/TextIcon.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::desktop::dbus;

struct Pixel {
  int a, r, g, b;
};

Pixel at(const IconPixmap& pixmap, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * pixmap.width + x) * 4;
  return {pixmap.argb[i], pixmap.argb[i + 1], pixmap.argb[i + 2], pixmap.argb[i + 3]};
}

int whitePixels(const IconPixmap& pixmap) {
  int count = 0;
  for (int y = 0; y < pixmap.height; ++y)
    for (int x = 0; x < pixmap.width; ++x) {
      const Pixel p = at(pixmap, x, y);
      count += p.a == 255 && p.r > 200 && p.g > 200 && p.b > 200;
    }
  return count;
}

TEST(TextIcon, WhiteTextOnADarkRoundedSquare) {
  const std::vector<IconPixmap> icons = renderTextIcon("EN", {16, 22, 32, 48});
  ASSERT_EQ(icons.size(), 4u);
  for (const IconPixmap& icon : icons) {
    ASSERT_EQ(icon.width, icon.height);
    ASSERT_EQ(icon.argb.size(), static_cast<std::size_t>(icon.width) * icon.height * 4);
    // A rounded corner is transparent; the edge between corners is the opaque dark square
    // (alpha first, colours not premultiplied).
    EXPECT_LT(at(icon, 0, 0).a, 32) << icon.width;
    const Pixel edge = at(icon, icon.width / 2, 0);
    EXPECT_EQ(edge.a, 255);
    EXPECT_LT(edge.r, 80);
    // The letters: white, and not too few or too many.
    const int white = whitePixels(icon);
    EXPECT_GT(white, icon.width * icon.height / 20) << icon.width;
    EXPECT_LT(white, icon.width * icon.height / 2) << icon.width;
  }
  // Another text draws other pixels; a long one still fits; none draws nothing.
  EXPECT_NE(renderTextIcon("RU", {32}), renderTextIcon("EN", {32}));
  EXPECT_GT(whitePixels(renderTextIcon("RU ⚠︎", {22})[0]), 0);
  EXPECT_TRUE(renderTextIcon("", {16, 32}).empty());
}

} // namespace
