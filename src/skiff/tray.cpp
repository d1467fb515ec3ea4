// The tray icon builder: creates the icon through the runtime and keeps it
// in the application's list until the pre-exit clean-up.
#include "skiff/tray.h"

#include <atomic>

#include "skiff/app_core.h"

namespace skiff {
namespace {

std::string generated_tray_id() {
  static std::atomic<unsigned> next{1};
  return "skiff-tray-" + std::to_string(next.fetch_add(1));
}

}  // namespace

TrayIconBuilder::TrayIconBuilder(std::string id) : id_(id.empty() ? generated_tray_id() : std::move(id)) {}

TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
  menu_ = std::move(menu);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::tooltip(std::string tooltip) {
  tooltip_ = std::move(tooltip);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::icon(Image icon) {
  icon_ = std::move(icon);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuListener listener) {
  listener_ = std::move(listener);
  return *this;
}

Result<TrayIcon> TrayIconBuilder::build(const AppHandle& app) {
  std::weak_ptr<detail::AppCore> weak = app.core();
  auto on_click = [weak](const std::string& item_id) {
    if (auto core = weak.lock()) core->dispatch_menu_event(AppHandle(core), item_id);
  };
  auto tray = app.core()->runtime->create_tray(*this, std::move(on_click));
  if (!tray) return std::unexpected(tray.error());
  {
    std::lock_guard lock(app.core()->trays_mutex);
    app.core()->trays.push_back(std::move(*tray));
  }
  if (listener_) app.add_menu_listener(listener_);
  return TrayIcon(id_);
}

}  // namespace skiff
