// Standard base64 decoding by libsodium, with the decoder's own failure
// texts.
#include "update/base64.h"

#include <sodium.h>

#include <algorithm>

namespace update {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string symbol_error(std::string_view what, unsigned char byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

// Why `text`, which the decoder refused, is not canonical base64: the first
// of a symbol outside the alphabet (or a "=" before the end), a length no
// padding can make whole, padding that is not what the length asks for, and
// bits left over in the last symbol.
std::string why_not_base64(std::string_view text) {
  std::size_t body_len = text.size();
  while (body_len > 0 && text[body_len - 1] == '=') --body_len;
  const std::size_t padding = text.size() - body_len;
  for (std::size_t i = 0; i < body_len; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') return "Invalid padding";
    if (kAlphabet.find(static_cast<char>(c)) == std::string_view::npos) return symbol_error("Invalid symbol", c, i);
  }
  const std::size_t tail = body_len % 4;
  if (tail == 1) return "Invalid input length.";
  if (padding != (tail == 0 ? 0 : 4 - tail)) return "Invalid padding";
  // What is left: the unused low bits of the last symbol are not zero.
  const auto last = static_cast<unsigned char>(text[body_len - 1]);
  return symbol_error("Invalid last symbol", last, body_len - 1);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  // libsodium (1.0.18) reads a byte above 0x7F as a symbol, so those are
  // refused before it.
  const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Padded standard base64 with nothing ignored, to the end of the text; the
  // decoder refuses leftover bits in the last symbol too.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 2);
  std::size_t length = 0;
  if (!ascii || sodium_base642bin(out.data(), out.size(), text.data(), text.size(), /*ignore=*/nullptr, &length,
                                  /*b64_end=*/nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected(why_not_base64(text));
  }
  out.resize(length);
  return out;
}

}  // namespace update
