// Small value types shared by skiff's public interface.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace skiff {

template <class T>
using Result = std::expected<T, std::string>;

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// A monitor as the window shell reports it: its work area (the part not
// covered by panels and docks) in virtual-desktop physical pixels, and its
// scale factor.
struct Monitor {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
};

// An RGBA image, 4 bytes a pixel, rows top to bottom.
struct Image {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

enum class PageLoadEvent { Started, Finished };

enum class NewWindowResponse { Allow, Deny };

}  // namespace skiff
