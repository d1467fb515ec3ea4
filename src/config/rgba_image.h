// An image as plain RGBA pixels: rows top to bottom, four bytes per pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace config {

struct RgbaImage {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes: red, green, blue, alpha
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace config
