// A skiff window on GTK: a GtkWindow holding a WebKitWebView.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "skiff/gtk/compat.h"
#include "skiff/gtk/glib_handles.h"
#include "skiff/runtime.h"

namespace skiff::gtk {

// The last button press the webview saw; a drag starts from it.
struct ButtonPress {
  guint button = 0;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = 0;
};

class GtkWebviewWindow;

// What the signal handlers are given: the window, weakly, so a signal that
// arrives while the window is going away finds nothing.
struct SignalRelay {
  std::weak_ptr<GtkWebviewWindow> window;
};

class GtkWebviewWindow final : public NativeWindow {
 public:
  // Builds the window and starts loading its page. Main thread.
  static Result<std::shared_ptr<GtkWebviewWindow>> create(const WindowOptions& options,
                                                          const std::vector<std::string>& document_start_scripts,
                                                          NativeWindowCallbacks callbacks);
  ~GtkWebviewWindow() override;
  GtkWebviewWindow(const GtkWebviewWindow&) = delete;
  GtkWebviewWindow& operator=(const GtkWebviewWindow&) = delete;

  const std::string& label() const override { return label_; }

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<void> maximize() override;
  Result<void> toggle_maximize() override;
  Result<void> start_dragging() override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> close() override;

  Result<bool> is_maximized() override;
  Result<bool> is_minimized() override;
  Result<bool> is_visible() override;
  Result<PhysicalSize> inner_size() override;
  Result<std::optional<PhysicalPosition>> outer_position() override;
  Result<double> scale_factor() override;

  Result<std::vector<Monitor>> available_monitors() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::optional<Monitor>> primary_monitor() override;

  Result<void> navigate(const base::Url& url) override;
  Result<void> eval(const std::string& script) override;
  Result<std::string> url() override;

 private:
  GtkWebviewWindow(std::string label, NativeWindowCallbacks callbacks);

  void build_widgets(const WindowOptions& options, const std::vector<std::string>& document_start_scripts);
  void apply_geometry(const WindowOptions& options);
  void connect_window_signals();
  void connect_webview_signals();
  Result<void> check_alive() const;
  int scale() const;
  // False on Wayland, where a client never learns where its window is.
  bool position_known() const;

  // Window signals (window_signals.cpp).
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);

  // Webview signals (webview_signals.cpp).
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                                 gpointer self);
  static void on_uri_changed(WebKitWebView* view, GParamSpec* spec, gpointer self);
  static void on_script_message(WebKitUserContentManager* manager, compat::ScriptMessage* message, gpointer self);

  bool ask_new_window(const std::string& uri);
  void report_window_event(const WindowEvent& event);

  const std::string label_;
  NativeWindowCallbacks callbacks_;
  const std::thread::id main_thread_;

  // The GTK side, released on the main thread whichever thread drops the
  // last handle of this window.
  std::unique_ptr<SignalRelay> relay_;
  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<WebKitWebView> webview_;  // also held by window_; ours keeps it valid after destruction
  std::vector<SignalConnection> connections_;
  bool destroyed_ = false;

  // The address of the document now in the main frame: set when a load
  // commits and on same-document changes, never from a load still pending,
  // so a message from the old page is not credited to the page on its way.
  std::string document_uri_;
  bool load_pending_ = false;
  // The address of the main-frame load under way, reported when it finishes
  // (after a failure WebKit's own address may already be another one).
  std::string loading_uri_;
  // WebKit shows its error page for a failed load as a load of its own for
  // the same address; that one is not the page's load and is not reported.
  std::optional<std::string> error_page_expected_;
  bool error_page_loading_ = false;

  // The addresses the navigation hook handles. Until their rules are in
  // place nothing loads: the latest address asked for waits here.
  std::vector<NavigationClaim> claims_;
  bool rules_ready_ = false;
  std::optional<std::string> waiting_load_;
  // Claimed redirect targets since the main frame's load started (at most two).
  std::vector<std::string> claimed_redirects_;
  void load(const std::string& uri);
  void install_navigation_rules();
  void note_redirect(const std::string& uri);
  // The claimed address whose load the rules stopped, when it is known.
  std::optional<base::Url> blocked_target(const std::string& failing_uri);

  // A new-window navigation the hook allowed; the "create" that follows is
  // not asked again.
  bool new_window_allowed_ = false;

  // Set by a bring-forward until the loop's next turn (gtk_window.cpp).
  std::shared_ptr<bool> focus_requested_this_turn_ = std::make_shared<bool>(false);

  std::optional<ButtonPress> last_press_;
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
};

}  // namespace skiff::gtk
