// The icon source on Linux: the program's icon is embedded in the executable
// as a PNG and decoded with gdk-pixbuf at the asked size; bitmaps are kept as
// top-down blue, green, red, alpha pixels like a 32-bit device-independent bitmap.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <map>
#include <mutex>

#include "config/window_icon.h"
#include "embed/window_icon_png.embed.h"

namespace config {
namespace {

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr SysHandle kModule = 1;
constexpr SysHandle kMemoryDc = 2;

struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
};

// The embedded PNG scaled to width x height, as RGBA with alpha.
GObjectPtr<GdkPixbuf> decode_icon(int width, int height) {
  std::span<const unsigned char> png = embedded::window_icon_png();
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  gdk_pixbuf_loader_set_size(loader.get(), width, height);
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (pixbuf == nullptr) return nullptr;
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  return rgba;
}

class LinuxIconSource final : public IconSource {
 public:
  int system_metric(SystemMetric) override { return 0; }  // no system large-icon size here
  SysHandle module_handle() override { return kModule; }

  SysHandle load_icon(SysHandle module, int resource_id, int width, int height) override {
    if (module != kModule || resource_id != kIconResourceId || width <= 0 || height <= 0) return 0;
    GObjectPtr<GdkPixbuf> pixbuf = decode_icon(width, height);
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf.get()) != width || gdk_pixbuf_get_height(pixbuf.get()) != height) {
      return 0;
    }
    Bitmap color{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    Bitmap mask = color;
    color.bgra.resize(std::size_t(width) * height * 4);
    mask.bgra.resize(color.bgra.size());
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const guchar* p = pixels + std::size_t(y) * stride + std::size_t(x) * 4;
        std::uint8_t* c = &color.bgra[(std::size_t(y) * width + x) * 4];
        c[0] = p[2], c[1] = p[1], c[2] = p[0], c[3] = p[3];
        const std::uint8_t m = p[3] == 0 ? 255 : 0;  // black where the icon is drawn
        std::uint8_t* k = &mask.bgra[(std::size_t(y) * width + x) * 4];
        k[0] = k[1] = k[2] = m, k[3] = 0;
      }
    }
    std::lock_guard lock(mutex_);
    const SysHandle icon = next_++;
    const SysHandle color_handle = next_++;
    const SysHandle mask_handle = next_++;
    bitmaps_[color_handle] = std::move(color);
    bitmaps_[mask_handle] = std::move(mask);
    icons_[icon] = IconParts{mask_handle, color_handle};
    return icon;
  }

  bool icon_parts(SysHandle icon, IconParts& parts) override {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(icon);
    if (it == icons_.end()) return fail(kErrorInvalidParameter);
    parts = it->second;
    return true;
  }

  SysHandle create_memory_dc() override { return kMemoryDc; }

  int read_bitmap_bits(SysHandle dc, SysHandle bitmap, std::uint32_t first_line, std::uint32_t lines,
                       std::uint8_t* pixels, const BitmapReadHeader& header) override {
    std::lock_guard lock(mutex_);
    auto it = bitmaps_.find(bitmap);
    if (dc != kMemoryDc || it == bitmaps_.end() || header.bit_count != 32 || header.compression != 0 ||
        header.width < 0 || static_cast<std::uint32_t>(header.width) != it->second.width) {
      fail(kErrorInvalidParameter);
      return 0;
    }
    const Bitmap& source = it->second;
    const std::uint32_t available = first_line < source.height ? source.height - first_line : 0;
    const std::uint32_t copied = std::min(lines, available);
    const std::size_t row = std::size_t(source.width) * 4;
    if (copied > 0) std::memcpy(pixels, source.bgra.data() + first_line * row, copied * row);
    return static_cast<int>(copied);
  }

  void delete_dc(SysHandle) override {}
  void delete_bitmap(SysHandle bitmap) override {
    std::lock_guard lock(mutex_);
    bitmaps_.erase(bitmap);
  }
  void destroy_icon(SysHandle icon) override {
    std::lock_guard lock(mutex_);
    icons_.erase(icon);
  }
  std::uint32_t last_error() override { return last_error_; }

 private:
  bool fail(std::uint32_t error) {
    last_error_ = error;
    return false;
  }

  std::mutex mutex_;  // guards the handle tables and the next handle
  SysHandle next_ = 16;
  std::map<SysHandle, IconParts> icons_;
  std::map<SysHandle, Bitmap> bitmaps_;
  std::uint32_t last_error_ = 0;
};

}  // namespace

std::unique_ptr<IconSource> make_platform_icon_source() { return std::make_unique<LinuxIconSource>(); }

}  // namespace config
