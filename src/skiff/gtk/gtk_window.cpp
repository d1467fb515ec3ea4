// A skiff window on GTK: construction and the window commands.
#include "skiff/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>

#include "skiff/activation.h"
#include "skiff/fatal.h"
#include "skiff/gtk/main_loop.h"
#include "skiff/gtk/monitors.h"
#include "skiff/gtk/navigation_rules.h"
#include "skiff/gtk/wayland_activation.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace skiff::gtk {
namespace {

constexpr const char* kBridgeHandlerName = "skiff";

int to_logical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

// The image as a pixbuf; nullptr when its bytes do not match its size.
GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return {};
  }
  const GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(image.width), static_cast<int>(image.height),
                                                         static_cast<int>(image.width * 4)));
}

}  // namespace

GtkWebviewWindow::GtkWebviewWindow(std::string label, NativeWindowCallbacks callbacks)
    : label_(std::move(label)), callbacks_(std::move(callbacks)), main_thread_(std::this_thread::get_id()) {}

Result<std::shared_ptr<GtkWebviewWindow>> GtkWebviewWindow::create(const WindowOptions& options,
                                                                  const std::vector<std::string>& document_start_scripts,
                                                                  NativeWindowCallbacks callbacks) {
  std::shared_ptr<GtkWebviewWindow> window(new GtkWebviewWindow(options.label, std::move(callbacks)));
  window->relay_ = std::make_unique<SignalRelay>(SignalRelay{window});
  window->build_widgets(options, document_start_scripts);
  return window;
}

namespace {

// The GTK objects of a window that is going away, released in this order:
// no handler reaches the window any more, then the widgets go.
struct WindowRemains {
  std::vector<SignalConnection> connections;
  std::unique_ptr<SignalRelay> relay;
  GObjectPtr<WebKitUserContentManager> content_manager;
  GObjectPtr<WebKitWebView> webview;
  GObjectPtr<GtkWindow> window;
  bool destroyed = false;

  void release() {
    connections.clear();
    if (content_manager) {
      webkit_user_content_manager_unregister_script_message_handler(content_manager.get(), kBridgeHandlerName);
    }
    if (!destroyed && window) gtk_widget_destroy(GTK_WIDGET(window.get()));
    relay.reset();
    webview.reset();
    content_manager.reset();
    window.reset();
  }
};

}  // namespace

GtkWebviewWindow::~GtkWebviewWindow() {
  auto remains = std::make_shared<WindowRemains>(WindowRemains{std::move(connections_), std::move(relay_),
                                                               std::move(content_manager_), std::move(webview_),
                                                               std::move(window_), destroyed_});
  run_on_main_thread(main_thread_, [remains] { remains->release(); });
}

void GtkWebviewWindow::build_widgets(const WindowOptions& options,
                                     const std::vector<std::string>& document_start_scripts) {
  content_manager_.reset(webkit_user_content_manager_new());
  for (const std::string& source : document_start_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_.get(), script);
    webkit_user_script_unref(script);
  }

  webview_ = adopt_ref_sink(WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_manager_.get())));
  WebKitSettings* settings = webkit_web_view_get_settings(webview_.get());
  if (options.user_agent) webkit_settings_set_user_agent(settings, options.user_agent->c_str());
  // Every window.open reaches the new-window hook, which decides; WebKit's
  // own pop-up blocker would drop the requests without a user gesture unseen.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  window_ = adopt_ref_sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window_.get(), options.title.c_str());
  if (options.icon) {
    if (GObjectPtr<GdkPixbuf> icon = pixbuf_of(*options.icon)) gtk_window_set_icon(window_.get(), icon.get());
  }
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(webview_.get()));
  gtk_widget_show(GTK_WIDGET(webview_.get()));

  connect_window_signals();
  connect_webview_signals();
  // Connected first, then registered, so no message is missed.
  compat::register_message_handler(content_manager_.get(), kBridgeHandlerName);

  apply_geometry(options);
  gtk_widget_realize(GTK_WIDGET(window_.get()));
  if (options.maximized) gtk_window_maximize(window_.get());
  if (options.fullscreen) gtk_window_fullscreen(window_.get());
  if (options.visible) gtk_widget_show(GTK_WIDGET(window_.get()));

  claims_ = options.navigation_claims;
  rules_ready_ = claims_.empty();
  load(options.url.href());
  if (!rules_ready_) install_navigation_rules();
}

