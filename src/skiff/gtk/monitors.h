// Monitors as GDK reports them, converted to physical pixels.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "skiff/types.h"

namespace skiff::gtk {

// A monitor's work area in physical virtual-desktop pixels and its scale.
Monitor describe_monitor(GdkMonitor* monitor);

std::vector<Monitor> all_monitors(GdkDisplay* display);
// The display's primary monitor; the first monitor when the X server names none.
std::optional<Monitor> primary_monitor(GdkDisplay* display);
GdkMonitor* primary_gdk_monitor(GdkDisplay* display);
// The monitor showing most of the window (the nearest one when it is off-screen).
std::optional<Monitor> monitor_of_window(GdkDisplay* display, GdkWindow* window);

}  // namespace skiff::gtk
