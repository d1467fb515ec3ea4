// Writing to standard error without the C library's buffers: for reports
// made when the program may no longer allocate.
#pragma once

#include <string_view>

namespace base {

// Writes all of `text` to standard error, allocating nothing; gives up
// quietly when the stream refuses.
void write_to_standard_error(std::string_view text) noexcept;

}  // namespace base
