// libFuzzer target: the developer script's delay text against a plain
// reading of its rule: an optional "+" and decimal digits up to 2^64 - 1,
// else the default.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/eval_hook.h"

namespace {

std::uint64_t expected_delay(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return mirva::DEFAULT_EVAL_DELAY;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return mirva::DEFAULT_EVAL_DELAY;
    if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, unsigned(c - '0'), &value)) {
      return mirva::DEFAULT_EVAL_DELAY;
    }
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (mirva::eval_delay_secs({base::EnvState::Set, std::string(text)}) != expected_delay(text)) std::abort();
  if (mirva::eval_delay_secs({base::EnvState::NotUnicode, {}}) != mirva::DEFAULT_EVAL_DELAY) std::abort();
  return 0;
}
