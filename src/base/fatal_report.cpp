// Writes fatal-error reports to standard error in one piece.
#include "base/fatal_report.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "base/thread_identity.h"

namespace base {
namespace {

thread_local std::optional<std::string> thread_name;

std::string name_of_this_thread() {
  if (thread_name) return *thread_name;
  return is_process_main_thread() ? "main" : "<unnamed>";
}

}  // namespace

void set_thread_name(std::string_view name) { thread_name = std::string(name); }

void write_fatal_report(std::string_view message, std::source_location where) {
  std::string report = "\nthread '" + name_of_this_thread() + "' (" + std::to_string(current_thread_id()) +
                       ") panicked at " + where.file_name() + ":" + std::to_string(where.line()) + ":" +
                       std::to_string(where.column()) + ":\n";
  report.append(message);
  report += "\nnote: run under a debugger (gdb -ex run --args ...) to get a backtrace of this failure\n";
  std::cout.flush();
  std::fflush(stdout);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

}  // namespace base
