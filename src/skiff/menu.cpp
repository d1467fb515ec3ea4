// Menu items, separators and menus: plain values the tray hands to the runtime.
#include "skiff/menu.h"

namespace skiff {

Result<MenuItem> MenuItem::with_id(const AppHandle&, std::string id, std::string label, bool enabled,
                                   std::optional<std::string> accelerator) {
  return MenuItem{std::move(id), std::move(label), enabled, std::move(accelerator)};
}

Result<Separator> Separator::create(const AppHandle&) { return Separator{}; }

Result<Menu> Menu::with_items(const AppHandle&, std::vector<MenuEntry> entries) {
  return Menu{std::move(entries)};
}

}  // namespace skiff
