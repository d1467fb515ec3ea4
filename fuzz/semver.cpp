// libFuzzer target: semantic versions (two, split at a tab): canonical text
// round trip and the consistency of both orders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t tab = input.find('\t');
  auto a = base::SemVer::parse(input.substr(0, tab));
  if (a) {
    // The grammar admits only canonical text.
    if (a->to_string() != input.substr(0, tab)) std::abort();
    if (base::compare_precedence(*a, *a) != std::weak_ordering::equivalent) std::abort();
  }
  if (tab == std::string_view::npos || !a) return 0;
  auto b = base::SemVer::parse(input.substr(tab + 1));
  if (!b) return 0;
  const auto precedence = base::compare_precedence(*a, *b);
  if (base::compare_precedence(*b, *a) != (0 <=> precedence)) std::abort();
  const auto total = base::compare_with_build_tiebreak(*a, *b);
  if (base::compare_with_build_tiebreak(*b, *a) != (0 <=> total)) std::abort();
  // The tie-break only refines precedence, and is equal only for equal versions.
  if (precedence != std::weak_ordering::equivalent && (total < 0) != (precedence < 0)) std::abort();
  if ((total == 0) != (*a == *b)) std::abort();
  return 0;
}
