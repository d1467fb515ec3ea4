// Brings the main window to the front.
#include "shell/show_main_window.h"

namespace shell {

void show_main_window(const skiff::AppHandle& app) {
  auto window = app.get_webview_window("main");
  if (!window) return;
  // Each command's failure is ignored; the next is still given.
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace shell
