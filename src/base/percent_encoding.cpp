// Percent-encode sets as 256-entry tables, UTF-8 percent-encoding and percent-decoding.
#include "base/percent_encoding.h"

#include <array>
#include <cstdint>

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

// Appends `input`, its bytes in `mask` as "%XX" (and spaces as "+" when `kSpaceAsPlus`), copying
// the runs in between at once.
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
    out.append(begin, size);
    return;
  }
  size_t run_start = 0;
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(begin[i]);
    const bool plus = kSpaceAsPlus && c == ' ';
    if (!plus && (kSets[c] & mask) == 0) continue;
    out.append(begin + run_start, i - run_start);
    if (plus) {
      out.push_back('+');
    } else {
      const char encoded[3] = {'%', kUpperHex[c >> 4], kUpperHex[c & 0xF]};
      out.append(encoded, 3);
    }
    run_start = i + 1;
  }
  out.append(begin + run_start, size - run_start);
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
