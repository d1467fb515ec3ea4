// The default frame of a monitor's work area.
#include <algorithm>
#include <cmath>
#include <limits>

#include "window_frame/monitor_area.h"

namespace window_frame {
namespace {

std::int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

std::uint32_t saturate_u32(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// 32-bit signed addition that wraps instead of overflowing.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

MonitorArea monitor_area(const skiff::Monitor& monitor) {
  return {monitor.x, monitor.y, monitor.width, monitor.height, monitor.scale};
}

Frame default_frame(const MonitorArea& area) {
  const double s = area.scale > 0 ? area.scale : 1.0;  // also 1 for NaN
  const double w = area.width;
  const double h = area.height;
  const double fw = std::max(std::min(1280 * s, 0.85 * w), std::min(960 * s, w));
  const double fh = std::max(std::min(820 * s, 0.85 * h), std::min(640 * s, h));
  const double rw = std::round(fw);  // halves away from zero
  const double rh = std::round(fh);
  const std::int32_t dx = saturate_i32(std::round((w - rw) * 0.5));
  const std::int32_t dy = saturate_i32(std::round((h - rh) * 0.5));
  return {saturate_u32(rw), saturate_u32(rh), wrapping_add(area.x, dx), wrapping_add(area.y, dy)};
}

}  // namespace window_frame
