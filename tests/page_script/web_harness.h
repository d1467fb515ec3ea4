// A WebKitGTK view that loads local pages with the page script injected at
// document start, records the navigations it is asked for (and refuses
// them), and evaluates check scripts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

namespace page_script_test {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

class WebHarness {
 public:
  // `scripts` run at document start in the top frame, in order.
  explicit WebHarness(const std::vector<std::string>& scripts);
  WebHarness(const WebHarness&) = delete;
  WebHarness& operator=(const WebHarness&) = delete;
  ~WebHarness();

  // Loads the markup as the document at `base_uri` and waits for the load.
  bool load(const std::string& html, const std::string& base_uri);
  // Evaluates the script in the page and gives its value as text.
  std::string eval(const std::string& script);
  // Runs the main loop for a while, so page timers and observers run.
  void pump(unsigned milliseconds);

  // Navigations the page asked for after its own load, refused.
  const std::vector<std::string>& navigations() const { return navigations_; }
  void clear_navigations() { navigations_.clear(); }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  GtkWidget* window_ = nullptr;  // owns the view
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  bool loading_ = false;
  bool allow_next_ = false;
  std::vector<std::string> navigations_;
  gulong policy_handler_ = 0;
  gulong load_handler_ = 0;
};

}  // namespace page_script_test
