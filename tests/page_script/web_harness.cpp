// The WebKitGTK test harness for the page script.
#include "web_harness.h"

namespace page_script_test {

WebHarness::WebHarness(const std::vector<std::string>& scripts) : loop_(g_main_loop_new(nullptr, FALSE)) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  for (const auto& source : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content.get()));
  window_ = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
  policy_handler_ = g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

WebHarness::~WebHarness() {
  g_signal_handler_disconnect(view_, policy_handler_);
  g_signal_handler_disconnect(view_, load_handler_);
  gtk_widget_destroy(window_);
}

gboolean WebHarness::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self_ptr) {
  auto* self = static_cast<WebHarness*>(self_ptr);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  if (self->allow_next_) {
    self->allow_next_ = false;
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string entry = webkit_uri_request_get_uri(request);
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) entry = "reload " + entry;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) entry = "new-window " + entry;
  self->navigations_.push_back(entry);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebHarness::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<WebHarness*>(self_ptr);
  if (event == WEBKIT_LOAD_FINISHED && self->loading_) {
    self->loading_ = false;
    g_main_loop_quit(self->loop_.get());
  }
}

bool WebHarness::load(const std::string& html, const std::string& base_uri) {
  loading_ = true;
  allow_next_ = true;
  webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str());
  const guint timeout = g_timeout_add(10000, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop_.get());
  g_main_loop_run(loop_.get());
  const bool loaded = !loading_;
  if (loaded) g_source_remove(timeout);
  navigations_.clear();
  return loaded;
}

std::string WebHarness::eval(const std::string& script) {
  struct Pending {
    GMainLoop* loop;
    std::string result;
  } pending{loop_.get(), {}};
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          p->result = text ? text : "";
          g_free(text);
          g_object_unref(value);
        } else {
          p->result = std::string("error: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        }
        g_main_loop_quit(p->loop);
      },
      &pending);
  g_main_loop_run(loop_.get());
  return pending.result;
}

void WebHarness::pump(unsigned milliseconds) {
  g_timeout_add(milliseconds, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop_.get());
  g_main_loop_run(loop_.get());
}

}  // namespace page_script_test
