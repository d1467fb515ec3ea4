// Whole-line writes to standard error.
#pragma once

#include <string_view>

namespace update {

// Writes the line in one locked write, so other threads' lines do not
// interleave; dropped silently when there is no standard error.
void write_stderr_line(std::string_view line);

}  // namespace update
