// Standard base64 decoding with the decoder's own failure texts.
#include "update/base64.h"

#include <array>

namespace update {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr auto kTable = make_table();

std::string symbol_error(std::string_view what, unsigned char byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  std::size_t body_len = text.size();
  while (body_len > 0 && text[body_len - 1] == '=') --body_len;
  const std::size_t padding = text.size() - body_len;

  for (std::size_t i = 0; i < body_len; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') return std::unexpected(std::string("Invalid padding"));
    if (kTable[c] == kInvalid) return std::unexpected(symbol_error("Invalid symbol", c, i));
  }
  const std::size_t tail = body_len % 4;
  if (tail == 1) return std::unexpected(std::string("Invalid input length."));
  const std::size_t expected_padding = tail == 0 ? 0 : 4 - tail;
  if (padding != expected_padding) return std::unexpected(std::string("Invalid padding"));

  if (tail != 0) {
    // The unused low bits of the last symbol must be zero (canonical form).
    const auto last = static_cast<unsigned char>(text[body_len - 1]);
    const std::uint8_t unused_mask = tail == 2 ? 0x0F : 0x03;
    if ((kTable[last] & unused_mask) != 0) return std::unexpected(symbol_error("Invalid last symbol", last, body_len - 1));
  }

  std::vector<std::uint8_t> out;
  out.reserve(body_len / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body_len; ++i) {
    acc = (acc << 6) | kTable[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace update
