// The builder of webview windows.
#pragma once

#include <string>

#include "skiff/app.h"
#include "skiff/window.h"

namespace skiff {

class WebviewWindowBuilder {
 public:
  WebviewWindowBuilder(const AppHandle& app, std::string label, base::Url url);

  WebviewWindowBuilder& title(std::string title);
  WebviewWindowBuilder& inner_size(double width, double height);
  WebviewWindowBuilder& min_inner_size(double width, double height);
  WebviewWindowBuilder& visible(bool visible);
  WebviewWindowBuilder& maximized(bool maximized);
  WebviewWindowBuilder& fullscreen(bool fullscreen);
  WebviewWindowBuilder& center();
  WebviewWindowBuilder& user_agent(std::string user_agent);
  WebviewWindowBuilder& initialization_script_for_main_only(std::string script);
  WebviewWindowBuilder& on_navigation(std::vector<NavigationClaim> claims, NavigationHook hook);
  WebviewWindowBuilder& on_new_window(NewWindowHook hook);
  WebviewWindowBuilder& on_page_load(PageLoadHook hook);

  const WindowOptions& options() const { return options_; }

  // Creates the window and its webview; must run on the main thread.
  Result<WebviewWindow> build();

 private:
  AppHandle app_;
  WindowOptions options_;
};

}  // namespace skiff
