// Notifications through the desktop's notification server on the session
// bus (freedesktop's Desktop Notifications protocol), without waiting: every
// call is sent asynchronously and answered on the main thread. The sink
// keeps the ids of the notifications still open and forgets each when the
// server reports it closed, or when the server goes away.
#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "skiff/gtk/glib_handles.h"
#include "skiff/plugins/notification/icon_reference.h"
#include "skiff/plugins/notification/notification_sink.h"

namespace skiff::plugins::notification {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The bus's own default: the page's call settles when the server answers or this runs out.
constexpr int kCallTimeoutMs = -1;
// Shows waiting for the server at once. A page that calls faster than a
// stalled server answers is refused beyond this, instead of piling up calls
// (each holding its text) for as long as the server stays silent.
constexpr int kMaxWaiting = 32;

using ConnectionPtr = gtk::GObjectPtr<GDBusConnection>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The body for a server that reads markup: "&", "<" and ">" as entities,
// nothing else. Quotes need none in text, and numeric entities such as
// GLib's "&#39;" are not among the five that servers (GNOME Shell among
// them) take: they would show as typed.
std::string escaped_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string error_text(const gtk::GErrorPtr& error, const char* fallback) {
  return error ? std::string(error->message) : std::string(fallback);
}

class DbusSink;

// One show on its way: what to send, and whom to tell.
struct PendingShow {
  std::weak_ptr<DbusSink> sink;
  Notification notification;
  ShowDone done;
};
using PendingPtr = std::unique_ptr<PendingShow>;

// A weak reference to the sink as GLib's user data for signal and name callbacks.
struct SinkRef {
  std::weak_ptr<DbusSink> sink;
  static void free(gpointer data) { delete static_cast<SinkRef*>(data); }
};

class DbusSink : public NotificationSink, public std::enable_shared_from_this<DbusSink> {
 public:
  DbusSink() = default;
  DbusSink(const DbusSink&) = delete;
  DbusSink& operator=(const DbusSink&) = delete;
  ~DbusSink() override {
    if (!connection_) return;
    g_dbus_connection_signal_unsubscribe(connection_.get(), closed_subscription_);
    g_bus_unwatch_name(name_watch_);
  }

  Result<void> start(const Sender& sender) override {
    sender_ = sender;
    return {};
  }

  void show(const Notification& notification, ShowDone done) override {
    if (waiting_ >= kMaxWaiting) {
      done(std::unexpected(std::string("too many notifications are waiting for the notification server")));
      return;
    }
    ++waiting_;
    ShowDone counted = [weak = weak_from_this(), done = std::move(done)](Result<void> outcome) {
      if (auto sink = weak.lock()) --sink->waiting_;
      done(std::move(outcome));
    };
    auto pending = std::make_unique<PendingShow>(PendingShow{weak_from_this(), notification, std::move(counted)});
    if (connection_) {
      ask_capabilities(std::move(pending));
      return;
    }
    // The first show connects; no call of the sink waits for the bus.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &DbusSink::on_bus, pending.release());
  }

  void close_all() override {
    if (!connection_) return;
    for (const std::uint32_t id : open_) {
      // No callback: sent without asking for a reply.
      g_dbus_connection_call(connection_.get(), kBusName, kObjectPath, kInterface, "CloseNotification",
                             g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                             nullptr, nullptr);
    }
    open_.clear();
  }

 private:
  // The sink of a pending show; null once the show is told it has gone.
  static std::shared_ptr<DbusSink> sink_of(const PendingPtr& pending) {
    auto sink = pending->sink.lock();
    if (!sink) pending->done(std::unexpected(std::string("the desktop notification service has stopped")));
    return sink;
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    PendingPtr pending(static_cast<PendingShow*>(data));
    GError* raw = nullptr;
    ConnectionPtr connection(g_bus_get_finish(result, &raw));
    gtk::GErrorPtr error(raw);
    if (!connection) {
      pending->done(std::unexpected(error_text(error, "no session bus")));
      return;
    }
    auto sink = sink_of(pending);
    if (!sink) return;
    if (!sink->connection_) sink->adopt(std::move(connection));
    sink->ask_capabilities(std::move(pending));
  }

