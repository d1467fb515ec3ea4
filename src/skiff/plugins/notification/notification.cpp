// The notification plugin's commands.
#include "skiff/plugins/notification/notification.h"

#include "config/startup_context.h"
#include "skiff/app.h"
#include "skiff/plugins/notification/notification_text.h"

namespace skiff::plugins::notification {
namespace {

enum class Presence { Required, Optional };

Result<std::string> text_field(const nlohmann::json& options, const char* key, Presence presence) {
  const auto found = options.find(key);
  if (found == options.end() || found->is_null()) {
    if (presence == Presence::Required) return std::unexpected("invalid args `options` for command `notify`: missing field `" + std::string(key) + "`");
    return std::string();
  }
  if (!found->is_string()) {
    return std::unexpected("invalid args `options` for command `notify`: `" + std::string(key) + "` must be a string");
  }
  // A notification's text ends at a NUL on every desktop: what follows would
  // be lost while the page is told it was shown.
  if (found->get_ref<const std::string&>().find('\0') != std::string::npos) {
    return std::unexpected("invalid args `options` for command `notify`: `" + std::string(key) +
                           "` must not contain a NUL character");
  }
  return found->get<std::string>();
}

// {"options": {...}} or the options themselves.
Result<Notification> notification_from_args(const nlohmann::json& args) {
  if (!args.is_object()) return std::unexpected("invalid args for command `notify`: expected an object");
  const auto nested = args.find("options");
  const nlohmann::json& options = (nested != args.end() && nested->is_object()) ? *nested : args;
  auto title = text_field(options, "title", Presence::Required);
  if (!title) return std::unexpected(title.error());
  auto body = text_field(options, "body", Presence::Optional);
  if (!body) return std::unexpected(body.error());
  Notification notification{bounded_text(*title, kMaxTitleBytes), bounded_text(*body, kMaxBodyBytes), std::nullopt};
  if (const auto icon = options.find("icon"); icon != options.end() && !icon->is_null()) {
    if (!icon->is_string()) return std::unexpected("invalid args `options` for command `notify`: `icon` must be a string");
    notification.icon = icon->get<std::string>();
  }
  return notification;
}

class NotificationPlugin : public Plugin {
 public:
  explicit NotificationPlugin(std::shared_ptr<NotificationSink> sink) : sink_(std::move(sink)) {}

  std::string_view name() const override { return "notification"; }

  Result<void> initialize(const AppHandle& app, const nlohmann::json&) override {
    // A desktop without a notification service still starts; `notify` then reports it.
    started_ = sink_->start(Sender{app.package_info().name, app.identifier()});
    return {};
  }

  // "notify" waits for the desktop's answer; nothing else waits meanwhile.
  bool invoke_later(const AppHandle&, const InvokeRequest& request, InvokeResponder respond) override {
    if (request.command != "notify") return false;
    if (!started_) {
      respond(std::unexpected(started_.error()));
      return true;
    }
    auto notification = notification_from_args(request.args);
    if (!notification) {
      respond(std::unexpected(notification.error()));
      return true;
    }
    sink_->show(*notification, [respond = std::move(respond)](Result<void> shown) {
      if (!shown) {
        respond(std::unexpected(shown.error()));
      } else {
        respond(nlohmann::json(nullptr));
      }
    });
    return true;
  }

  std::optional<Result<nlohmann::json>> invoke(const AppHandle&, const InvokeRequest& request) override {
    const std::string& command = request.command;
    // The desktop asks no per-application permission.
    if (command == "request_permission") return nlohmann::json("granted");
    if (command == "is_permission_granted") return nlohmann::json(true);
    if (command == "register_action_types" || command == "register_listener" || command == "remove_listener") {
      return nlohmann::json(nullptr);
    }
    if (command == "remove_active") {
      sink_->close_all();
      return nlohmann::json(nullptr);
    }
    return std::nullopt;
  }

  void cleanup_before_exit(const AppHandle&) override {}

 private:
  std::shared_ptr<NotificationSink> sink_;
  Result<void> started_;
};

}  // namespace

std::shared_ptr<Plugin> init(std::shared_ptr<NotificationSink> sink) {
  return std::make_shared<NotificationPlugin>(std::move(sink));
}

std::shared_ptr<Plugin> init() { return init(make_dbus_sink()); }

}  // namespace skiff::plugins::notification
