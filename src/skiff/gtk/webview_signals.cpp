// A skiff window on GTK: the webview's signals, turned into the window's
// hooks (navigations, new windows, page loads) and bridge messages.
#include "skiff/gtk/gtk_window.h"

#include <utility>

#include "skiff/gtk/main_loop.h"
#include "skiff/gtk/page_call_messages.h"

namespace skiff::gtk {
namespace {

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// WebKit's policy error for a load its content rules blocked (it names
// no constant for it).
constexpr int kBlockedByContentRules = 104;

bool same_origin(const std::string& a, const std::string& b) {
  auto first = base::Url::parse(a);
  auto second = base::Url::parse(b);
  return first && second && first->origin() == second->origin() && first->origin() != "null";
}

// A window the page opened with the new-window hook's consent: a plain
// window around the related webview, shown when the page is ready and
// destroyed when the page closes it.
void show_when_ready(WebKitWebView*, gpointer window) { gtk_widget_show_all(GTK_WIDGET(window)); }
void destroy_on_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

GtkWidget* open_related_window(WebKitWebView* opener) {
  GtkWidget* view = webkit_web_view_new_with_related_view(opener);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(show_when_ready), window);
  g_signal_connect(view, "close", G_CALLBACK(destroy_on_close), window);
  return view;
}

}  // namespace

void GtkWebviewWindow::connect_webview_signals() {
  WebKitWebView* view = webview_.get();
  connections_.emplace_back(view, g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), relay_.get()));
  connections_.emplace_back(view, g_signal_connect(view, "create", G_CALLBACK(on_create), relay_.get()));
  connections_.emplace_back(view, g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), relay_.get()));
  connections_.emplace_back(view, g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), relay_.get()));
  connections_.emplace_back(view, g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), relay_.get()));
  connections_.emplace_back(
      view, g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), relay_.get()));
}

bool GtkWebviewWindow::ask_new_window(const std::string& uri) {
  auto url = base::Url::parse(uri);
  if (!url || !callbacks_.on_new_window) return false;
  return callbacks_.on_new_window(*url, NewWindowFeatures{}) == NewWindowResponse::Allow;
}

void GtkWebviewWindow::note_redirect(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  auto url = base::Url::parse(uri != nullptr ? uri : "");
  if (!url || !is_claimed(claims_, *url)) return;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* dest = headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  // Bounded: a page's frames may redirect without end while the main frame
  // loads; the latest are kept.
  constexpr std::size_t kKept = 16;
  if (claimed_redirects_.size() == kKept) claimed_redirects_.erase(claimed_redirects_.begin());
  claimed_redirects_.push_back(NotedRedirect{url->href(), redirect_destination(dest)});
}

std::optional<base::Url> GtkWebviewWindow::blocked_target(const std::string& failing_uri) {
  const auto redirects = std::exchange(claimed_redirects_, {});
  auto url = base::Url::parse(failing_uri);
  if (url && is_claimed(claims_, *url)) return std::move(*url);
  // Stopped at a redirect, whose target WebKit does not report.
  const auto target = main_frame_redirect(redirects);
  auto redirect = target ? base::Url::parse(*target) : std::unexpected(std::string());
  if (!redirect) return std::nullopt;
  return std::move(*redirect);
}

gboolean GtkWebviewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return FALSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // This decision comes for every frame alike and does not say which
      // one navigates; the navigation rules stop the main frame's loads of
      // claimed addresses, and on_load_failed hands them to the hook. A
      // load stopped at a redirect fails with its first address, so the
      // claimed redirect targets are noted here, with what the request says
      // of its destination (main_frame_redirect.h).
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (webkit_navigation_action_is_redirect(action)) {
        self->note_redirect(webkit_navigation_action_get_request(action));
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (self->ask_new_window(request_uri(action))) {
        self->new_window_allowed_ = true;
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* GtkWebviewWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return nullptr;
  const bool allowed = std::exchange(self->new_window_allowed_, false) || self->ask_new_window(request_uri(action));
  return allowed ? open_related_window(view) : nullptr;
}

void GtkWebviewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->claimed_redirects_.clear();
      self->load_pending_ = true;
      self->loading_uri_ = current_uri(view);
      if (self->error_page_expected_ == self->loading_uri_) {
        self->error_page_expected_.reset();
        self->error_page_loading_ = true;
        break;
      }
      self->error_page_expected_.reset();
      if (self->callbacks_.on_page_load) self->callbacks_.on_page_load(PageLoadEvent::Started, self->loading_uri_);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      self->loading_uri_ = current_uri(view);
      break;
    case WEBKIT_LOAD_COMMITTED:
      self->load_pending_ = false;
      self->loading_uri_ = current_uri(view);
      self->document_uri_ = self->loading_uri_;
      break;
    case WEBKIT_LOAD_FINISHED: {
      // Also after a failed load (WebKit reports "load-failed" first). A load
      // that failed before committing left the old document in place, and
      // with it the old address.
      self->load_pending_ = false;
      const std::string finished = std::exchange(self->loading_uri_, std::string());
      if (std::exchange(self->error_page_loading_, false)) break;
      if (self->callbacks_.on_page_load) {
        self->callbacks_.on_page_load(PageLoadEvent::Finished, finished.empty() ? self->document_uri_ : finished);
      }
      break;
    }
  }
}

gboolean GtkWebviewWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                          gpointer data) {
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return FALSE;
  // The main frame's load of a claimed address, stopped by the navigation
  // rules before its request left: the hook's to handle, and the page stays.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByContentRules) && failing_uri != nullptr) {
    if (auto target = self->blocked_target(failing_uri)) {
      if (self->callbacks_.on_navigation) (void)self->callbacks_.on_navigation(*target);
    }
    return TRUE;
  }
  const bool shows_error_page =
      !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
      !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
  if (shows_error_page && failing_uri != nullptr) self->error_page_expected_ = std::string(failing_uri);
  return FALSE;  // WebKit shows its error page
}

void GtkWebviewWindow::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  // Same-document changes (history.pushState, fragments) keep the origin;
  // the address of a load that has not committed yet is never taken.
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return;
  const std::string uri = current_uri(view);
  if (!self->load_pending_ && same_origin(uri, self->document_uri_)) self->document_uri_ = uri;
}

gboolean GtkWebviewWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), page_call::kCallName) != 0) return FALSE;
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self || !self->callbacks_.on_bridge_message) return TRUE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_call::kCallType))) return TRUE;
  const char* body = nullptr;
  const char* caller = nullptr;
  g_variant_get(parameters, "(&s&s)", &body, &caller);
  // The reply goes back to the frame's document that asked, once, from the
  // main thread whichever thread answers.
  auto held = std::make_shared<GObjectPtr<WebKitUserMessage>>(WEBKIT_USER_MESSAGE(g_object_ref(message)));
  const std::thread::id main_thread = self->main_thread_;
  BridgeReply reply = [held, main_thread](bool ok, const std::string& value_json) {
    run_on_main_thread(main_thread, [held, ok, value_json] {
      if (!*held) return;
      GObjectPtr<WebKitUserMessage> asked = std::move(*held);
      webkit_user_message_send_reply(
          asked.get(), webkit_user_message_new(page_call::kAnswerName,
                                               g_variant_new(page_call::kAnswerType, ok, value_json.c_str())));
    });
  };
  self->callbacks_.on_bridge_message(body, caller, reply);
  return TRUE;
}

}  // namespace skiff::gtk
