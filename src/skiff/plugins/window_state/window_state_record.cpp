// The record rules and the file format of the saved window state.
#include "skiff/plugins/window_state/window_state_record.h"

#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_string.h"

namespace skiff::plugins::window_state {
namespace {

template <class T>
std::optional<T> integer_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(value);
  }
  if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (value > 0 && static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return std::nullopt;
    }
    return static_cast<T>(value);
  }
  return std::nullopt;
}

std::optional<bool> bool_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

std::optional<WindowStateRecord> parse_record(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto width = integer_member<std::uint32_t>(value, "width");
  auto height = integer_member<std::uint32_t>(value, "height");
  auto x = integer_member<std::int32_t>(value, "x");
  auto y = integer_member<std::int32_t>(value, "y");
  auto prev_x = integer_member<std::int32_t>(value, "prev_x");
  auto prev_y = integer_member<std::int32_t>(value, "prev_y");
  auto maximized = bool_member(value, "maximized");
  auto visible = bool_member(value, "visible");
  auto decorated = bool_member(value, "decorated");
  auto fullscreen = bool_member(value, "fullscreen");
  if (!width || !height || !x || !y || !prev_x || !prev_y || !maximized || !visible || !decorated || !fullscreen) {
    return std::nullopt;
  }
  return WindowStateRecord{*width, *height, *x, *y, *prev_x, *prev_y, *maximized, *visible, *decorated, *fullscreen};
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

void record_move(WindowStateRecord& record, StateFlags flags, PhysicalPosition position, bool minimized) {
  if (minimized || !has_flag(flags, StateFlags::Position)) return;
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position.x;
  record.y = position.y;
}

namespace {

void settle(WindowStateRecord& record, UnconfirmedSize& unconfirmed, StateFlags flags, bool maximized,
            PhysicalSize size) {
  const UnconfirmedSize reported = std::exchange(unconfirmed, std::nullopt);
  if (!reported || !has_flag(flags, StateFlags::Size)) return;
  // Seen maximized afterwards, the size counts only when it fits within the
  // maximized one without being it: a size reported just before a maximize
  // (the manager sets the state after the size) is the maximized size, and a
  // state that lags behind an unmaximize shows the normal size with the
  // maximized state still set.
  const bool within = reported->width <= size.width && reported->height <= size.height && *reported != size;
  if (maximized && !within) return;
  record.width = reported->width;
  record.height = reported->height;
}

}  // namespace

void record_resize(WindowStateRecord& record, UnconfirmedSize& unconfirmed, StateFlags flags, PhysicalSize size,
                   bool minimized, bool maximized) {
  if (minimized) return;
  settle(record, unconfirmed, flags, maximized, size);
  if (!maximized && has_flag(flags, StateFlags::Size)) unconfirmed = size;
}

void record_state(WindowStateRecord& record, UnconfirmedSize& unconfirmed, StateFlags flags, bool maximized,
                  PhysicalSize size) {
  settle(record, unconfirmed, flags, maximized, size);
}

void refresh_record(WindowStateRecord& record, UnconfirmedSize& unconfirmed, StateFlags flags,
                    const WindowSnapshot& window) {
  settle(record, unconfirmed, flags, window.maximized, window.inner_size);
  if (has_flag(flags, StateFlags::Maximized)) record.maximized = window.maximized;
  if (has_flag(flags, StateFlags::Visible)) record.visible = window.visible;
  if (window.maximized || window.minimized) return;
  if (has_flag(flags, StateFlags::Size) && window.inner_size.width != 0 && window.inner_size.height != 0) {
    record.width = window.inner_size.width;
    record.height = window.inner_size.height;
  }
  // A position the platform does not tell leaves the one the file held.
  if (has_flag(flags, StateFlags::Position) && window.outer_position) {
    record.x = window.outer_position->x;
    record.y = window.outer_position->y;
  }
}

WindowStateRecords parse_state_file(std::string_view text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return {};
  WindowStateRecords records;
  for (const auto& [label, value] : document.items()) {
    std::optional<WindowStateRecord> record = parse_record(value);
    if (!record) return {};
    records.emplace(label, *record);
  }
  return records;
}

std::string format_state_file(const WindowStateRecords& records) {
  if (records.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [label, r] : records) {
    if (!first) out += ",\n";
    first = false;
    out += "  " + base::json_quote(label) + ": {\n";
    out += "    \"width\": " + std::to_string(r.width) + ",\n";
    out += "    \"height\": " + std::to_string(r.height) + ",\n";
    out += "    \"x\": " + std::to_string(r.x) + ",\n";
    out += "    \"y\": " + std::to_string(r.y) + ",\n";
    out += "    \"prev_x\": " + std::to_string(r.prev_x) + ",\n";
    out += "    \"prev_y\": " + std::to_string(r.prev_y) + ",\n";
    out += "    \"maximized\": " + std::string(bool_text(r.maximized)) + ",\n";
    out += "    \"visible\": " + std::string(bool_text(r.visible)) + ",\n";
    out += "    \"decorated\": " + std::string(bool_text(r.decorated)) + ",\n";
    out += "    \"fullscreen\": " + std::string(bool_text(r.fullscreen)) + "\n";
    out += "  }";
  }
  out += "\n}";
  return out;
}

}  // namespace skiff::plugins::window_state
