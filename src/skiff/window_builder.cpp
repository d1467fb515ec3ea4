// The webview window builder: the document-start scripts, the callbacks
// that route the backend's reports to hooks, plugins and the bridge, and
// the window registry.
#include "skiff/window_builder.h"

#include "skiff/app_core.h"

namespace skiff {
namespace {

using detail::AppCore;
using detail::WindowRecord;

// Callbacks hold the core and the record weakly: the backend's window must
// not keep the application alive.
NativeWindowCallbacks route_callbacks(std::weak_ptr<AppCore> weak_core, std::weak_ptr<WindowRecord> weak_record) {
  NativeWindowCallbacks callbacks;
  callbacks.on_navigation = [weak_record](const base::Url& target) {
    auto record = weak_record.lock();
    if (!record || !record->on_navigation) return true;
    return record->on_navigation(target);
  };
  callbacks.on_new_window = [weak_record](const base::Url& url, NewWindowFeatures features) {
    auto record = weak_record.lock();
    if (!record || !record->on_new_window) return NewWindowResponse::Deny;
    return record->on_new_window(url, features);
  };
  callbacks.on_page_load = [weak_record](PageLoadEvent event, const std::string& url) {
    auto record = weak_record.lock();
    if (!record || !record->window || !record->on_page_load) return;
    record->on_page_load(*record->window, PageLoadPayload{url, event});
  };
  callbacks.on_window_event = [weak_core, weak_record](const WindowEvent& event) {
    auto core = weak_core.lock();
    auto record = weak_record.lock();
    if (!core || !record || !record->window) return;
    const AppHandle app(core);
    const WebviewWindow window = *record->window;
    for (const auto& plugin : core->plugins) plugin->on_window_event(app, window, event);
    if (std::holds_alternative<WindowDestroyed>(event)) {
      // The last window gone ends the event loop.
      if (core->remove_window(record->label)) core->runtime->quit(0);
    }
  };
  callbacks.on_bridge_message = [weak_core, weak_record](const std::string& body, const std::string& caller_url,
                                                          BridgeReply reply) {
    auto core = weak_core.lock();
    auto record = weak_record.lock();
    if (!core || !record || !record->window) return;
    detail::handle_bridge_message(AppHandle(core), *record->window, body, caller_url, reply);
  };
  return callbacks;
}

}  // namespace

WebviewWindowBuilder::WebviewWindowBuilder(const AppHandle& app, std::string label, base::Url url) : app_(app) {
  options_.label = std::move(label);
  options_.url = std::move(url);
}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
  options_.title = std::move(title);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
  options_.inner_size = LogicalSize{width, height};
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(double width, double height) {
  options_.min_inner_size = LogicalSize{width, height};
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::visible(bool visible) {
  options_.visible = visible;
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::maximized(bool maximized) {
  options_.maximized = maximized;
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::fullscreen(bool fullscreen) {
  options_.fullscreen = fullscreen;
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::center() {
  options_.centered = true;
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::user_agent(std::string user_agent) {
  options_.user_agent = std::move(user_agent);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::initialization_script_for_main_only(std::string script) {
  options_.main_frame_scripts.push_back(std::move(script));
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(std::vector<NavigationClaim> claims, NavigationHook hook) {
  options_.navigation_claims = std::move(claims);
  options_.on_navigation = std::move(hook);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_new_window(NewWindowHook hook) {
  options_.on_new_window = std::move(hook);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_page_load(PageLoadHook hook) {
  options_.on_page_load = std::move(hook);
  return *this;
}

Result<WebviewWindow> WebviewWindowBuilder::build() {
  const auto& core = app_.core();
  if (core->find_window(options_.label)) {
    return std::unexpected("a webview with label `" + options_.label + "` already exists");
  }

  // Every plugin's page scripts, then the window's own (the bridge comes first, from the backend).
  std::vector<std::string> scripts;
  for (const auto& plugin : core->plugins) {
    for (auto& script : plugin->page_scripts()) scripts.push_back(std::move(script));
  }
  for (const auto& script : options_.main_frame_scripts) scripts.push_back(script);

  auto record = std::make_shared<WindowRecord>();
  record->label = options_.label;
  record->on_navigation = options_.on_navigation;
  record->on_new_window = options_.on_new_window;
  record->on_page_load = options_.on_page_load;

  // The backend gets the options without the hooks: it reports through the callbacks.
  WindowOptions native_options = options_;
  native_options.on_navigation = nullptr;
  native_options.on_new_window = nullptr;
  native_options.on_page_load = nullptr;
  native_options.icon = core->default_window_icon;
  native_options.page_bridge = PageBridge{detail::bridge_script(), core->invoke_key};

  auto native = core->runtime->create_window(native_options, std::move(scripts), route_callbacks(core, record));
  if (!native) return std::unexpected(native.error());

  record->window = WebviewWindow(std::move(*native), core->runtime);
  const WebviewWindow window = *record->window;
  core->add_window(std::move(record));
  for (const auto& plugin : core->plugins) plugin->on_window_created(app_, window);
  return window;
}

}  // namespace skiff