  // Follows the server: its closed notifications, and its going away.
  void adopt(ConnectionPtr connection) {
    connection_ = std::move(connection);
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        connection_.get(), kBusName, kInterface, "NotificationClosed", kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &DbusSink::on_closed, new SinkRef{weak_from_this()}, &SinkRef::free);
    name_watch_ = g_bus_watch_name_on_connection(connection_.get(), kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                 &DbusSink::on_server_gone, new SinkRef{weak_from_this()},
                                                 &SinkRef::free);
  }

  static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    auto sink = static_cast<SinkRef*>(data)->sink.lock();
    if (!sink || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    std::uint32_t id = 0;
    std::uint32_t reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    sink->open_.erase(id);
  }

  // A server that ended took its notifications along; the next one numbers
  // its own afresh, so old ids must never be closed there.
  static void on_server_gone(GDBusConnection*, const gchar*, gpointer data) {
    if (auto sink = static_cast<SinkRef*>(data)->sink.lock()) sink->open_.clear();
  }

  // Calls the server for the pending show; `answered` gets it back with the reply.
  void call(const char* method, GVariant* parameters, const GVariantType* reply_type, GAsyncReadyCallback answered,
            PendingPtr pending) {
    g_dbus_connection_call(connection_.get(), kBusName, kObjectPath, kInterface, method, parameters, reply_type,
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, answered, pending.release());
  }

  // The reply of a finished call; null once the show is told why it failed.
  static VariantPtr reply_of(GObject* source, GAsyncResult* result, const PendingPtr& pending, const char* fallback) {
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    gtk::GErrorPtr error(raw);
    if (!reply) pending->done(std::unexpected(error_text(error, fallback)));
    return reply;
  }

  // The server's capabilities first: whether the body is read as markup.
  void ask_capabilities(PendingPtr pending) {
    call("GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), &DbusSink::on_capabilities, std::move(pending));
  }

  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    PendingPtr pending(static_cast<PendingShow*>(data));
    VariantPtr reply = reply_of(source, result, pending, "no notification server");
    if (!reply) return;
    bool markup = false;
    VariantPtr capabilities(g_variant_get_child_value(reply.get(), 0));
    const gsize count = g_variant_n_children(capabilities.get());
    for (gsize i = 0; i < count && !markup; ++i) {
      const gchar* capability = nullptr;
      g_variant_get_child(capabilities.get(), i, "&s", &capability);
      markup = std::string_view(capability) == "body-markup";
    }
    auto sink = sink_of(pending);
    if (!sink) return;
    sink->send(std::move(pending), markup);
  }

  void send(PendingPtr pending, bool markup) {
    const Notification& notification = pending->notification;
    // The page's body is plain text; a server that reads markup is given it escaped.
    const std::string body = markup ? escaped_markup(notification.body) : notification.body;
    const std::string icon = icon_reference(notification.icon);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!sender_.desktop_entry.empty()) {
      g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(sender_.desktop_entry.c_str()));
    }
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", sender_.app_name.c_str(), 0U, icon.c_str(),
                                         notification.title.c_str(), body.c_str(), &actions, &hints, -1);
    call("Notify", parameters, G_VARIANT_TYPE("(u)"), &DbusSink::on_notified, std::move(pending));
  }

  static void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
    PendingPtr pending(static_cast<PendingShow*>(data));
    VariantPtr reply = reply_of(source, result, pending, "cannot show the notification");
    if (!reply) return;
    std::uint32_t id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    if (auto sink = pending->sink.lock()) sink->open_.insert(id);
    pending->done({});
  }

  Sender sender_;
  ConnectionPtr connection_;
  guint closed_subscription_ = 0;
  guint name_watch_ = 0;
  std::unordered_set<std::uint32_t> open_;  // ids the server has shown and not yet closed
  int waiting_ = 0;                         // shows not yet answered
};

}  // namespace

std::shared_ptr<NotificationSink> make_dbus_sink() { return std::make_shared<DbusSink>(); }

}  // namespace skiff::plugins::notification
