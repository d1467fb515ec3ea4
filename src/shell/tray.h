// The tray icon, its menu and the menu actions.
#pragma once

#include <string>
#include <string_view>

#include "skiff/app.h"
#include "skiff/tray.h"

namespace shell {

// A tray icon builder with the id "mirva-tray" and the shell's defaults.
skiff::TrayIconBuilder new_tray_builder();

// Builds the menu (open, log out, quit) and the tray icon.
skiff::Result<void> build_tray(const skiff::AppHandle& app, std::string_view product_name);

// The menu-event listener: hands the clicked item's id to handle_menu_event.
void forward_menu_event(const skiff::AppHandle& app, const skiff::MenuEvent& event);

// Carries out the action of one menu item; unknown ids do nothing.
void handle_menu_event(const skiff::AppHandle& app, std::string_view id);

}  // namespace shell
