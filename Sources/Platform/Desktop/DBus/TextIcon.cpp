#include "Platform/Desktop/DBus/TextIcon.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace platform::desktop::dbus {

namespace {

void roundedSquare(cairo_t* cr, double size, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, size - radius, radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, size - radius, size - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, radius, size - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

IconPixmap render(const std::string& text, int size) {
  IconPixmap pixmap{size, size, {}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);

  roundedSquare(cr, size, size * 0.2);
  cairo_set_source_rgb(cr, 0.18, 0.18, 0.18);
  cairo_fill(cr);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, size * 0.62 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  PangoRectangle ink{};
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  if (ink.width > 0 && ink.height > 0) {
    // Fit the drawn glyphs, not the line box: the marks of a title are thin.
    const double room = size * 0.84;
    const double scale = std::min({1.0, room / ink.width, room / ink.height});
    cairo_translate(cr, size / 2.0, size / 2.0);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -(ink.x + ink.width / 2.0), -(ink.y + ink.height / 2.0));
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);

  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  pixmap.argb.reserve(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data + y * stride + x * 4, 4); // native-endian, premultiplied
      const std::uint32_t alpha = pixel >> 24;
      auto channel = [&](int shift) -> std::uint8_t {
        const std::uint32_t value = (pixel >> shift) & 0xff;
        return alpha == 0 ? 0
                          : static_cast<std::uint8_t>(
                                std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha));
      };
      pixmap.argb.push_back(static_cast<std::uint8_t>(alpha));
      pixmap.argb.push_back(channel(16));
      pixmap.argb.push_back(channel(8));
      pixmap.argb.push_back(channel(0));
    }
  }
  cairo_surface_destroy(surface);
  return pixmap;
}

} // namespace

std::vector<IconPixmap> renderTextIcon(std::string_view text, const std::vector<int>& sizes) {
  std::vector<IconPixmap> pixmaps;
  if (text.empty()) return pixmaps;
  const std::string owned(text);
  for (int size : sizes)
    if (size > 0) pixmaps.push_back(render(owned, size));
  return pixmaps;
}

} // namespace platform::desktop::dbus
