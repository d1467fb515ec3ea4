// A thread with a stack of a given size and a name the system shows, run
// and joined at once: for work that needs more stack than the system gives
// by default.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace base {

struct ThreadSpec {
  std::size_t stack_bytes;
  std::string_view system_name;  // at most 15 bytes, the tightest system limit
};

using ThreadBody = void (*)(void* argument);

// Runs body(argument) on a new thread made to `spec` and returns once it has
// ended. When no thread can be made, body never runs and the error is the
// system's text for the failure, then " (os error N)".
std::expected<void, std::string> run_on_sized_thread(const ThreadSpec& spec, ThreadBody body, void* argument);

// run_on_sized_thread's type, for callers that let tests stand in for it.
using RunOnSizedThreadFn = std::expected<void, std::string> (*)(const ThreadSpec&, ThreadBody, void*);

// The calling thread's name as the system holds it; empty when it has none.
std::string current_thread_system_name();

}  // namespace base
