// The tray icon as an AppIndicator with a GtkMenu; clicks on items go to the
// callback with the item's id, on the main thread.
#include "skiff/gtk/tray_indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>

#include "skiff/gtk/main_loop.h"

namespace skiff::gtk {

namespace {

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<TrayIndicator::ItemBinding*>(data);
  // A copy: the callback may remove the tray and with it the binding.
  const auto click = binding->click;
  const std::string id = binding->id;
  if (click && *click) (*click)(id);
}

unsigned next_icon_serial() {
  static std::atomic<unsigned> serial{0};
  return ++serial;
}

}  // namespace

Result<std::shared_ptr<TrayIndicator>> TrayIndicator::create(const TrayIconBuilder& spec, MenuClick on_click) {
  std::shared_ptr<TrayIndicator> tray(new TrayIndicator());
  tray->on_click_ = std::make_shared<const MenuClick>(std::move(on_click));
  if (auto built = tray->build(spec); !built) return std::unexpected(built.error());
  return tray;
}

Result<void> TrayIndicator::build(const TrayIconBuilder& spec) {
  id_ = spec.id();
  std::string icon_name;
  if (const auto& image = spec.icon_value()) {
    auto folder = IconFolder::create();
    if (!folder) return std::unexpected(folder.error());
    icon_name = icon_name_for(id_, next_icon_serial());
    if (auto written = folder->write_png(icon_name, *image); !written) return written;
    icon_folder_.emplace(std::move(*folder));
  }

  indicator_ = app_indicator_new(id_.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator_ == nullptr) return std::unexpected("failed to create the tray icon");
  if (icon_folder_) {
    app_indicator_set_icon_theme_path(indicator_, icon_folder_->path().c_str());
    app_indicator_set_icon_full(indicator_, icon_name.c_str(), spec.tooltip_value().value_or("").c_str());
  }
  if (const auto& tooltip = spec.tooltip_value()) app_indicator_set_title(indicator_, tooltip->c_str());

  menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  if (const auto& menu = spec.menu_value()) {
    for (const MenuEntry& entry : menu->entries) {
      if (const auto* item = std::get_if<MenuItem>(&entry)) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item->label.c_str());
        gtk_widget_set_sensitive(widget, item->enabled ? TRUE : FALSE);
        auto binding = std::make_unique<ItemBinding>(ItemBinding{on_click_, item->id, widget});
        g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), binding.get());
        bindings_.push_back(std::move(binding));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
      } else {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
      }
    }
  }
  gtk_widget_show_all(menu_);
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

TrayIndicator::~TrayIndicator() { remove(); }

namespace {

// What a removed tray leaves for the main thread to release.
struct TrayRemains {
  AppIndicator* indicator;
  GtkWidget* menu;
  std::vector<std::unique_ptr<TrayIndicator::ItemBinding>> bindings;
  std::optional<IconFolder> icon_folder;

  void release() {
    if (indicator != nullptr) {
      app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator);
    }
    if (menu != nullptr) {
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
    bindings.clear();  // no item is left to activate them
    icon_folder.reset();
  }
};

}  // namespace

void TrayIndicator::remove() {
  if (indicator_ == nullptr && menu_ == nullptr) return;
  auto remains = std::make_shared<TrayRemains>(TrayRemains{std::exchange(indicator_, nullptr),
                                                           std::exchange(menu_, nullptr), std::move(bindings_),
                                                           std::move(icon_folder_)});
  bindings_.clear();
  icon_folder_.reset();
  run_on_main_thread(main_thread_, [remains] { remains->release(); });
}

std::optional<TrayIndicator::Shown> TrayIndicator::shown() const {
  if (indicator_ == nullptr) return std::nullopt;
  Shown shown;
  shown.id = app_indicator_get_id(indicator_) ? app_indicator_get_id(indicator_) : "";
  shown.title = app_indicator_get_title(indicator_) ? app_indicator_get_title(indicator_) : "";
  shown.icon_name = app_indicator_get_icon(indicator_) ? app_indicator_get_icon(indicator_) : "";
  shown.icon_theme_path = app_indicator_get_icon_theme_path(indicator_) ? app_indicator_get_icon_theme_path(indicator_) : "";
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
  for (GList* link = children; link != nullptr; link = link->next) {
    GtkWidget* child = GTK_WIDGET(link->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(child)) {
      shown.menu.emplace_back("---");
      continue;
    }
    std::string line = gtk_menu_item_get_label(GTK_MENU_ITEM(child));
    if (!gtk_widget_get_sensitive(child)) line += " (disabled)";
    shown.menu.push_back(std::move(line));
  }
  g_list_free(children);
  return shown;
}

bool TrayIndicator::activate(const std::string& item_id) const {
  for (const auto& binding : bindings_) {
    if (binding->id == item_id) {
      gtk_menu_item_activate(GTK_MENU_ITEM(binding->item));
      return true;
    }
  }
  return false;
}

}  // namespace skiff::gtk
