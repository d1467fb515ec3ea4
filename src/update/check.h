// One check-and-download pass of the update thread over the application.
#pragma once

#include <expected>
#include <string>

#include "skiff/app.h"
#include "update/check_pass.h"

namespace update {

// The updater settings as the plugin holds them, with the running version,
// the application name, the relaunch arguments and the pre-exit hook.
std::expected<UpdaterSettings, std::string> gather_updater_settings(const skiff::AppHandle& app);

// The pass with explicit outside world (tests hand in a fake HTTP client).
std::expected<void, std::string> check_and_download_update(const skiff::AppHandle& app, PassEnvironment& env);

// The pass over the real network, environment and standard error.
std::expected<void, std::string> check_and_download_update(const skiff::AppHandle& app);

// The real outside world of a pass; `app` is used for the notice.
std::unique_ptr<PassEnvironment> make_system_pass_environment(const skiff::AppHandle& app);

}  // namespace update
