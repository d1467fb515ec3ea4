// The system clock in whole seconds since 1970.
#include "base/clock.h"

#include <chrono>

namespace base {

std::uint64_t unix_time_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace base
