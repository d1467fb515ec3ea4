// The program's main routine: start-up order, plugin set, build and run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "main/setup_app.h"
#include "skiff/app.h"
#include "skiff/plugins/window_state/window_state.h"
#include "skiff/runtime.h"

namespace config {
struct BuiltinConfig;
struct StartupContext;
}

namespace mirva {

inline constexpr std::string_view DEFAULT_PRODUCT_NAME = "Mirva Rizi";
inline constexpr std::string_view kWindowStateFileName = "window-state-v2.json";
// Size, position and maximized state.
inline constexpr auto STATE_FLAGS = static_cast<skiff::plugins::window_state::StateFlags>(7);

enum class AppVariant { Production, Development };

// The record's product name, or DEFAULT_PRODUCT_NAME when it has none.
std::string product_name_of(const config::BuiltinConfig& config);

// Leaves the window "main" out of the window-state plugin's own restore.
skiff::plugins::window_state::Builder& exclude_from_initial_restore(skiff::plugins::window_state::Builder& builder);

// The application builder with the plugin set in its order (no updater in
// the development variant), the menu listener and the setup hook.
skiff::Builder make_app_builder(std::shared_ptr<skiff::Runtime> runtime, AppVariant variant, std::string product_name,
                                SetupServices services);

// Builds the application from the context and runs its event loop; a build
// error stops the program with the start-failure report (status 101).
[[noreturn]] void build_and_run(skiff::Builder builder, config::StartupContext context, std::vector<std::string> args);

// Builds the start-up context, fixes the variant and product name, builds
// the application on the GTK runtime and runs it. Never returns.
[[noreturn]] void app_main(std::vector<std::string> args);

}  // namespace mirva
