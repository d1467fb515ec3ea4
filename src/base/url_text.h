// Short copies and ASCII case for the URL code. URL components are mostly a few bytes long, and
// a call to the library's memcpy for each branches on the size in one shared place, where the
// sizes of all the components mix; copied inline, each place branches on the sizes it sees.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace base::url_text {

// Copies `n` bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as the first and the last word
// (overlapping in the middle).
template <typename Word>
void copy_as_two_words(char* to, const char* from, size_t n) {
  Word head, tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies `n` bytes from `from` to `to` (not overlapping).
inline void copy(char* to, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    copy_as_two_words<uint64_t>(to, from, n);
  } else if (n >= 4) {
    copy_as_two_words<uint32_t>(to, from, n);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Appends `text` to `out`.
inline void append(std::string& out, std::string_view text) {
  const size_t size = out.size();
  const size_t new_size = size + text.size();
  // The size is returned from the outside: g++ 12's library passes the grown capacity, not the
  // size asked for, when it reallocates.
  out.resize_and_overwrite(new_size, [&](char* data, size_t) {
    copy(data + size, text.data(), text.size());
    return new_size;
  });
}

// Each byte with ASCII upper-case letters lowered, by lookup (hosts run through it on every URL).
inline constexpr std::array<char, 256> kAsciiLower = [] {
  std::array<char, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return table;
}();

constexpr char ascii_lower(char c) { return kAsciiLower[static_cast<unsigned char>(c)]; }

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace base::url_text