void GtkWebviewWindow::load(const std::string& uri) {
  if (!rules_ready_) {
    waiting_load_ = uri;
    return;
  }
  webkit_web_view_load_uri(webview_.get(), uri.c_str());
}

void GtkWebviewWindow::install_navigation_rules() {
  std::weak_ptr<GtkWebviewWindow> weak = relay_->window;
  compile_navigation_rules(claims_, [weak](Result<WebKitUserContentFilter*> filter) {
    // Without its rules the window would hand claimed addresses to the
    // server unseen; the rules are built from parsed URLs and always compile.
    if (!filter) fatal_error(filter.error());
    auto self = weak.lock();
    if (!self || self->destroyed_) return;
    webkit_user_content_manager_add_filter(self->content_manager_.get(), *filter);
    self->rules_ready_ = true;
    if (auto uri = std::exchange(self->waiting_load_, std::nullopt)) self->load(*uri);
  });
}

void GtkWebviewWindow::apply_geometry(const WindowOptions& options) {
  const int width = std::max(1, static_cast<int>(std::lround(options.inner_size.width)));
  const int height = std::max(1, static_cast<int>(std::lround(options.inner_size.height)));
  gtk_window_set_default_size(window_.get(), width, height);

  if (options.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = std::max(0, static_cast<int>(std::lround(options.min_inner_size->width)));
    hints.min_height = std::max(0, static_cast<int>(std::lround(options.min_inner_size->height)));
    gtk_window_set_geometry_hints(window_.get(), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  if (options.centered) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
    if (GdkMonitor* monitor = primary_gdk_monitor(display)) {
      GdkRectangle area{};
      gdk_monitor_get_workarea(monitor, &area);
      gtk_window_move(window_.get(), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    }
  }
}

Result<void> GtkWebviewWindow::check_alive() const {
  if (destroyed_) return std::unexpected("the window is closed");
  return {};
}

bool GtkWebviewWindow::position_known() const {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_.get())))) return false;
#endif
  return true;
}

int GtkWebviewWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()))); }

Result<void> GtkWebviewWindow::show() {
  if (auto alive = check_alive(); !alive) return alive;
  gtk_widget_show(GTK_WIDGET(window_.get()));
  return {};
}

Result<void> GtkWebviewWindow::hide() {
  if (auto alive = check_alive(); !alive) return alive;
  gtk_widget_hide(GTK_WIDGET(window_.get()));
  return {};
}

Result<void> GtkWebviewWindow::unminimize() {
  if (auto alive = check_alive(); !alive) return alive;
  gtk_window_deiconify(window_.get());
  return {};
}

// Window managers with focus-stealing prevention bring a window to the front
// only for a request newer than the user's last input elsewhere: on X11 the
// request carries the X server's current time (and ends the startup
// notification of a later start that handed over); on Wayland a window
// already on screen is activated with the later start's token, else with
// one of our own (wayland_activation.h). Requests given in one turn of the
// loop (a hand-over with a link asks twice) bring it forward once: a second
// request would have no token left and could only be refused.
Result<void> GtkWebviewWindow::set_focus() {
  if (auto alive = check_alive(); !alive) return alive;
  if (*focus_requested_this_turn_) return {};
  *focus_requested_this_turn_ = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer flag) -> gboolean {
        **static_cast<std::shared_ptr<bool>*>(flag) = false;
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<bool>(focus_requested_this_turn_),
      [](gpointer flag) { delete static_cast<std::shared_ptr<bool>*>(flag); });
  const std::optional<std::string> token = take_activation_token();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_.get()));
#ifdef GDK_WINDOWING_X11
  // A window not yet mapped is shown the way GTK shows a new window (with
  // the launch's own startup id); only one already on screen needs the time.
  const bool on_screen = gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_WITHDRAWN) == 0;
  if (GDK_IS_X11_DISPLAY(display) && on_screen) {
    gtk_window_present_with_time(window_.get(), gdk_x11_get_server_time(gdk_window));
    if (token) gdk_x11_display_broadcast_startup_message(display, "remove", "ID", token->c_str(), nullptr);
    return {};
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    if (gdk_window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_.get())) &&
        activate_wayland_window(gdk_window, token) != WaylandActivationRoad::Unavailable) {
      return {};
    }
    if (token) gdk_wayland_display_set_startup_notification_id(display, token->c_str());
  }
