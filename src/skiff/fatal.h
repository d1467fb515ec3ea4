// The fatal-error report: an empty line, the thread line, the message and a
// hint line on standard error; then the process (main thread) or only the
// calling thread ends.
#pragma once

#include <source_location>
#include <string_view>

namespace skiff {

// Names the calling thread in fatal reports ("main" for the main thread).
void set_thread_name(std::string_view name);

// Writes the report. On the main thread the process ends with status 101;
// on any other thread only that thread ends.
[[noreturn]] void fatal_error(std::string_view message, std::source_location where = std::source_location::current());

// The report alone, without ending anything.
void write_fatal_report(std::string_view message, std::source_location where);

}  // namespace skiff
