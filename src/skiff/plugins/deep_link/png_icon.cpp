// The window icon as a PNG file for the desktop's icon theme.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "skiff/plugins/deep_link/scheme_registration.h"

namespace skiff::plugins::deep_link {

Result<std::string> encode_png(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected("invalid icon image: " + std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_autofree gchar* buffer = nullptr;
  gsize size = 0;
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr)) {
    return std::unexpected("cannot encode the icon: " + std::string(error != nullptr ? error->message : "unknown error"));
  }
  std::string png(buffer, size);
  return png;
}

}  // namespace skiff::plugins::deep_link
