// Percent-encode sets as 256-entry tables, UTF-8 percent-encoding and percent-decoding.
#include "base/percent_encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/url_text.h"

namespace base {
namespace {

using percent_encode_tables::bit;
using percent_encode_tables::kSets;

constexpr char kUpperHex[] = "0123456789ABCDEF";

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends `input`, its bytes in `mask` as "%XX" (and spaces as "+" when `kSpaceAsPlus`).
template <bool kSpaceAsPlus>
void encode_append(std::string& out, std::string_view input, uint8_t mask) {
  const char* const begin = input.data();
  const size_t size = input.size();
  size_t i = 0;
  // Most input needs no encoding at all: find the first byte that does.
  while (i < size && (kSets[static_cast<unsigned char>(begin[i])] & mask) == 0 &&
         (!kSpaceAsPlus || begin[i] != ' '))
    ++i;
  if (i == size) {
    url_text::append(out, input);
    return;
  }
  // The encoded size is counted first, so that the text is written once, straight into `out`.
  size_t encoded = 0;
  for (size_t j = i; j < size; ++j) {
    const auto c = static_cast<unsigned char>(begin[j]);
    encoded += (!kSpaceAsPlus || c != ' ') && (kSets[c] & mask) != 0;
  }
  const size_t old_size = out.size();
  const size_t new_size = old_size + size + 2 * encoded;
  out.resize_and_overwrite(new_size, [&](char* data, size_t) {
    char* at = data + old_size;
    url_text::copy(at, begin, i);
    at += i;
    for (size_t j = i; j < size; ++j) {
      const auto c = static_cast<unsigned char>(begin[j]);
      if (kSpaceAsPlus && c == ' ') {
        *at++ = '+';
      } else if ((kSets[c] & mask) != 0) {
        at[0] = '%';
        at[1] = kUpperHex[c >> 4];
        at[2] = kUpperHex[c & 0xF];
        at += 3;
      } else {
        *at++ = static_cast<char>(c);
      }
    }
    return new_size;
  });
}

}  // namespace

void utf8_percent_encode_append(std::string& out, std::string_view input, PercentEncodeSet set,
                                SpaceAsPlus space_as_plus) {
  if (space_as_plus == SpaceAsPlus::Yes)
    encode_append<true>(out, input, bit(set));
  else
    encode_append<false>(out, input, bit(set));
}

std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set, SpaceAsPlus space_as_plus) {
  std::string out;
  out.reserve(input.size());
  utf8_percent_encode_append(out, input, set, space_as_plus);
  return out;
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '%' && i + 2 < input.size()) {
      const int high = hex_value(static_cast<unsigned char>(input[i + 1]));
      const int low = hex_value(static_cast<unsigned char>(input[i + 2]));
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace base
