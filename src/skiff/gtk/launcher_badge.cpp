// The launcher badge: com.canonical.Unity.LauncherEntry "Update" signals on
// the session bus.
#include "skiff/gtk/launcher_badge.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>

#include "skiff/gtk/glib_handles.h"

namespace skiff::gtk {
namespace {

// A session bus is there when its address is named or the per-user socket
// exists; GIO would otherwise try to start one.
bool session_bus_available() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr || *runtime_dir == '\0') return false;
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(runtime_dir) / "bus", error);
}

}  // namespace

std::string launcher_app_uri(const std::string& app_identifier) { return "application://" + app_identifier + ".desktop"; }

std::string launcher_object_path(const std::string& app_uri) {
  // Object path elements allow only [A-Za-z0-9_]: the URI's FNV-1a hash stands for it.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : app_uri) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return "/com/canonical/unity/launcherentry/" + std::to_string(hash);
}

LauncherBadge::LauncherBadge(std::string app_identifier) : app_uri_(launcher_app_uri(app_identifier)) {}

LauncherBadge::~LauncherBadge() {
  if (connection_ != nullptr) g_object_unref(connection_);
}

Result<void> LauncherBadge::set_count(std::optional<std::int64_t> count) {
  if (connection_ == nullptr) {
    if (!session_bus_available()) return {};
    GError* raw_error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (connection_ == nullptr) return {};  // no bus to tell: nothing to show the badge on
  }
  const bool visible = count.has_value() && *count != 0;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible ? TRUE : FALSE));
  GError* raw_error = nullptr;
  const std::string path = launcher_object_path(app_uri_);
  const gboolean sent =
      g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                    g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), &raw_error);
  GErrorPtr error(raw_error);
  if (!sent) return std::unexpected(std::string(error ? error->message : "failed to send the launcher update"));
  return {};
}

}  // namespace skiff::gtk
