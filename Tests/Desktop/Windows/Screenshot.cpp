// Saves the whole screen of $DISPLAY as a PNG file, for the demonstration and for looking at a
// virtual display after a test.
//
//   velloquin-test-shot FILE
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velloquin-test-shot FILE\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "velloquin-test-shot: cannot open the display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  GError* error = nullptr;
  if (!shot || !gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr)) {
    std::fprintf(stderr, "velloquin-test-shot: cannot save %s: %s\n", argv[1],
                 error ? error->message : "no image");
    if (error) g_error_free(error);
    if (shot) g_object_unref(shot);
    return 1;
  }
  g_object_unref(shot);
  return 0;
}
