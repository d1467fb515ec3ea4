// Standard base64 (RFC 4648 alphabet, "=" padding required) decoding.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// Decodes canonical standard base64. Failures: "Invalid symbol B, offset N.",
// "Invalid input length.", "Invalid last symbol B, offset N." (bits left over
// in the last symbol) and "Invalid padding" (misplaced or missing "=").
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace update
