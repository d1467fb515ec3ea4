// Monitors and frames as window placement sees them (physical pixels).
#pragma once

#include <cstdint>

#include "skiff/types.h"

namespace window_frame {

// A monitor's work area and scale factor.
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
};

MonitorArea monitor_area(const skiff::Monitor& monitor);

// An inner size with an outer position.
struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// 1280 x 820 logical pixels, at most 85 % of the area, at least 960 x 640
// logical pixels but never more than the area, centred in it.
Frame default_frame(const MonitorArea& area);

}  // namespace window_frame
