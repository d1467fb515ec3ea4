// The page's title and body as a notification carries them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skiff::plugins::notification {

// What a notification can show, in UTF-8 bytes. Servers show a title on
// one or two lines and a body on a handful (Windows' toast: two and four;
// GNOME, KDE and dunst a few more), and a toast's whole payload stays under
// 5 kB. 256 bytes are 256 Latin or 85 Hangul characters, 4096 bytes some
// 1365 Hangul characters: more than any server shows, and both together
// fit a toast.
inline constexpr std::size_t kMaxTitleBytes = 256;
inline constexpr std::size_t kMaxBodyBytes = 4096;

// The text at most `max_bytes` long: cut on a character boundary, the cut
// marked with "…". Invalid UTF-8 is replaced by U+FFFD first.
std::string bounded_text(std::string_view text, std::size_t max_bytes);

}  // namespace skiff::plugins::notification
