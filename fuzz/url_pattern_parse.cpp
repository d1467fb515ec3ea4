// libFuzzer target: URL Pattern constructor strings, and a pattern tested against a URL (split at a tab).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t tab = input.find('\t');
  const std::string_view pattern_text = input.substr(0, tab);

  auto pattern = base::UrlPattern::parse(pattern_text, "https://base.test/dir/");
  if (!pattern || tab == std::string_view::npos) return 0;

  // PCRE2's match limit ends a runaway backtrack (custom groups such as
  // "(a*)*b" on a miss), but only after millions of steps: URLs stay short
  // enough that such cases do not slow the run down.
  const std::string_view url = input.substr(tab + 1);
  if (url.size() > 128) return 0;
  (void)pattern->test(url, "https://base.test/");
  if (auto result = pattern->exec(url)) (void)result->pathname.groups.size();
  return 0;
}
