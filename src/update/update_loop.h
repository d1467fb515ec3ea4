// The update thread: one check pass at once, then one every six hours.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "skiff/app.h"

namespace update {

inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{21600};

// What the loop needs of the outside world, so passes can run in tests
// without waiting.
class LoopEnvironment {
 public:
  virtual ~LoopEnvironment() = default;
  // One check pass over the application handle.
  virtual std::expected<void, std::string> run_pass(const skiff::AppHandle& app) = 0;
  // A monotonic sleep of the calling thread.
  virtual void sleep_for(std::chrono::seconds duration) = 0;
  // Writes one whole line to standard error (dropped when there is none).
  virtual void write_error_line(std::string_view line) = 0;
};

// Runs `count` rounds of: pass, failure line when it failed, full sleep.
void run_update_passes(const skiff::AppHandle& app, LoopEnvironment& env, std::size_t count);

// The thread body; never returns.
[[noreturn]] void run_update_check_loop(skiff::AppHandle app);

}  // namespace update
