// The system clock in whole seconds since 1970.
#pragma once

#include <cstdint>

namespace base {

// Whole seconds since 1970-01-01 00:00:00 UTC, the fraction dropped; 0 for
// a clock set before 1970.
std::uint64_t unix_time_secs();

}  // namespace base
