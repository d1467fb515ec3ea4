// AppHandle and the shared core behind it: states, plugins, windows,
// start-up record, main-thread posting, exit and the pre-exit clean-up.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "skiff/app.h"
#include "skiff/app_core.h"

namespace skiff {
namespace detail {
namespace {

std::optional<Image> to_image(const std::optional<config::RgbaImage>& icon) {
  if (!icon) return std::nullopt;
  return Image{icon->rgba, icon->width, icon->height};
}

std::string make_invoke_key() {
  if (sodium_init() < 0) {
    // libsodium cannot get at the system's random source; nothing safe to fall back to.
    std::fputs("skiff: libsodium failed to initialize\n", stderr);
    std::abort();
  }
  unsigned char key[16];
  randombytes_buf(key, sizeof key);
  char hex[sizeof key * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, key, sizeof key);
  return hex;
}

}  // namespace

AppCore::AppCore(std::shared_ptr<Runtime> runtime_in, std::vector<std::shared_ptr<Plugin>> plugins_in,
                 config::StartupContext context_in, std::vector<std::string> args_in)
    : runtime(std::move(runtime_in)),
      plugins(std::move(plugins_in)),
      context(std::move(context_in)),
      default_window_icon(to_image(context.defaultWindowIcon)),
      args(std::move(args_in)),
      invoke_key(make_invoke_key()) {}

std::shared_ptr<WindowRecord> AppCore::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex);
  for (const auto& record : windows) {
    if (record->label == label) return record;
  }
  return nullptr;
}

void AppCore::add_window(std::shared_ptr<WindowRecord> record) {
  std::lock_guard lock(windows_mutex);
  windows.push_back(std::move(record));
}

bool AppCore::remove_window(std::string_view label) {
  std::lock_guard lock(windows_mutex);
  std::erase_if(windows, [&](const auto& record) { return record->label == label; });
  return windows.empty();
}

std::vector<WebviewWindow> AppCore::window_handles() {
  std::lock_guard lock(windows_mutex);
  std::vector<WebviewWindow> handles;
  handles.reserve(windows.size());
  for (const auto& record : windows) {
    if (record->window) handles.push_back(*record->window);
  }
  return handles;
}

void AppCore::add_menu_listener(MenuListener listener) {
  std::lock_guard lock(menu_mutex);
  menu_listeners.push_back(std::move(listener));
}

void AppCore::dispatch_menu_event(const AppHandle& app, const std::string& item_id) {
  std::vector<MenuListener> listeners;
  {
    std::lock_guard lock(menu_mutex);
    listeners = menu_listeners;
  }
  const MenuEvent event{item_id};
  for (const auto& listener : listeners) {
    if (listener) listener(app, event);
  }
}

void AppCore::release() {
  std::vector<std::shared_ptr<Plugin>> old_plugins;
  std::unordered_map<std::type_index, std::shared_ptr<void>> old_states;
  std::vector<std::shared_ptr<WindowRecord>> old_windows;
  std::vector<MenuListener> old_menu_listeners;
  std::vector<EventListener> old_event_listeners;
  old_plugins.swap(plugins);
  {
    std::lock_guard lock(states_mutex);
    old_states.swap(states);
  }
  {
    std::lock_guard lock(windows_mutex);
    old_windows.swap(windows);
  }
  {
    std::lock_guard lock(menu_mutex);
    old_menu_listeners.swap(menu_listeners);
  }
  {
    std::lock_guard lock(events_mutex);
    old_event_listeners.swap(event_listeners);
  }
  setup = nullptr;
  run_callback = nullptr;
  // The old values die here, outside every lock.
}

}  // namespace detail

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

bool AppHandle::manage_erased(std::type_index type, const std::function<std::shared_ptr<void>()>& make) const {
  std::lock_guard lock(core_->states_mutex);
  if (core_->states.contains(type)) return false;
  core_->states.emplace(type, make());
  return true;
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  std::lock_guard lock(core_->states_mutex);
  auto found = core_->states.find(type);
  return found == core_->states.end() ? nullptr : found->second;
}

const std::vector<std::shared_ptr<Plugin>>& AppHandle::plugins() const { return core_->plugins; }

std::optional<WebviewWindow> AppHandle::get_webview_window(std::string_view label) const {
  if (auto record = core_->find_window(label)) return record->window;
  return std::nullopt;
}

std::vector<WebviewWindow> AppHandle::webview_windows() const { return core_->window_handles(); }

const config::StartupContext& AppHandle::context() const { return core_->context; }
const config::PackageDetails& AppHandle::package_info() const { return core_->context.packageDetails; }
const std::optional<Image>& AppHandle::default_window_icon() const { return core_->default_window_icon; }
const std::string& AppHandle::identifier() const { return core_->context.config.appIdentifier; }
PathResolver AppHandle::path() const { return PathResolver(identifier()); }
const std::vector<std::string>& AppHandle::args() const { return core_->args; }

bool AppHandle::is_main_thread() const { return core_->runtime->is_main_thread(); }

void AppHandle::run_on_main_thread(std::function<void()> task) const {
  if (is_main_thread()) {
    task();
    return;
  }
  core_->runtime->post(std::move(task));
}

bool AppHandle::request_exit(int code) const {
  if (core_->loop_gone.load()) return false;
  std::weak_ptr<detail::AppCore> weak = core_;
  return core_->runtime->post([weak, code] {
    auto core = weak.lock();
    if (!core) return;
    if (core->run_callback) core->run_callback(AppHandle(core), RunExitRequested{code});
    core->runtime->quit(code);
  });
}

void AppHandle::cleanup_before_exit() const {
  std::vector<std::shared_ptr<NativeTray>> trays;
  {
    std::lock_guard lock(core_->trays_mutex);
    trays.swap(core_->trays);
  }
  const bool main = is_main_thread();
  if (main) {
    for (const auto& tray : trays) tray->remove();
  } else if (!trays.empty()) {
    core_->runtime->post([trays] {
      for (const auto& tray : trays) tray->remove();
    });
  }
  for (const auto& plugin : core_->plugins) plugin->cleanup_before_exit(*this);
  // Hides run at once on the main thread, else they are posted.
  for (const auto& window : webview_windows()) (void)window.hide();
}

void AppHandle::exit(int code) const {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

void AppHandle::add_menu_listener(MenuListener listener) const { core_->add_menu_listener(std::move(listener)); }

}  // namespace skiff
