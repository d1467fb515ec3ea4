// The fatal-error report and the end it brings: the process on the main
// thread, the calling thread elsewhere.
#include "skiff/fatal.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "base/fatal_report.h"

namespace skiff {

void set_thread_name(std::string_view name) { base::set_thread_name(name); }

void write_fatal_report(std::string_view message, std::source_location where) {
  base::write_fatal_report(message, where);
}

void fatal_error(std::string_view message, std::source_location where) {
  base::write_fatal_report(message, where);
  if (base::is_process_main_thread()) {
    std::fflush(nullptr);
    std::_Exit(101);
  }
  ::pthread_exit(nullptr);
}

}  // namespace skiff
