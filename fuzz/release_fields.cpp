// libFuzzer target: the manifest's version and RFC 3339 date-time fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A release version is a semantic version after its leading "v"s.
  auto version = update::parse_release_version(text);
  auto plain = base::SemVer::parse(base::strip_leading_v(text));
  if (version.has_value() != plain.has_value()) std::abort();
  if (version && !(*version == *plain)) std::abort();

  if (update::check_rfc3339_date_time(text)) {
    // The fixed part "YYYY-MM-DDTHH:MM:SS" is always there.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') std::abort();
  }
  return 0;
}
