// The frame of the window "main" saved in "window-state-v2.json".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "skiff/app.h"

namespace window_frame {

inline constexpr std::string_view kWindowStateFile = "window-state-v2.json";

struct SavedFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximized = false;
  friend bool operator==(const SavedFrame&, const SavedFrame&) = default;
};

// The frame of "main" in the file's bytes, or nothing when it is unusable.
std::optional<SavedFrame> parse_saved_frame(std::string_view bytes);

// The frame from the file in the application's configuration folder.
std::optional<SavedFrame> read_saved_frame(const skiff::AppHandle& app);

}  // namespace window_frame
