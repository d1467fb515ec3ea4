// The program's global allocation functions. A failed allocation in one of
// the throwing forms ends the process at once with the out-of-memory report
// (the size asked for is known only here); the nothrow forms still answer
// null, and a thread that asked for it gets std::bad_alloc. Linked into the
// program alone: sanitizer builds keep the sanitizer's own allocator.
#include <cstdlib>
#include <new>

#include "base/allocation_failure.h"

namespace {

// malloc, with the standard retry through the new-handler; null when no
// handler is installed.
void* try_allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
      p = std::malloc(size);
    } else if (::posix_memalign(&p, alignment, size) != 0) {
      p = nullptr;
    }
    if (p != nullptr) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    handler();
  }
}

void* allocate_or_report(std::size_t size, std::size_t alignment) {
  if (void* p = try_allocate(size, alignment)) return p;
  if (base::allocation_failure_throws()) throw std::bad_alloc();
  base::report_allocation_failure(size);
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return try_allocate(size, alignment);
  } catch (...) {
    return nullptr;  // a new-handler that gave up
  }
}

std::size_t at_least_pointer(std::align_val_t alignment) {
  const auto a = static_cast<std::size_t>(alignment);
  return a < sizeof(void*) ? sizeof(void*) : a;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_report(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_report(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_or_report(size, at_least_pointer(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_or_report(size, at_least_pointer(a)); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, at_least_pointer(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, at_least_pointer(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
