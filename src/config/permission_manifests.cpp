// The fifteen permission manifests, made from their command lists by the
// naming rule: an allow entry and a deny entry per command.
#include <algorithm>
#include <initializer_list>
#include <span>

#include "config/permission_manifest.h"

namespace config {
namespace {

using Names = std::initializer_list<std::string_view>;

std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// One manifest: its commands, and its default set given by the commands whose
// allow entries it lists (in stored order), or by full references.
struct ManifestTable {
  std::string_view name;
  Names commands;
  Names default_commands;
  Names default_references = {};
};

const ManifestTable kManifests[] = {
    {.name = "core",
     .commands = {},
     .default_commands = {},
     .default_references = {"core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"}},
    {.name = "core:app",
     .commands = {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
                  "fetch_data_store_identifiers", "identifier", "name", "register_listener", "remove_data_store",
                  "remove_listener", "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "version",
                  "skiff_version"},
     .default_commands = {"version", "name", "skiff_version", "identifier", "bundle_type", "register_listener",
                          "remove_listener", "supports_multiple_windows"}},
    {.name = "core:event",
     .commands = {"emit", "emit_to", "listen", "unlisten"},
     .default_commands = {"listen", "unlisten", "emit", "emit_to"}},
    {.name = "core:image",
     .commands = {"from_bytes", "from_path", "new", "rgba", "size"},
     .default_commands = {"new", "from_bytes", "from_path", "rgba", "size"}},
    {.name = "core:menu",
     .commands = {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                  "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                  "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     .default_commands = {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                          "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
                          "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
                          "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
    {.name = "core:path",
     .commands = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                  "resolve_directory"},
     .default_commands = {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                          "is_absolute"}},
    {.name = "core:resources", .commands = {"close"}, .default_commands = {"close"}},
    {.name = "core:tray",
     .commands = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                  "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                  "set_visible"},
     .default_commands = {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                          "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
                          "set_show_menu_on_left_click"}},
    {.name = "core:webview",
     .commands = {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
                  "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
                  "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
                  "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
                  "webview_size"},
     .default_commands = {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {.name = "core:window",
     .commands = {"activity_name", "available_monitors", "center", "close", "create", "current_monitor",
                  "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
                  "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
                  "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                  "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position",
                  "outer_size", "primary_monitor", "request_user_attention", "scale_factor", "scene_identifier",
                  "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
                  "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
                  "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled",
                  "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor", "set_icon",
                  "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
                  "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
                  "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme",
                  "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
                  "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
     .default_commands = {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                          "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                          "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
                          "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
                          "available_monitors", "cursor_position", "theme", "is_always_on_top", "activity_name",
                          "scene_identifier", "internal_toggle_maximize"}},
    {.name = "deep-link",
     .commands = {"get_current", "is_registered", "register", "unregister"},
     .default_commands = {"get_current"}},
    {.name = "notification",
     .commands = {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                  "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                  "register_action_types", "register_listener", "remove_active", "remove_listener",
                  "request_permission", "show"},
     .default_commands = {"is_permission_granted", "request_permission", "notify", "register_action_types",
                          "register_listener", "remove_listener", "cancel", "get_pending", "remove_active",
                          "get_active", "check_permissions", "show", "batch", "list_channels", "delete_channel",
                          "create_channel", "permission_state"}},
    {.name = "opener",
     .commands = {"open_path", "open_url", "reveal_item_in_dir"},
     // "default_urls" names the scope entry below, not a command.
     .default_commands = {"open_url", "reveal_item_in_dir", "default_urls"}},
    {.name = "updater",
     .commands = {"check", "download", "download_and_install", "install"},
     .default_commands = {"check", "download", "install", "download_and_install"}},
    {.name = "window-state",
     .commands = {"filename", "restore_state", "save_window_state"},
     .default_commands = {"filename", "restore_state", "save_window_state"}},
};

constexpr std::string_view kOpenerUrlPatterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// The opener's entry that carries its URL scope and names no command.
PermissionEntry opener_default_urls_entry() {
  PermissionEntry entry;
  entry.identifier = "allow-default-urls";
  std::vector<nlohmann::json> allow;
  for (std::string_view url : kOpenerUrlPatterns) {
    nlohmann::json object = nlohmann::json::object();
    object["url"] = std::string(url);
    allow.push_back(std::move(object));
  }
  entry.scope.allow = std::move(allow);
  return entry;
}

PermissionSet default_set(const ManifestTable& table) {
  PermissionSet set{.identifier = "default", .description = "", .permissions = {}};
  for (std::string_view reference : table.default_references) set.permissions.emplace_back(reference);
  for (std::string_view command : table.default_commands) set.permissions.push_back(allow_identifier(command));
  return set;
}

PermissionManifest build_manifest(const ManifestTable& table) {
  PermissionManifest manifest;
  manifest.defaultSet = default_set(table);
  std::vector<PermissionEntry> entries;
  if (table.name == "opener") entries.push_back(opener_default_urls_entry());
  for (std::string_view command : table.commands) entries.push_back(allow_entry(command));
  for (std::string_view command : table.commands) entries.push_back(deny_entry(command));
  std::sort(entries.begin(), entries.end(),
            [](const PermissionEntry& a, const PermissionEntry& b) { return a.identifier < b.identifier; });
  for (PermissionEntry& entry : entries) {
    std::string key = entry.identifier;
    insert_replacing(manifest.entries, std::move(key), std::move(entry));
  }
  return manifest;
}

}  // namespace

std::string allow_identifier(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + dashed(command); }

PermissionEntry allow_entry(std::string_view command) {
  PermissionEntry entry;
  entry.identifier = allow_identifier(command);
  entry.commands.allow.emplace_back(command);
  return entry;
}

PermissionEntry deny_entry(std::string_view command) {
  PermissionEntry entry;
  entry.identifier = deny_identifier(command);
  entry.commands.deny.emplace_back(command);
  return entry;
}

TextMap<PermissionManifest> build_permission_manifests() {
  TextMap<PermissionManifest> manifests;
  for (const ManifestTable& table : kManifests) insert_replacing(manifests, std::string(table.name), build_manifest(table));
  return manifests;
}

}  // namespace config
