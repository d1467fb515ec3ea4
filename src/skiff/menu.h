// Menus: items with ids, separators, and the menu that holds them.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "skiff/types.h"

namespace skiff {

class AppHandle;

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;

  static Result<MenuItem> with_id(const AppHandle& app, std::string id, std::string label, bool enabled,
                                  std::optional<std::string> accelerator);
};

struct Separator {
  static Result<Separator> create(const AppHandle& app);
};

using MenuEntry = std::variant<MenuItem, Separator>;

struct Menu {
  std::vector<MenuEntry> entries;

  static Result<Menu> with_items(const AppHandle& app, std::vector<MenuEntry> entries);
};

// A click on a menu item, delivered on the main thread.
struct MenuEvent {
  std::string id;
};

}  // namespace skiff
