// The URL Standard's IPv4 parser, ends-in-a-number checker and IPv4 serializer.
#include <array>
#include <cstdint>
#include <optional>

#include "base/url_errors.h"
#include "base/url_host.h"

namespace base::url_host {
namespace {

// Values above this are all equally "too big" for every check below.
constexpr uint64_t kSaturated = uint64_t{1} << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  // 1. An empty part is a failure.
  if (input.empty()) return std::nullopt;
  // 2-5. The radix: "0x"/"0X" is 16, a leading "0" is 8, else 10.
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. Nothing left is zero.
  if (input.empty()) return 0;
  // 7-8. Every remaining code point must be a digit of the radix.
  uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

void append_decimal(std::string& out, uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  // 1-2. Split on "."; a trailing empty part is ignored unless it is the only one.
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  // 3. The last part.
  const size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // 4. Only ASCII digits.
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && c >= '0' && c <= '9';
    if (digits) return true;
  }
  // 5. Or an IPv4 number in another radix.
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
HostResult parse_ipv4(std::string_view input, std::string& out) {
  const auto failure = [] { return std::unexpected(url_error::kInvalidIpv4); };
  // 1-2. Split on "."; one trailing empty part is dropped.
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  // 3-5. At most four parts, each an IPv4 number.
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = input.find('.', start);
    if (count == 4) return failure();
    const auto number =
        parse_ipv4_number(input.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (!number) return failure();
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 7. Every part but the last fits in a byte.
  for (size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return failure();
  // 8. The last part fills the remaining bytes.
  if (numbers[count - 1] >= (uint64_t{1} << (8 * (5 - count)))) return failure();
  // 9-10. Combine.
  uint64_t ipv4 = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  // https://url.spec.whatwg.org/#concept-ipv4-serializer
  const auto address = static_cast<uint32_t>(ipv4);
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_decimal(out, (address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return {};
}

}  // namespace base::url_host
