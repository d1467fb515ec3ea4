// The running application: the event loop, the setup hook, the exit event
// and the pre-exit clean-up at the end of the loop.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "skiff/app.h"
#include "skiff/app_core.h"
#include "skiff/fatal.h"

namespace skiff {
namespace {

// Runs the setup hook once; its failure ends the program without the exit event.
void run_setup(const AppHandle& app) {
  auto setup = std::exchange(app.core()->setup, nullptr);
  if (!setup) return;
  if (auto done = setup(app); !done) {
    fatal_error("Failed to setup app: error encountered during setup hook: " + done.error());
  }
}

}  // namespace

App::~App() {
  if (handle_.core()) handle_.core()->release();
}

int App::run_return(std::function<void(const AppHandle&, const RunEvent&)> on_event) {
  const auto& core = handle_.core();
  core->run_callback = std::move(on_event);
  std::weak_ptr<detail::AppCore> weak = core;
  const int code = core->runtime->run([weak] {
    auto locked = weak.lock();
    if (!locked) return;
    AppHandle app(locked);
    run_setup(app);
    if (locked->run_callback) locked->run_callback(app, RunReady{});
  });
  core->loop_gone.store(true);
  if (core->run_callback) core->run_callback(handle_, RunExit{code});
  for (const auto& plugin : core->plugins) plugin->on_exit(handle_);
  handle_.cleanup_before_exit();
  return code;
}

void App::run(std::function<void(const AppHandle&, const RunEvent&)> on_event) {
  const int code = run_return(std::move(on_event));
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace skiff
