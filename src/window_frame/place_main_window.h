// Placing the main window before it is first shown.
#pragma once

#include <optional>
#include <vector>

#include "skiff/app.h"
#include "skiff/window.h"
#include "window_frame/monitor_area.h"
#include "window_frame/saved_frame.h"

namespace window_frame {

// The first monitor whose work area holds the saved frame's title-bar
// probe point: half-way along the top edge, 16 pixels (scaled) below it.
std::optional<MonitorArea> monitor_of_saved_frame(const SavedFrame& frame, const std::vector<MonitorArea>& monitors);

// The monitor with the largest work area, the first of equals; `monitors`
// is not empty.
const MonitorArea& largest_monitor(const std::vector<MonitorArea>& monitors);

// Sizes and positions the window from the saved frame (kept on its monitor
// and clamped to the work area) or the default frame of its monitor, then
// shows and focuses it. Where the platform does not tell positions, only
// the size is given, and the position is the compositor's. Reports nothing.
void place_main_window(const skiff::AppHandle& app, const skiff::WebviewWindow& window);

}  // namespace window_frame
