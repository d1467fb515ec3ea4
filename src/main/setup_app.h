// The setup step: runs once on the main thread when the event loop is ready.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/threads.h"
#include "skiff/app.h"

namespace mirva {

// What setup reaches of the outside world besides the application.
struct SetupServices {
  std::shared_ptr<shell::ThreadSpawner> threads;
  std::function<void(std::uint64_t)> sleep_secs;
  std::function<std::uint64_t()> now_secs;
};

// Real threads, sleeping and the system clock.
SetupServices system_setup_services();

// Tray, shared states, first URL, main window and its placement, the
// developer script and update threads, and the sign-in link steps.
skiff::Result<void> setup_app(const skiff::AppHandle& app, const std::string& product_name,
                              const SetupServices& services);

}  // namespace mirva
