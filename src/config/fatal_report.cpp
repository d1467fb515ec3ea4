// Writes fatal-error reports to standard error in one piece.
#include "config/fatal_report.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace config {
namespace {

thread_local std::string report_thread_name;

std::string current_thread_name() {
  if (!report_thread_name.empty()) return report_thread_name;
  return ::gettid() == ::getpid() ? "main" : "<unnamed>";
}

}  // namespace

void set_report_thread_name(std::string_view name) { report_thread_name.assign(name); }

void write_fatal_report(std::string_view message, std::source_location where) {
  std::string report = "\nthread '" + current_thread_name() + "' (" + std::to_string(::gettid()) + ") panicked at " +
                       where.file_name() + ":" + std::to_string(where.line()) + ":" +
                       std::to_string(where.column()) + ":\n";
  report.append(message);
  report += "\nnote: no backtrace is recorded; run the program under a debugger to get one\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

}  // namespace config
