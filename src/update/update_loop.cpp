// The update thread's loop: pass, failure line, six hours of monotonic sleep.
#include "update/update_loop.h"

#include <thread>

#include "update/check.h"
#include "update/stderr_line.h"

namespace update {
namespace {

class SystemLoopEnvironment final : public LoopEnvironment {
 public:
  std::expected<void, std::string> run_pass(const skiff::AppHandle& app) override {
    return check_and_download_update(app);
  }
  // std::this_thread::sleep_for measures on the steady clock, so changes of
  // the wall-clock time neither shorten nor lengthen it.
  void sleep_for(std::chrono::seconds duration) override { std::this_thread::sleep_for(duration); }
  void write_error_line(std::string_view line) override { write_stderr_line(line); }
};

}  // namespace

void run_update_passes(const skiff::AppHandle& app, LoopEnvironment& env, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (auto result = env.run_pass(app); !result) {
      env.write_error_line("[updater] 확인 실패: " + result.error() + "\n");
    }
    env.sleep_for(UPDATE_CHECK_INTERVAL);
  }
}

void run_update_check_loop(skiff::AppHandle app) {
  SystemLoopEnvironment env;
  while (true) run_update_passes(app, env, 1);
}

}  // namespace update
