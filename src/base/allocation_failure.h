// What a failed allocation does. The program's allocation functions report
// "memory allocation of N bytes failed" and abort; code that copes with a
// failed allocation of its own (a buffer sized by a peer) asks for the
// standard std::bad_alloc instead, for the life of a ThrowingAllocations.
#pragma once

#include <cstddef>

namespace base {

// While one lives on the calling thread, a failed allocation throws.
class ThrowingAllocations {
 public:
  ThrowingAllocations();
  ~ThrowingAllocations();
  ThrowingAllocations(const ThrowingAllocations&) = delete;
  ThrowingAllocations& operator=(const ThrowingAllocations&) = delete;
};

// Whether a ThrowingAllocations lives on the calling thread.
bool allocation_failure_throws() noexcept;

// Writes "memory allocation of <size> bytes failed" and a line feed to
// standard error and aborts: no destructor, handler or exit routine runs.
[[noreturn]] void report_allocation_failure(std::size_t size) noexcept;

}  // namespace base
