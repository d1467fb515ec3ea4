// Bounding the page's text on a character boundary.
#include "skiff/plugins/notification/notification_text.h"

#include "base/utf8.h"

namespace skiff::plugins::notification {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string bounded_text(std::string_view text, std::size_t max_bytes) {
  std::string valid = base::is_valid_utf8(text) ? std::string(text) : base::utf8_lossy(text);
  if (valid.size() <= max_bytes) return valid;
  if (max_bytes < kEllipsis.size()) return {};
  std::size_t end = max_bytes - kEllipsis.size();
  // Valid UTF-8: the byte at `end` begins a character unless it continues one.
  while (end > 0 && is_continuation(valid[end])) --end;
  valid.resize(end);
  valid.append(kEllipsis);
  return valid;
}

}  // namespace skiff::plugins::notification
