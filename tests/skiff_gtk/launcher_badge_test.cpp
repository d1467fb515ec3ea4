// The launcher badge: the com.canonical.Unity.LauncherEntry "Update" signal
// as a listener on the session bus receives it.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "gtk_app_harness.h"
#include "skiff/gtk/gtk_runtime.h"
#include "skiff/gtk/launcher_badge.h"

namespace skiff_gtk_test {
namespace {

struct ReceivedUpdate {
  std::string path;
  std::string body;  // the parameters, printed by GVariant
};

// A connection of its own to the session bus that records Update signals.
class UpdateListener {
 public:
  UpdateListener() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (connection_ == nullptr) return;
    subscription_ = g_dbus_connection_signal_subscribe(connection_, nullptr, "com.canonical.Unity.LauncherEntry",
                                                       "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                       on_signal, this, nullptr);
    // The match rule is in place once the bus has answered a round trip.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~UpdateListener() {
    if (connection_ != nullptr) {
      g_dbus_connection_signal_unsubscribe(connection_, subscription_);
      g_object_unref(connection_);
    }
  }
  bool ok() const { return connection_ != nullptr; }

  std::optional<ReceivedUpdate> next(int timeout_ms = 5000) {
    received_.reset();
    bool timed_out = false;
    const guint timer = g_timeout_add(static_cast<guint>(timeout_ms), on_timeout, &timed_out);
    while (!received_ && !timed_out) g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(timer);
    return received_;
  }

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    gchar* printed = g_variant_print(parameters, TRUE);
    static_cast<UpdateListener*>(data)->received_ = ReceivedUpdate{path, printed};
    g_free(printed);
  }
  static gboolean on_timeout(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }

  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
  std::optional<ReceivedUpdate> received_;
};

TEST(LauncherBadgeTest, SendsCountAndVisibilityForTheDesktopEntry) {
  use_private_home();
  UpdateListener listener;
  ASSERT_TRUE(listener.ok()) << "no session bus: run the test under dbus-run-session";
  auto runtime = skiff::gtk::make_runtime("desk.test.app");
  const std::string uri = "application://desk.test.app.desktop";
  const std::string path = skiff::gtk::launcher_object_path(uri);
  EXPECT_TRUE(path.starts_with("/com/canonical/unity/launcherentry/"));
  EXPECT_TRUE(g_variant_is_object_path(path.c_str()));

  struct Case {
    std::optional<std::int64_t> count;
    std::string body;
  };
  const Case cases[] = {
      {5, "('" + uri + "', {'count': <int64 5>, 'count-visible': <true>})"},
      {std::nullopt, "('" + uri + "', {'count': <int64 0>, 'count-visible': <false>})"},
      {0, "('" + uri + "', {'count': <int64 0>, 'count-visible': <false>})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(runtime->set_badge_count(c.count).has_value());
    auto update = listener.next();
    ASSERT_TRUE(update.has_value()) << "no Update signal for count " << c.count.value_or(-1);
    EXPECT_EQ(update->path, path);
    EXPECT_EQ(update->body, c.body);
  }
}

TEST(LauncherBadgeTest, WithoutASessionBusNothingIsSentAndNothingFails) {
  use_private_home();  // a runtime folder without a bus socket
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved_address = saved != nullptr ? saved : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  skiff::gtk::LauncherBadge badge("desk.test.app");
  EXPECT_TRUE(badge.set_count(3).has_value());
  if (saved != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", saved_address.c_str(), 1);
}

}  // namespace
}  // namespace skiff_gtk_test
