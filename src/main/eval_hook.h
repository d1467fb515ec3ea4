// The developer script: evaluated once in the main window after a delay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/env.h"
#include "skiff/window.h"

namespace mirva {

inline constexpr std::uint64_t DEFAULT_EVAL_DELAY = 8;

// The delay in whole seconds that MIRVA_ZURE_EVAL_DELAY gives: an optional
// "+" and decimal digits up to 2^64 - 1; anything else gives the default.
std::uint64_t eval_delay_secs(const base::EnvValue& value);

// The thread body: reads the delay, sleeps, evaluates the script once and
// ignores the result.
void run_eval_hook(const skiff::WebviewWindow& window, const std::string& script,
                   const std::function<void(std::uint64_t)>& sleep_secs);

}  // namespace mirva
