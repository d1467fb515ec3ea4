// Monitors as GDK reports them, converted to physical pixels.
#include "skiff/gtk/monitors.h"

#include <algorithm>
#include <cstdint>

namespace skiff::gtk {

Monitor describe_monitor(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  const char* model = gdk_monitor_get_model(monitor);
  Monitor out;
  out.name = model != nullptr ? model : "";
  out.x = static_cast<std::int32_t>(area.x * scale);
  out.y = static_cast<std::int32_t>(area.y * scale);
  out.width = static_cast<std::uint32_t>(std::max(0, area.width) * scale);
  out.height = static_cast<std::uint32_t>(std::max(0, area.height) * scale);
  out.scale = static_cast<double>(scale);
  return out;
}

std::vector<Monitor> all_monitors(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(describe_monitor(monitor));
  }
  return monitors;
}

GdkMonitor* primary_gdk_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  if (gdk_display_get_n_monitors(display) > 0) return gdk_display_get_monitor(display, 0);
  return nullptr;
}

std::optional<Monitor> primary_monitor(GdkDisplay* display) {
  if (GdkMonitor* monitor = primary_gdk_monitor(display)) return describe_monitor(monitor);
  return std::nullopt;
}

std::optional<Monitor> monitor_of_window(GdkDisplay* display, GdkWindow* window) {
  if (window == nullptr) return std::nullopt;
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, window)) return describe_monitor(monitor);
  return std::nullopt;
}

}  // namespace skiff::gtk
