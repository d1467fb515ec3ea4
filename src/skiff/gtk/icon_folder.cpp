// A private folder (mode 0700) holding the tray icon as a PNG file.
#include "skiff/gtk/icon_folder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "skiff/gtk/glib_handles.h"

namespace skiff::gtk {
namespace {

std::filesystem::path icon_parent_folder() {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime_dir != nullptr && *runtime_dir != '\0' && std::filesystem::is_directory(runtime_dir, error)) {
    return runtime_dir;
  }
  return g_get_tmp_dir();
}

}  // namespace

Result<IconFolder> IconFolder::create() {
  std::string templ = (icon_parent_folder() / "skiff-tray-XXXXXX").string();
  if (g_mkdtemp_full(templ.data(), 0700) == nullptr) {
    return std::unexpected("failed to create the tray icon folder: " + std::string(g_strerror(errno)));
  }
  return IconFolder(std::filesystem::path(templ));
}

IconFolder::IconFolder(IconFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

IconFolder::~IconFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Result<void> IconFolder::write_png(const std::string& name, const Image& image) const {
  const std::size_t expected = static_cast<std::size_t>(image.width) * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) {
    return std::unexpected("invalid icon image: " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                           " with " + std::to_string(image.rgba.size()) + " bytes");
  }
  GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(image.width), static_cast<int>(image.height),
                                                         static_cast<int>(image.width * 4)));
  if (!pixbuf) return std::unexpected("invalid icon image");
  const std::string file = (path_ / (name + ".png")).string();
  GError* raw_error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", &raw_error, nullptr)) {
    GErrorPtr error(raw_error);
    return std::unexpected("failed to write the tray icon: " + std::string(error ? error->message : "unknown error"));
  }
  return {};
}

std::string icon_name_for(const std::string& id, unsigned serial) {
  std::string name;
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name.push_back(plain ? c : '_');
  }
  if (name.empty()) name = "tray";
  return name + "-" + std::to_string(serial);
}

}  // namespace skiff::gtk
