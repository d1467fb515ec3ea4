#include "skiff/json_surrogates.h"

#include <charconv>
#include <optional>

namespace skiff {
namespace {

constexpr std::size_t kEscapeSize = 6;  // \uXXXX

// The code unit of the \uXXXX escape at `at`, if one is there.
std::optional<unsigned> escaped_unit(std::string_view json, std::size_t at) {
  if (at + kEscapeSize > json.size() || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  const char* first = json.data() + at + 2;
  const auto [end, error] = std::from_chars(first, first + 4, unit, 16);
  if (error != std::errc() || end != first + 4) return std::nullopt;
  return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  std::size_t i = 0;
  while (i < json.size()) {
    if (json[i] != '\\') {
      out += json[i++];
      continue;
    }
    const std::optional<unsigned> unit = escaped_unit(json, i);
    if (!unit) {
      // Another escape (or a cut one): kept for the reader to judge.
      out.append(json.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      if (const auto next = escaped_unit(json, i + kEscapeSize); next && is_low(*next)) {
        out.append(json.substr(i, 2 * kEscapeSize));
        i += 2 * kEscapeSize;
        continue;
      }
    }
    out.append(is_high(*unit) || is_low(*unit) ? "\\uFFFD" : json.substr(i, kEscapeSize));
    i += kEscapeSize;
  }
  return out;
}

}  // namespace skiff
