// The tray icon: built once, then kept by the application until the
// pre-exit clean-up removes it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "skiff/app.h"
#include "skiff/menu.h"
#include "skiff/types.h"

namespace skiff {

using MenuListener = std::function<void(const AppHandle& app, const MenuEvent& event)>;

// The handle a build returns; the icon stays when the handle is dropped.
class TrayIcon {
 public:
  explicit TrayIcon(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }

 private:
  std::string id_;
};

class TrayIconBuilder {
 public:
  // An id of the caller's choice (a generated one when empty).
  explicit TrayIconBuilder(std::string id);

  TrayIconBuilder& menu(Menu menu);
  TrayIconBuilder& tooltip(std::string tooltip);
  TrayIconBuilder& icon(Image icon);
  // Joins the application-wide list of menu listeners.
  TrayIconBuilder& on_menu_event(MenuListener listener);

  // Must run on the main thread.
  Result<TrayIcon> build(const AppHandle& app);

  // What the builder holds (read by backends and tests).
  const std::string& id() const { return id_; }
  const std::optional<Menu>& menu_value() const { return menu_; }
  const std::optional<std::string>& tooltip_value() const { return tooltip_; }
  const std::optional<Image>& icon_value() const { return icon_; }

 private:
  std::string id_;
  std::optional<Menu> menu_;
  std::optional<std::string> tooltip_;
  std::optional<Image> icon_;
  MenuListener listener_;
};

}  // namespace skiff
