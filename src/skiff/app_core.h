// The shared state behind every AppHandle: runtime, plugins, start-up record,
// managed states, window registry, listeners and tray icons.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "config/startup_context.h"
#include "skiff/app.h"
#include "skiff/runtime.h"
#include "skiff/window.h"

namespace skiff::detail {

// What the core keeps of one open window: its handle and the program's hooks.
struct WindowRecord {
  std::string label;
  // Set once the runtime has created the window.
  std::optional<WebviewWindow> window;
  NavigationHook on_navigation;
  NewWindowHook on_new_window;
  PageLoadHook on_page_load;
};

struct EventListener {
  std::uint64_t id = 0;
  std::string event;
  EventHandler handler;
};

using RunCallback = std::function<void(const AppHandle&, const RunEvent&)>;

class AppCore {
 public:
  AppCore(std::shared_ptr<Runtime> runtime, std::vector<std::shared_ptr<Plugin>> plugins,
          config::StartupContext context, std::vector<std::string> args);

  // Set once at build, read-only afterwards.
  const std::shared_ptr<Runtime> runtime;
  std::vector<std::shared_ptr<Plugin>> plugins;
  const config::StartupContext context;
  const std::optional<Image> default_window_icon;
  const std::vector<std::string> args;
  // This run's page-command key: 128 random bits as hex.
  const std::string invoke_key;

  SetupHook setup;
  RunCallback run_callback;
  // True once the event loop has returned: exit requests can no longer be delivered.
  std::atomic<bool> loop_gone{false};

  // Managed states, one per type.
  std::mutex states_mutex;  // guards states
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;

  // Open windows, in creation order.
  std::mutex windows_mutex;  // guards windows
  std::vector<std::shared_ptr<WindowRecord>> windows;

  std::shared_ptr<WindowRecord> find_window(std::string_view label);
  void add_window(std::shared_ptr<WindowRecord> record);
  // Removes the window; true when it was the last one.
  bool remove_window(std::string_view label);
  std::vector<WebviewWindow> window_handles();

  // Application-wide menu listeners, in registration order.
  std::mutex menu_mutex;  // guards menu_listeners
  std::vector<MenuListener> menu_listeners;
  void add_menu_listener(MenuListener listener);
  // Calls every menu listener in registration order (main thread).
  void dispatch_menu_event(const AppHandle& app, const std::string& item_id);

  // Event listeners by name.
  std::mutex events_mutex;  // guards event_listeners and next_listener_id
  std::vector<EventListener> event_listeners;
  std::uint64_t next_listener_id = 1;

  // Tray icons kept until the pre-exit clean-up.
  std::mutex trays_mutex;  // guards trays
  std::vector<std::shared_ptr<NativeTray>> trays;

  // Drops everything that may hold an AppHandle (plugins, hooks, listeners,
  // states), so that the core and its holders can be freed.
  void release();
};

// The page-command bridge: decides one call a frame of the page made, from
// the address of the frame's document, and answers it through `reply`.
void handle_bridge_message(const AppHandle& app, const WebviewWindow& window, const std::string& body,
                           const std::string& caller_url, const BridgeReply& reply);

// The bridge script the backend runs in each frame (it holds no key).
std::string bridge_script();

}  // namespace skiff::detail
