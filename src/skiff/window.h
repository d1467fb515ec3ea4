// Webview windows: the handle the program holds and the builder that makes one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "skiff/types.h"

namespace skiff {

class AppHandle;
class NativeWindow;  // backend side, see skiff/runtime.h
class Runtime;       // the platform seam, see skiff/runtime.h

// A copyable handle of one webview window. Window commands may be given on
// any thread: on the main thread they are carried out at once, elsewhere they
// are posted to the main thread (and then report success once posted).
// Queries run on the main thread (posted and awaited from elsewhere).
class WebviewWindow {
 public:
  // A handle that calls the native window directly, on the calling thread.
  explicit WebviewWindow(std::shared_ptr<NativeWindow> native);
  // A handle that forwards to the runtime's main thread when called elsewhere.
  WebviewWindow(std::shared_ptr<NativeWindow> native, std::shared_ptr<Runtime> runtime);

  const std::string& label() const;

  Result<void> show() const;
  Result<void> hide() const;
  Result<void> unminimize() const;
  Result<void> set_focus() const;
  Result<void> maximize() const;
  Result<void> set_inner_size(PhysicalSize size) const;
  Result<void> set_outer_position(PhysicalPosition position) const;

  Result<bool> is_maximized() const;
  Result<bool> is_minimized() const;
  Result<bool> is_visible() const;
  Result<PhysicalSize> inner_size() const;
  // std::nullopt where the platform does not tell the position (Wayland).
  Result<std::optional<PhysicalPosition>> outer_position() const;
  Result<double> scale_factor() const;

  Result<std::vector<Monitor>> available_monitors() const;
  Result<std::optional<Monitor>> current_monitor() const;
  Result<std::optional<Monitor>> primary_monitor() const;

  // Loads a new page in the webview.
  Result<void> navigate(const base::Url& url) const;
  // Hands the script to the page and returns at once; callable from any thread.
  Result<void> eval(std::string script) const;
  // The page's current address ("" before the first load).
  Result<std::string> url() const;

  std::shared_ptr<NativeWindow> native() const { return native_; }

 private:
  std::shared_ptr<NativeWindow> native_;
  std::shared_ptr<Runtime> runtime_;
};

// What a new-window request carries (the page's window.open features).
struct NewWindowFeatures {
  std::optional<PhysicalSize> size;
  std::optional<PhysicalPosition> position;
};

struct PageLoadPayload {
  std::string url;
  PageLoadEvent event = PageLoadEvent::Started;
};

// Main-frame navigations that a navigation hook handles itself: to URLs of
// this scheme and host, on this port (any port when `any_port`; none is the
// scheme's default), with exactly this serialised path, whatever their
// query, fragment and user information.
struct NavigationClaim {
  std::string scheme;
  std::string host;  // serialised, as base::Url::host_serialized()
  std::string port;  // as base::Url::port(): "" for the default port
  bool any_port = false;
  std::string path;

  bool covers(const base::Url& target) const;
};

// Some claim covers the target.
bool is_claimed(const std::vector<NavigationClaim>& claims, const base::Url& target);

// The navigation hook sees the main frame's navigations to the addresses its
// claims cover, before any request leaves, and cancels them by answering
// false. Every other navigation, and every navigation of a frame inside the
// page, goes ahead without it: the backend cannot stop a claimed address
// without first knowing it is the hook's, so an address the hook would let
// through must not be claimed.
using NavigationHook = std::function<bool(const base::Url& target)>;
using NewWindowHook = std::function<NewWindowResponse(const base::Url& url, NewWindowFeatures features)>;
using PageLoadHook = std::function<void(const WebviewWindow& window, const PageLoadPayload& payload)>;

// Options of a new webview window. Sizes are logical pixels; the shell
// scales them by the monitor's scale factor.
struct WindowOptions {
  std::string label;
  base::Url url;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool visible = true;
  bool maximized = false;
  bool fullscreen = false;
  bool centered = false;
  std::optional<std::string> user_agent;
  // The icon of the window's title bar, task bar entry and window switcher:
  // the application's default window icon.
  std::optional<Image> icon;
  // Scripts run at document start in every top-level document, before the
  // page's own scripts, in this order (after skiff's own bridge script).
  std::vector<std::string> main_frame_scripts;
  std::vector<NavigationClaim> navigation_claims;
  NavigationHook on_navigation;
  NewWindowHook on_new_window;
  PageLoadHook on_page_load;
};

}  // namespace skiff
