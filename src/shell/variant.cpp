// The write-once development-variant flag.
#include "shell/variant.h"

#include <atomic>

namespace shell {
namespace {

// 0: not set, 1: production, 2: development.
std::atomic<int> g_variant{0};

}  // namespace

void set_dev_variant(bool dev) {
  int expected = 0;
  g_variant.compare_exchange_strong(expected, dev ? 2 : 1);
}

bool dev_variant() { return g_variant.load() == 2; }

}  // namespace shell
