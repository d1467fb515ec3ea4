// The developer script thread's body and its delay.
#include "main/eval_hook.h"

#include <charconv>
#include <string_view>

namespace mirva {

std::uint64_t eval_delay_secs(const base::EnvValue& value) {
  if (value.state != base::EnvState::Set) return DEFAULT_EVAL_DELAY;
  std::string_view digits = value.value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return DEFAULT_EVAL_DELAY;
  for (char c : digits) {
    if (c < '0' || c > '9') return DEFAULT_EVAL_DELAY;
  }
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (error != std::errc{} || end != digits.data() + digits.size()) return DEFAULT_EVAL_DELAY;
  return seconds;
}

void run_eval_hook(const skiff::WebviewWindow& window, const std::string& script,
                   const std::function<void(std::uint64_t)>& sleep_secs) {
  const std::uint64_t delay = eval_delay_secs(base::read_env("MIRVA_ZURE_EVAL_DELAY"));
  if (delay > 0) sleep_secs(delay);
  (void)window.eval(script);
}

}  // namespace mirva
