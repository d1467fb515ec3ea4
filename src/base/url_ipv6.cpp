// The URL Standard's IPv6 parser and serializer.
#include <array>
#include <cstdint>
#include <optional>

#include "base/url_errors.h"
#include "base/url_host.h"

namespace base::url_host {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out) {
  // 2. The first longest run of two or more zero pieces is compressed.
  std::optional<size_t> compress;
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  constexpr char kLowerHex[] = "0123456789abcdef";
  out.push_back('[');
  bool ignore0 = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    const uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit == 0 && !started && shift != 0) continue;
      started = true;
      out.push_back(kLowerHex[digit]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

}  // namespace

// https://url.spec.whatwg.org/#concept-ipv6-parser
HostResult parse_ipv6(std::string_view input, std::string& out) {
  const auto failure = [] { return std::unexpected(url_error::kInvalidIpv6); };
  std::array<uint16_t, 8> address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  const size_t size = input.size();
  auto at = [&](size_t i) { return i < size ? input[i] : '\0'; };
  const auto eof = [&] { return pointer >= size; };

  // 5. A leading "::".
  if (at(0) == ':') {
    if (at(1) != ':' || size < 2) return failure();
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. The pieces.
  while (!eof()) {
    if (piece_index == 8) return failure();
    if (input[pointer] == ':') {
      if (compress) return failure();
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && !eof() && hex_digit(input[pointer]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(input[pointer]));
      ++pointer;
      ++length;
    }
    if (!eof() && input[pointer] == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return failure();
      pointer -= length;
      if (piece_index > 6) return failure();
      int numbers_seen = 0;
      while (!eof()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[pointer] == '.' && numbers_seen < 4)
            ++pointer;
          else
            return failure();
        }
        if (eof() || !is_digit(input[pointer])) return failure();
        while (!eof() && is_digit(input[pointer])) {
          const auto number = static_cast<unsigned>(input[pointer] - '0');
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return failure();
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return failure();
          ++pointer;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return failure();
      break;
    }
    if (!eof() && input[pointer] == ':') {
      ++pointer;
      if (eof()) return failure();
    } else if (!eof()) {
      return failure();
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  // 7-8. Move the pieces after "::" to the end.
  if (compress) {
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return failure();
  }
  serialize_ipv6(address, out);
  return {};
}

}  // namespace base::url_host
