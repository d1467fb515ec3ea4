// Reads the executable's icon resource as an RGBA image: icon parts, pixel
// reads, alpha from the mask when the colour bitmap has none, channel swap.
#include "config/window_icon.h"

#include <algorithm>
#include <limits>

namespace config {
namespace {

// Releases the icon and its bitmaps on every path out of the step.
class IconHandles {
 public:
  IconHandles(IconSource& source, SysHandle icon) : source_(source), icon_(icon) {}
  IconHandles(const IconHandles&) = delete;
  IconHandles& operator=(const IconHandles&) = delete;
  ~IconHandles() {
    if (is_valid_handle(parts_.color)) source_.delete_bitmap(parts_.color);
    if (is_valid_handle(parts_.mask)) source_.delete_bitmap(parts_.mask);
    source_.destroy_icon(icon_);
  }
  IconParts& parts() { return parts_; }

 private:
  IconSource& source_;
  SysHandle icon_;
  IconParts parts_{};
};

int icon_dimension(IconSource& source, SystemMetric metric) {
  const int value = source.system_metric(metric);
  return value > 0 ? value : 32;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, IconError> bitmap_to_pixels(IconSource& source, SysHandle bitmap,
                                                                     std::uint32_t width, std::uint32_t height) {
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count > std::numeric_limits<std::size_t>::max() / 4 ||
      height > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
      width > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::unexpected(IconError{kErrorInvalidArg, {}});
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(count) * 4, 0);
  const SysHandle dc = source.create_memory_dc();
  BitmapReadHeader header;
  header.width = static_cast<std::int32_t>(width);
  header.height = -static_cast<std::int32_t>(height);
  const int copied = source.read_bitmap_bits(dc, bitmap, 0, height, pixels.data(), header);
  source.delete_dc(dc);
  if (copied < 0 || static_cast<std::uint32_t>(copied) != height) {
    if (const std::uint32_t error = source.last_error(); error != 0) {
      return std::unexpected(IconError{0x80070000u | (error & 0xFFFFu), {}});
    }
    return std::unexpected(IconError{kErrorFail, "GetDIBits copied " + std::to_string(copied) + " of " +
                                                     std::to_string(height) + " scan lines"});
  }
  return pixels;
}

std::optional<RgbaImage> load_default_window_icon(IconSource& source) {
  const int width = icon_dimension(source, SystemMetric::IconWidth);
  const int height = icon_dimension(source, SystemMetric::IconHeight);

  const SysHandle module = source.module_handle();
  if (module == 0) return std::nullopt;
  const SysHandle icon = source.load_icon(module, kIconResourceId, width, height);
  if (!is_valid_handle(icon)) return std::nullopt;

  IconHandles handles(source, icon);
  if (!source.icon_parts(icon, handles.parts())) {
    handles.parts() = IconParts{};  // nothing to delete but the icon
    return std::nullopt;
  }
  const IconParts parts = handles.parts();
  if (!is_valid_handle(parts.color)) return std::nullopt;  // monochrome icons are not supported

  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  auto pixels = bitmap_to_pixels(source, parts.color, w, h);
  if (!pixels) return std::nullopt;

  std::vector<std::uint8_t>& rgba = *pixels;
  const bool no_alpha = std::all_of(rgba.begin(), rgba.end(), [i = std::size_t{0}](std::uint8_t b) mutable {
    return (i++ % 4 != 3) || b == 0;
  });
  if (no_alpha) {
    auto mask = bitmap_to_pixels(source, parts.mask, w, h);
    if (!mask) return std::nullopt;
    const std::size_t n = std::min(rgba.size(), mask->size()) / 4;
    for (std::size_t i = 0; i < n; ++i) rgba[i * 4 + 3] = (*mask)[i * 4] == 0 ? 255 : 0;
  }
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  return RgbaImage{std::move(rgba), w, h};
}

}  // namespace config
