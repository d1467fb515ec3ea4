// The application: its builder, the running application and the copyable,
// thread-safe handle through which the program reaches the shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "skiff/menu.h"
#include "skiff/plugin.h"
#include "skiff/types.h"
#include "skiff/window.h"

namespace config {
struct StartupContext;
struct PackageDetails;
}  // namespace config

namespace skiff {

class Runtime;  // the platform seam, skiff/runtime.h
class AppHandle;
namespace detail {
class AppCore;
}

using MenuListener = std::function<void(const AppHandle& app, const MenuEvent& event)>;
using EventHandler = std::function<void(std::string_view payload)>;

// Per-user folders of the application.
class PathResolver {
 public:
  explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}
  // The configuration folder: $XDG_CONFIG_HOME (or ~/.config) / identifier.
  Result<std::filesystem::path> app_config_dir() const;
  // The temporary folder: $TMPDIR (made absolute against the current
  // folder) or /tmp.
  Result<std::filesystem::path> temp_dir() const;

 private:
  std::string identifier_;
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppCore> core);

  // Managed state, one value per type. A second registration is ignored
  // (the value is not constructed); returns whether this call registered it.
  template <class T, class... Args>
  bool manage(Args&&... args) const {
    return manage_erased(typeid(T), [&] { return std::static_pointer_cast<void>(std::make_shared<T>(std::forward<Args>(args)...)); });
  }
  // The state of type T, or nullptr when none is registered.
  template <class T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  // The registered plugin of type P, or nullptr.
  template <class P>
  std::shared_ptr<P> plugin() const {
    for (const auto& p : plugins()) {
      if (auto typed = std::dynamic_pointer_cast<P>(p)) return typed;
    }
    return nullptr;
  }
  const std::vector<std::shared_ptr<Plugin>>& plugins() const;

  std::optional<WebviewWindow> get_webview_window(std::string_view label) const;
  std::vector<WebviewWindow> webview_windows() const;

  const config::StartupContext& context() const;
  const config::PackageDetails& package_info() const;
  const std::optional<Image>& default_window_icon() const;
  const std::string& identifier() const;
  PathResolver path() const;
  // The process arguments as the program was started (program first).
  const std::vector<std::string>& args() const;

  bool is_main_thread() const;
  // Runs the closure on the main thread: at once when called there, else posted.
  void run_on_main_thread(std::function<void()> task) const;

  // Posts an exit request with a code to the event loop; false when it
  // cannot be delivered (the loop is gone).
  bool request_exit(int code) const;
  // Removes tray icons, releases the plugins' system resources and hides
  // every window (hides are posted when called off the main thread).
  void cleanup_before_exit() const;
  // Ends the process at once with the status: no exit event, no clean-up.
  [[noreturn]] void exit(int code) const;

  // Events by name; listeners are called on the emitting thread, in
  // registration order.
  std::uint64_t listen(std::string event, EventHandler handler) const;
  void unlisten(std::uint64_t id) const;
  Result<void> emit(std::string_view event, std::string_view payload) const;

  void add_menu_listener(MenuListener listener) const;

  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  bool manage_erased(std::type_index type, const std::function<std::shared_ptr<void>()>& make) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;

  std::shared_ptr<detail::AppCore> core_;
};

struct RunReady {};
struct RunExitRequested {
  int code = 0;
};
struct RunExit {
  int code = 0;
};
using RunEvent = std::variant<RunReady, RunExitRequested, RunExit>;

class App {
 public:
  explicit App(AppHandle handle) : handle_(std::move(handle)) {}
  // The application owns its core: dropping it releases the plugins, states,
  // hooks and listeners (which may hold handles of it).
  App(App&&) noexcept = default;
  App& operator=(App&&) noexcept = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();
  const AppHandle& handle() const { return handle_; }
  // Runs the event loop on the calling (main) thread; the process ends
  // inside: after the exit event and the pre-exit clean-up, with the loop's
  // exit code.
  [[noreturn]] void run(std::function<void(const AppHandle&, const RunEvent&)> on_event);
  // For tests: runs the loop and returns its exit code instead of ending
  // the process.
  int run_return(std::function<void(const AppHandle&, const RunEvent&)> on_event);

 private:
  AppHandle handle_;
};

using SetupHook = std::function<Result<void>(const AppHandle& app)>;

class Builder {
 public:
  explicit Builder(std::shared_ptr<Runtime> runtime);

  Builder& plugin(std::shared_ptr<Plugin> plugin);
  Builder& on_menu_event(MenuListener listener);
  // Run once on the main thread when the event loop is ready; an error
  // stops the program with "Failed to setup app: error encountered during
  // setup hook: <error>" and status 101, without the exit event.
  Builder& setup(SetupHook hook);

  // Initializes the plugins in registration order; the first failure ends
  // the build with its error.
  Result<App> build(config::StartupContext context, std::vector<std::string> args);

 private:
  std::shared_ptr<Runtime> runtime_;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  std::vector<MenuListener> menu_listeners_;
  SetupHook setup_;
};

}  // namespace skiff