#endif
  gtk_window_present(window_.get());
  return {};
}

Result<void> GtkWebviewWindow::maximize() {
  if (auto alive = check_alive(); !alive) return alive;
  gtk_window_maximize(window_.get());
  return {};
}

Result<void> GtkWebviewWindow::toggle_maximize() {
  if (auto alive = check_alive(); !alive) return alive;
  if (gtk_window_is_maximized(window_.get())) {
    gtk_window_unmaximize(window_.get());
  } else {
    gtk_window_maximize(window_.get());
  }
  return {};
}

Result<void> GtkWebviewWindow::start_dragging() {
  if (auto alive = check_alive(); !alive) return alive;
  if (!last_press_) return std::unexpected("no mouse button press to drag from");
  gtk_window_begin_move_drag(window_.get(), static_cast<gint>(last_press_->button), last_press_->root_x,
                             last_press_->root_y, last_press_->time);
  return {};
}

Result<void> GtkWebviewWindow::set_inner_size(PhysicalSize size) {
  if (auto alive = check_alive(); !alive) return alive;
  const int s = scale();
  gtk_window_resize(window_.get(), std::max(1, to_logical(size.width, s)), std::max(1, to_logical(size.height, s)));
  return {};
}

Result<void> GtkWebviewWindow::set_outer_position(PhysicalPosition position) {
  if (auto alive = check_alive(); !alive) return alive;
  const int s = scale();
  gtk_window_move(window_.get(), to_logical(position.x, s), to_logical(position.y, s));
  return {};
}

Result<void> GtkWebviewWindow::close() {
  if (auto alive = check_alive(); !alive) return alive;
  gtk_window_close(window_.get());
  return {};
}

Result<bool> GtkWebviewWindow::is_maximized() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  return gtk_window_is_maximized(window_.get()) != FALSE;
}

Result<bool> GtkWebviewWindow::is_minimized() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWebviewWindow::is_visible() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  return gtk_widget_get_visible(GTK_WIDGET(window_.get())) != FALSE;
}

Result<PhysicalSize> GtkWebviewWindow::inner_size() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_.get(), &width, &height);
  const int s = scale();
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width) * s),
                      static_cast<std::uint32_t>(std::max(0, height) * s)};
}

Result<std::optional<PhysicalPosition>> GtkWebviewWindow::outer_position() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  if (!position_known()) return std::optional<PhysicalPosition>{};
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_.get(), &x, &y);
  const int s = scale();
  return std::optional<PhysicalPosition>{PhysicalPosition{x * s, y * s}};
}

Result<double> GtkWebviewWindow::scale_factor() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  return static_cast<double>(scale());
}

Result<std::vector<Monitor>> GtkWebviewWindow::available_monitors() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  return all_monitors(gtk_widget_get_display(GTK_WIDGET(window_.get())));
}

Result<std::optional<Monitor>> GtkWebviewWindow::current_monitor() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  GtkWidget* widget = GTK_WIDGET(window_.get());
  return monitor_of_window(gtk_widget_get_display(widget), gtk_widget_get_window(widget));
}

Result<std::optional<Monitor>> GtkWebviewWindow::primary_monitor() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  return gtk::primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_.get())));
}

Result<void> GtkWebviewWindow::navigate(const base::Url& url) {
  if (auto alive = check_alive(); !alive) return alive;
  load(url.href());
  return {};
}

Result<void> GtkWebviewWindow::eval(const std::string& script) {
  if (auto alive = check_alive(); !alive) return alive;
  compat::evaluate_script(webview_.get(), script);
  return {};
}

Result<std::string> GtkWebviewWindow::url() {
  if (auto alive = check_alive(); !alive) return std::unexpected(alive.error());
  const char* uri = webkit_web_view_get_uri(webview_.get());
  return std::string(uri != nullptr ? uri : "");
}

}  // namespace skiff::gtk
