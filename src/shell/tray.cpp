// The tray icon, its menu and the menu actions.
#include "shell/tray.h"

#include <vector>

#include "base/url.h"
#include "config/startup_context.h"
#include "shell/show_main_window.h"
#include "shell/start_url.h"

namespace shell {
namespace {

// The "{} 열기" / "{} 종료" labels: the product name, a space, the word.
std::string label_with_product(std::string_view product_name, std::string_view word) {
  std::string label(product_name);
  label += ' ';
  label += word;
  return label;
}

void log_out(const skiff::AppHandle& app) {
  show_main_window(app);
  auto window = app.get_webview_window("main");
  if (!window) return;
  std::string origin = console_origin();
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  auto logout = base::Url::parse(origin + "/logout");
  if (!logout) return;
  (void)window->navigate(*logout);
}

void quit(const skiff::AppHandle& app) {
  if (app.request_exit(0)) return;
  // The event loop is gone: clean up and end at once.
  app.cleanup_before_exit();
  app.exit(0);
}

}  // namespace

skiff::TrayIconBuilder new_tray_builder() { return skiff::TrayIconBuilder("mirva-tray"); }

skiff::Result<void> build_tray(const skiff::AppHandle& app, std::string_view product_name) {
  auto open = skiff::MenuItem::with_id(app, "mirva-open", label_with_product(product_name, "열기"), true, std::nullopt);
  if (!open) return std::unexpected(open.error());
  auto first_separator = skiff::Separator::create(app);
  if (!first_separator) return std::unexpected(first_separator.error());
  auto logout = skiff::MenuItem::with_id(app, "mirva-logout", "로그아웃", true, std::nullopt);
  if (!logout) return std::unexpected(logout.error());
  auto second_separator = skiff::Separator::create(app);
  if (!second_separator) return std::unexpected(second_separator.error());
  auto quit_item = skiff::MenuItem::with_id(app, "mirva-quit", label_with_product(product_name, "종료"), true, std::nullopt);
  if (!quit_item) return std::unexpected(quit_item.error());

  auto menu = skiff::Menu::with_items(
      app, {std::move(*open), *first_separator, std::move(*logout), *second_separator, std::move(*quit_item)});
  if (!menu) return std::unexpected(menu.error());

  auto builder = new_tray_builder();
  builder.menu(std::move(*menu)).tooltip(app.package_info().name).on_menu_event(forward_menu_event);
  if (const auto& icon = app.default_window_icon()) builder.icon(*icon);
  auto tray = builder.build(app);
  if (!tray) return std::unexpected(tray.error());
  return {};
}

void forward_menu_event(const skiff::AppHandle& app, const skiff::MenuEvent& event) {
  handle_menu_event(app, event.id);
}

void handle_menu_event(const skiff::AppHandle& app, std::string_view id) {
  if (id == "mirva-open") {
    show_main_window(app);
  } else if (id == "mirva-logout") {
    log_out(app);
  } else if (id == "mirva-quit") {
    quit(app);
  }
}

}  // namespace shell
