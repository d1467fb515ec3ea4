// The setup step, in its fixed order.
#include "main/setup_app.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/env.h"
#include "base/url.h"
#include "main/eval_hook.h"
#include "main/start_choice.h"
#include "shell/deep_link.h"
#include "shell/main_window.h"
#include "shell/tray.h"
#include "shell/variant.h"
#include "update/pending_update.h"
#include "update/update_loop.h"
#include "window_frame/place_main_window.h"

namespace mirva {
namespace {

void start_eval_hook(const skiff::WebviewWindow& window, const SetupServices& services) {
  base::EnvValue script = base::read_env("MIRVA_ZURE_EVAL_JS");
  if (script.state != base::EnvState::Set) return;
  shell::spawn_detached_or_fatal(
      *services.threads, [window, script = std::move(script.value), sleep = services.sleep_secs] {
        run_eval_hook(window, script, sleep);
      });
}

bool update_thread_wanted() {
  if (shell::dev_variant()) return false;
  return base::read_env("MIRVA_ZURE_NO_UPDATE").state != base::EnvState::Set;
}

void start_update_thread(const skiff::AppHandle& app, const SetupServices& services) {
  if (!update_thread_wanted()) return;
  shell::spawn_detached_or_fatal(*services.threads, [handle = app]() { update::run_update_check_loop(handle); });
}

}  // namespace

SetupServices system_setup_services() {
  return {shell::make_system_thread_spawner(),
          [](std::uint64_t seconds) {
            // In chunks, so that a delay near 2^64 seconds cannot overflow.
            constexpr std::uint64_t kChunk = std::uint64_t{1} << 30;
            while (seconds > 0) {
              const std::uint64_t step = std::min(seconds, kChunk);
              std::this_thread::sleep_for(std::chrono::seconds(static_cast<std::int64_t>(step)));
              seconds -= step;
            }
          },
          base::unix_time_secs};
}

skiff::Result<void> setup_app(const skiff::AppHandle& app, const std::string& product_name,
                              const SetupServices& services) {
  if (auto tray = shell::build_tray(app, product_name); !tray) return tray;
  app.manage<update::PendingUpdate>();

  const std::string first_url = choose_start_url(app, services.now_secs);
  auto start = base::Url::parse(first_url);
  if (!start) return std::unexpected("the start URL \"" + first_url + "\" is not an absolute URL: " + start.error());

  auto window = shell::create_main_window(app, *start, product_name, services.threads);
  if (!window) return std::unexpected(window.error());
  window_frame::place_main_window(app, *window);

  start_eval_hook(*window, services);
  app.manage<shell::LastDeepLink>();
  start_update_thread(app, services);
  shell::setup_deep_links(app);
  return {};
}

}  // namespace mirva
