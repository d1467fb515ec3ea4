// Placing the main window before it is first shown.
#include "window_frame/place_main_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace window_frame {
namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// 16 pixels scaled by the monitor (a scale below 1, or not a number, counts as 1).
std::int64_t probe_depth(double scale) {
  const double s = (std::isnan(scale) || scale < 1.0) ? 1.0 : scale;
  const double d = std::trunc(16.0 * s);
  if (d >= static_cast<double>(kI64Max)) return kI64Max;
  return static_cast<std::int64_t>(d);
}

bool contains(const MonitorArea& m, std::int64_t px, std::int64_t py) {
  return m.x <= px && px < std::int64_t{m.x} + m.width && m.y <= py && py < std::int64_t{m.y} + m.height;
}

std::int32_t clamp_into(std::int32_t value, std::int32_t low, std::int64_t span) {
  const std::int64_t high = std::int64_t{low} + span;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
}

// Where the platform does not tell a window's position (Wayland), it does not
// take one either: the compositor places the window, and only its size is
// given.
struct Placement {
  const skiff::WebviewWindow& window;
  bool position_known;
};

void apply(const Placement& placement, const Frame& frame) {
  (void)placement.window.set_inner_size({frame.width, frame.height});
  if (placement.position_known) (void)placement.window.set_outer_position({frame.x, frame.y});
}

bool knows_position(const skiff::WebviewWindow& window) {
  auto position = window.outer_position();
  return !position || position->has_value();
}

std::vector<MonitorArea> monitor_areas(const skiff::WebviewWindow& window) {
  std::vector<MonitorArea> areas;
  auto monitors = window.available_monitors();
  if (!monitors) return areas;
  for (const auto& m : *monitors) areas.push_back(monitor_area(m));
  return areas;
}

// Without positions the saved size is kept, clamped to the largest work
// area (the compositor may place the window on any monitor); a maximized
// window returns to that monitor's default frame, as it does by position.
void restore_saved_size(const Placement& placement, const SavedFrame& saved, const std::vector<MonitorArea>& monitors) {
  const MonitorArea& m = largest_monitor(monitors);
  if (!saved.maximized) {
    apply(placement, {std::min(saved.width, m.width), std::min(saved.height, m.height), 0, 0});
    return;
  }
  apply(placement, default_frame(m));
  (void)placement.window.maximize();
}

// Restores the saved frame; false when no monitor holds it.
bool restore_saved(const Placement& placement, const SavedFrame& saved, const std::vector<MonitorArea>& monitors) {
  if (!placement.position_known) {
    restore_saved_size(placement, saved, monitors);
    return true;
  }
  const skiff::WebviewWindow& window = placement.window;
  const auto found = monitor_of_saved_frame(saved, monitors);
  if (!found) return false;
  const MonitorArea& m = *found;
  const std::uint32_t w = std::min(saved.width, m.width);
  const std::uint32_t h = std::min(saved.height, m.height);
  const std::int32_t x = clamp_into(saved.x, m.x, std::int64_t{m.width} - w);
  const std::int32_t y = clamp_into(saved.y, m.y, std::int64_t{m.height} - h);
  if (!saved.maximized) {
    apply(placement, {w, h, x, y});
    return true;
  }
  // Only the horizontal span decides the monitor that gives the frame the
  // window returns to when it is restored.
  for (const auto& m2 : monitors) {
    if (m2.x <= x && x < std::int64_t{m2.x} + m2.width) {
      apply(placement, default_frame(m2));
      break;
    }
  }
  (void)window.maximize();
  return true;
}

void apply_default(const Placement& placement) {
  const skiff::WebviewWindow& window = placement.window;
  std::optional<skiff::Monitor> monitor;
  if (auto current = window.current_monitor(); current && *current) {
    monitor = **current;
  } else if (auto primary = window.primary_monitor(); primary && *primary) {
    monitor = **primary;
  }
  if (monitor) apply(placement, default_frame(monitor_area(*monitor)));
}

}  // namespace

const MonitorArea& largest_monitor(const std::vector<MonitorArea>& monitors) {
  auto area = [](const MonitorArea& m) { return std::uint64_t{m.width} * m.height; };
  return *std::max_element(monitors.begin(), monitors.end(),
                           [&](const MonitorArea& a, const MonitorArea& b) { return area(a) < area(b); });
}

std::optional<MonitorArea> monitor_of_saved_frame(const SavedFrame& frame, const std::vector<MonitorArea>& monitors) {
  const std::int64_t px = std::int64_t{frame.x} + frame.width / 2;
  for (const auto& m : monitors) {
    const std::int64_t d = probe_depth(m.scale);
    // d is never negative, so only a positive y can overflow.
    const std::int64_t py = (frame.y > 0 && d > kI64Max - frame.y) ? kI64Max : frame.y + d;
    if (contains(m, px, py)) return m;
  }
  return std::nullopt;
}

void place_main_window(const skiff::AppHandle& app, const skiff::WebviewWindow& window) {
  const auto monitors = monitor_areas(window);
  const auto saved = read_saved_frame(app);
  const Placement placement{window, knows_position(window)};
  const bool restored = saved && !monitors.empty() && restore_saved(placement, *saved, monitors);
  if (!restored) apply_default(placement);
  (void)window.show();
  (void)window.set_focus();
}

}  // namespace window_frame
