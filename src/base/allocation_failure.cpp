// The out-of-memory report and the per-thread choice to throw instead.
#include "base/allocation_failure.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "base/standard_error.h"

namespace base {
namespace {

thread_local int throwing_depth = 0;

}  // namespace

ThrowingAllocations::ThrowingAllocations() { ++throwing_depth; }
ThrowingAllocations::~ThrowingAllocations() { --throwing_depth; }

bool allocation_failure_throws() noexcept { return throwing_depth > 0; }

void report_allocation_failure(std::size_t size) noexcept {
  constexpr std::string_view kBefore = "memory allocation of ";
  constexpr std::string_view kAfter = " bytes failed\n";
  char line[kBefore.size() + 20 + kAfter.size()];
  char* end = std::copy(kBefore.begin(), kBefore.end(), line);
  end = std::to_chars(end, end + 20, size).ptr;
  end = std::copy(kAfter.begin(), kAfter.end(), end);
  write_to_standard_error(std::string_view(line, static_cast<std::size_t>(end - line)));
  std::abort();
}

}  // namespace base
