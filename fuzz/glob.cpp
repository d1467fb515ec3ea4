// libFuzzer target: glob patterns (pattern, tab, text) matched against the C
// library's fnmatch without flags, in the C locale, where both are defined
// the same way: no NUL byte, and no character class, equivalence class or
// collating symbol ("[:", "[=", "[."), which globs do not have.
#include <fnmatch.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t tab = input.find('\t');
  const std::string_view pattern = input.substr(0, tab);
  const std::string_view text = tab == std::string_view::npos ? std::string_view() : input.substr(tab + 1);

  auto glob = base::Glob::parse(pattern);
  if (!glob) return 0;
  const bool matches = glob->matches(text);
  if (glob->pattern() != pattern) std::abort();

  if (input.find('\0') != std::string_view::npos) return 0;
  for (const char* posix_only : {"[:", "[=", "[."}) {
    if (pattern.find(posix_only) != std::string_view::npos) return 0;
  }
  const std::string pattern_text(pattern), text_text(text);
  if (matches != (::fnmatch(pattern_text.c_str(), text_text.c_str(), 0) == 0)) std::abort();
  return 0;
}
