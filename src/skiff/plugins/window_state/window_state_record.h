// The saved state of windows: one record per window label, the rules that
// keep a record current, and the file that holds the records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "skiff/plugins/window_state/window_state.h"
#include "skiff/types.h"

namespace skiff::plugins::window_state {

struct WindowStateRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const WindowStateRecord&, const WindowStateRecord&) = default;
};

using WindowStateRecords = std::map<std::string, WindowStateRecord, std::less<>>;

// What the window reports when a record is refreshed from it.
struct WindowSnapshot {
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  PhysicalSize inner_size;
  std::optional<PhysicalPosition> outer_position;  // unknown: the record keeps its own
};

// A size the window reported that a later look at it may still show to have
// been a maximize's: window managers may report the maximized size before
// they set the maximized state (and the normal size again before they take
// it away). The next look settles it: it counts unless that look finds the
// window maximized at a size this one does not fit within.
using UnconfirmedSize = std::optional<PhysicalSize>;

// The window moved; ignored while it is minimized.
void record_move(WindowStateRecord& record, StateFlags flags, PhysicalPosition position, bool minimized);
// The window was resized; ignored while it is minimized or maximized.
void record_resize(WindowStateRecord& record, UnconfirmedSize& unconfirmed, StateFlags flags, PhysicalSize size,
                   bool minimized, bool maximized);
// Another look at the window (a move) settles the unconfirmed size.
void record_state(WindowStateRecord& record, UnconfirmedSize& unconfirmed, StateFlags flags, bool maximized,
                  PhysicalSize size);
// A close request or the save: takes the window's state over.
void refresh_record(WindowStateRecord& record, UnconfirmedSize& unconfirmed, StateFlags flags,
                    const WindowSnapshot& window);

// The records of a file; any unusable record, or a file that is not a JSON
// object of records, gives no records at all.
WindowStateRecords parse_state_file(std::string_view text);

// Two-space indentation, keys in record order, no newline at the end; "{}"
// when there are no records.
std::string format_state_file(const WindowStateRecords& records);

}  // namespace skiff::plugins::window_state
