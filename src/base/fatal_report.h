// The fatal-error report: an empty line, a line naming the thread, its system
// id and the place in the source, the message, and a hint line, written to
// standard error in one piece.
#pragma once

#include <source_location>
#include <string_view>

namespace base {

// Names the calling thread in its reports ("main" for the process's main
// thread and "<unnamed>" for others until named).
void set_thread_name(std::string_view name);

void write_fatal_report(std::string_view message, std::source_location where = std::source_location::current());

// Whether the calling thread is the process's main thread.
bool is_process_main_thread();

}  // namespace base
