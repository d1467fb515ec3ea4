// The fatal-error report of the configuration's threads: an empty line, the
// thread line, the message and a hint line on standard error.
#pragma once

#include <source_location>
#include <string_view>

namespace config {

// Names the calling thread in its reports.
void set_report_thread_name(std::string_view name);

void write_fatal_report(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace config
