// The interface every skiff plugin implements.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "skiff/types.h"
#include "skiff/window.h"

namespace config {
struct AccessGrant;
}

namespace skiff {

class AppHandle;

struct WindowMoved {
  PhysicalPosition position;
};
struct WindowResized {
  PhysicalSize size;
};
struct WindowCloseRequested {};
struct WindowDestroyed {};
using WindowEvent = std::variant<WindowMoved, WindowResized, WindowCloseRequested, WindowDestroyed>;

// One page command that the access policy let through to a plugin.
struct InvokeRequest {
  std::string command;  // the command name, without "plugin:<name>|"
  nlohmann::json args;  // the page's argument object
  WebviewWindow window;  // the calling window
  std::string caller_url;
  std::vector<const config::AccessGrant*> grants;  // the resolved grants
};

// Settles one page command that a plugin answers later. Call it once, on
// the main thread; the page that asked may have gone by then, and the answer
// is then dropped.
using InvokeResponder = std::function<void(Result<nlohmann::json>)>;

// The error of a plugin whose configuration section does not fit its
// settings: "plugins.<name>: " and the reader's error.
inline std::string section_error(std::string_view plugin, std::string_view error) {
  std::string text = "plugins.";
  text.append(plugin).append(": ").append(error);
  return text;
}

class Plugin {
 public:
  virtual ~Plugin() = default;

  // The name in command keys ("plugin:<name>|...") and in the configuration's
  // "plugins" map.
  virtual std::string_view name() const = 0;

  // Runs at application build, in registration order, on the main thread.
  // `config` is the plugin's section of the configuration (null when absent).
  // An error ends the build with that error.
  virtual Result<void> initialize(const AppHandle& app, const nlohmann::json& config) = 0;

  // Scripts the plugin adds to every page at document start.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // A window was created (before its page loads).
  virtual void on_window_created(const AppHandle&, const WebviewWindow&) {}
  // Moves, resizes, close requests and destruction of a window (main thread).
  virtual void on_window_event(const AppHandle&, const WebviewWindow&, const WindowEvent&) {}
  // The event loop ended (not on immediate exits).
  virtual void on_exit(const AppHandle&) {}
  // The pre-exit clean-up: release what the plugin holds of the system.
  virtual void cleanup_before_exit(const AppHandle&) {}

  // A page command; std::nullopt when the plugin has no such command.
  // Runs on the main thread.
  virtual std::optional<Result<nlohmann::json>> invoke(const AppHandle&, const InvokeRequest&) { return std::nullopt; }

  // A page command whose answer waits on something outside the program (a
  // peer over D-Bus): the plugin takes it, returns true at once and answers
  // through `respond` later. False when it has no such command; invoke is
  // then asked. Runs on the main thread.
  virtual bool invoke_later(const AppHandle&, const InvokeRequest&, InvokeResponder) { return false; }
};

}  // namespace skiff
