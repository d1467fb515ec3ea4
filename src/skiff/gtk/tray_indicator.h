// The tray icon as an AppIndicator with a GtkMenu.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "skiff/gtk/icon_folder.h"
#include "skiff/runtime.h"

// GLib and GTK types, named without their headers.
struct _AppIndicator;
struct _GtkWidget;

namespace skiff::gtk {

using MenuClick = std::function<void(const std::string& item_id)>;

class TrayIndicator final : public NativeTray {
 public:
  // Main thread.
  static Result<std::shared_ptr<TrayIndicator>> create(const TrayIconBuilder& spec, MenuClick on_click);
  ~TrayIndicator() override;
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

  // Any thread: the indicator goes on the main thread.
  void remove() override;

  // For tests: what the indicator shows.
  struct Shown {
    std::string id;
    std::string title;
    std::string icon_name;
    std::string icon_theme_path;
    // One line per menu entry: the label, "(disabled)" after a disabled one,
    // "---" for a separator.
    std::vector<std::string> menu;
  };
  std::optional<Shown> shown() const;
  // Activates the menu item with the id, as a click would.
  bool activate(const std::string& item_id) const;

  // What an item's "activate" handler is given.
  struct ItemBinding {
    std::shared_ptr<const MenuClick> click;
    std::string id;
    ::_GtkWidget* item;
  };

 private:
  TrayIndicator() = default;
  Result<void> build(const TrayIconBuilder& spec);

  std::shared_ptr<const MenuClick> on_click_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  ::_AppIndicator* indicator_ = nullptr;  // owned
  ::_GtkWidget* menu_ = nullptr;           // owned (a sunk reference)
  std::vector<std::unique_ptr<ItemBinding>> bindings_;
  std::optional<IconFolder> icon_folder_;
  std::string id_;
};

}  // namespace skiff::gtk
