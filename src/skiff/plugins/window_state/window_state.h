// The window-state plugin: keeps a record of each window's size, position
// and state while the program runs and writes them to a file when the event
// loop ends; restores windows from it when they are created.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "skiff/plugin.h"

namespace skiff::plugins::window_state {

enum class StateFlags : std::uint32_t {
  Size = 1,
  Position = 2,
  Maximized = 4,
  Visible = 8,
  Decorations = 16,
  Fullscreen = 32,
};

constexpr StateFlags operator|(StateFlags a, StateFlags b) {
  return static_cast<StateFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool has_flag(StateFlags set, StateFlags flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

inline constexpr StateFlags kAllStateFlags = StateFlags::Size | StateFlags::Position | StateFlags::Maximized |
                                             StateFlags::Visible | StateFlags::Decorations | StateFlags::Fullscreen;
inline constexpr const char* kDefaultFilename = ".window-state.json";

struct WindowStateSettings {
  std::string filename = kDefaultFilename;
  StateFlags flags = kAllStateFlags;
  std::vector<std::string> denylist;
  std::set<std::string> skip_initial_state;
};

class Builder {
 public:
  Builder& with_filename(std::string filename);
  Builder& with_state_flags(StateFlags flags);
  Builder& with_denylist(std::vector<std::string> labels);
  // Leaves the window out of the plugin's own restore (it is still recorded).
  Builder& skip_initial_state(std::string label);
  std::shared_ptr<Plugin> build();

 private:
  WindowStateSettings settings_;
};

}  // namespace skiff::plugins::window_state
