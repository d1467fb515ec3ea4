// The launcher badge: com.canonical.Unity.LauncherEntry "Update" signals on
// the session bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "skiff/types.h"

// GLib and GTK types, named without their headers.
struct _GDBusConnection;

namespace skiff::gtk {

// "application://<identifier>.desktop"
std::string launcher_app_uri(const std::string& app_identifier);
// The object path the signal is sent from, under /com/canonical/unity/launcherentry/.
std::string launcher_object_path(const std::string& app_uri);

class LauncherBadge {
 public:
  explicit LauncherBadge(std::string app_identifier);
  LauncherBadge(const LauncherBadge&) = delete;
  LauncherBadge& operator=(const LauncherBadge&) = delete;
  ~LauncherBadge();

  // A count other than 0 is shown; nullopt or 0 hides it. Without a session
  // bus nothing is sent and the call succeeds.
  Result<void> set_count(std::optional<std::int64_t> count);

 private:
  std::string app_uri_;
  ::_GDBusConnection* connection_ = nullptr;  // owned, opened on first use
};

}  // namespace skiff::gtk
