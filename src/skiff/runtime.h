// The platform seam of skiff: what a backend (GTK, or the test double)
// provides to the neutral core. Nothing outside skiff uses this header
// except tests that drive the test double.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "skiff/plugin.h"
#include "skiff/tray.h"
#include "skiff/types.h"
#include "skiff/window.h"

namespace skiff {

// What the backend reports about one native window, on the main thread.
struct NativeWindowCallbacks {
  // Before a navigation of the main frame to an address that the window's
  // navigation claims cover; false cancels it.
  std::function<bool(const base::Url& target)> on_navigation;
  std::function<NewWindowResponse(const base::Url& url, NewWindowFeatures features)> on_new_window;
  // Main-frame page loads; a failed load still reports Finished.
  std::function<void(PageLoadEvent event, const std::string& url)> on_page_load;
  std::function<void(const WindowEvent& event)> on_window_event;
  // A message the bridge script of the main frame posted, with the address
  // of the main frame's document at that moment.
  std::function<void(const std::string& body, const std::string& page_url)> on_bridge_message;
};

// One native window with its webview. Called on the main thread only; the
// neutral WebviewWindow handle does the forwarding from other threads.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  virtual const std::string& label() const = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> start_dragging() = 0;
  virtual Result<void> set_inner_size(PhysicalSize size) = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
  virtual Result<void> close() = 0;

  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  // std::nullopt where the platform never tells a client its window's
  // position (Wayland); moves are not reported there either.
  virtual Result<std::optional<PhysicalPosition>> outer_position() = 0;
  virtual Result<double> scale_factor() = 0;

  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;

  virtual Result<void> navigate(const base::Url& url) = 0;
  virtual Result<void> eval(const std::string& script) = 0;
  virtual Result<std::string> url() = 0;
};

// The answer to a request on skiff's local content scheme.
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};
using SchemeHandler = std::function<SchemeResponse(const std::string& uri)>;

class NativeTray {
 public:
  virtual ~NativeTray() = default;
  // Takes the icon off the panel (pre-exit clean-up).
  virtual void remove() = 0;
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Registers the local content scheme (before any window exists); fails
  // when the backend cannot serve webviews at all (no display).
  virtual Result<void> register_scheme(const std::string& scheme, SchemeHandler handler) = 0;

  // Creates a window with its webview. `document_start_scripts` are the main
  // frame's scripts at document start, in order (skiff's bridge first).
  virtual Result<std::shared_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                              std::vector<std::string> document_start_scripts,
                                                              NativeWindowCallbacks callbacks) = 0;

  // Creates the tray icon; menu clicks arrive on the main thread with the item id.
  virtual Result<std::shared_ptr<NativeTray>> create_tray(const TrayIconBuilder& spec,
                                                          std::function<void(const std::string& item_id)> on_menu_click) = 0;

  // Runs the event loop on the calling thread: `on_ready` once when the loop
  // is ready, until `quit` ends it; returns the exit code given to `quit`.
  virtual int run(std::function<void()> on_ready) = 0;
  // Ends the loop with a code (main thread).
  virtual void quit(int code) = 0;
  // Posts a task to the main thread; false when the loop is gone.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;

  // Shows a count on the application's launcher entry; std::nullopt (or 0)
  // clears it. Main thread.
  virtual Result<void> set_badge_count(std::optional<std::int64_t> count) = 0;
};

}  // namespace skiff
