// Helper of allocation_failure_test: asks for one allocation of the size on
// its command line in the way named there, with the program's allocation
// functions, inside a scope whose destructor and handler would print.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/allocation_failure.h"

namespace {

struct Scope {
  ~Scope() { std::fputs("unwound\n", stderr); }
};

void limit(rlim_t bytes) {
  const rlimit value{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &value);
}

void* keep;  // so that no allocation is left out as unused

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view how = argv[1];
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  std::atexit([] { std::fputs("exit routine\n", stderr); });
  try {
    Scope scope;
    if (how == "new") {
      keep = ::operator new(size);
    } else if (how == "array") {
      keep = new char[size];
    } else if (how == "aligned") {
      keep = ::operator new(size, std::align_val_t{64});
    } else if (how == "vector") {
      limit(size / 2);
      std::vector<char> buffer(size);
      keep = buffer.data();
    } else if (how == "nothrow") {
      keep = ::operator new(size, std::nothrow);
      std::fputs(keep == nullptr ? "null\n" : "memory\n", stdout);
      return 0;
    } else if (how == "throwing") {
      base::ThrowingAllocations throwing;
      keep = ::operator new(size);
    } else {
      return 2;
    }
  } catch (const std::bad_alloc&) {
    std::fputs("caught bad_alloc\n", stderr);
    return 3;
  }
  std::printf("%p\n", keep);
  return 0;
}
