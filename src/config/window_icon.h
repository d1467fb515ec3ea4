// The default window icon: the executable's own icon resource as RGBA pixels,
// read through a small interface over the system's icon and bitmap calls.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/rgba_image.h"

namespace config {

using SysHandle = std::uintptr_t;  // 0 and all bits set are invalid
inline constexpr SysHandle kInvalidHandle = ~SysHandle{0};
inline bool is_valid_handle(SysHandle h) { return h != 0 && h != kInvalidHandle; }

inline constexpr int kIconResourceId = 32512;

enum class SystemMetric { IconWidth, IconHeight };

struct IconParts {
  SysHandle mask = 0;
  SysHandle color = 0;
};

// The header of one bitmap read: 32 bits per pixel, uncompressed; a negative
// height asks for rows top to bottom.
struct BitmapReadHeader {
  std::uint32_t header_size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 32;
  std::uint32_t compression = 0;  // uncompressed RGB
};

// The system's icon and bitmap calls.
class IconSource {
 public:
  virtual ~IconSource() = default;
  virtual int system_metric(SystemMetric metric) = 0;
  virtual SysHandle module_handle() = 0;  // the program's own executable
  virtual SysHandle load_icon(SysHandle module, int resource_id, int width, int height) = 0;
  virtual bool icon_parts(SysHandle icon, IconParts& parts) = 0;
  virtual SysHandle create_memory_dc() = 0;
  // Copies scan lines into `pixels` (blue, green, red, fourth byte); returns
  // the number of lines copied.
  virtual int read_bitmap_bits(SysHandle dc, SysHandle bitmap, std::uint32_t first_line, std::uint32_t lines,
                               std::uint8_t* pixels, const BitmapReadHeader& header) = 0;
  virtual void delete_dc(SysHandle dc) = 0;
  virtual void delete_bitmap(SysHandle bitmap) = 0;
  virtual void destroy_icon(SysHandle icon) = 0;
  virtual std::uint32_t last_error() = 0;
};

struct IconError {
  std::uint32_t code;
  std::string text;  // may be empty
};

inline constexpr std::uint32_t kErrorNotSupported = 0x80070032;
inline constexpr std::uint32_t kErrorInvalidArg = 0x80070057;
inline constexpr std::uint32_t kErrorFail = 0x80004005;

// The bitmap's pixels at width x height, in blue, green, red, alpha order.
std::expected<std::vector<std::uint8_t>, IconError> bitmap_to_pixels(IconSource& source, SysHandle bitmap,
                                                                     std::uint32_t width, std::uint32_t height);

// The icon resource at the system's large-icon size; absent on any failure.
std::optional<RgbaImage> load_default_window_icon(IconSource& source);

// The icon source of this platform: the icon embedded in the program.
std::unique_ptr<IconSource> make_platform_icon_source();

}  // namespace config
