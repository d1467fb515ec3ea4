// The notification plugin's commands.
#include "skiff/plugins/notification/notification.h"

#include "config/startup_context.h"
#include "skiff/app.h"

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
  Notification notification{std::move(*title), std::move(*body), std::nullopt};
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
    started_ = sink_->start(app.package_info().name);
    return {};
  }

  std::optional<Result<nlohmann::json>> invoke(const AppHandle&, const InvokeRequest& request) override {
    const std::string& command = request.command;
    if (command == "notify") {
      if (!started_) return std::unexpected(started_.error());
      auto notification = notification_from_args(request.args);
      if (!notification) return std::unexpected(notification.error());
      if (auto shown = sink_->show(*notification); !shown) return std::unexpected(shown.error());
      return nlohmann::json(nullptr);
    }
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

std::shared_ptr<Plugin> init() { return init(make_libnotify_sink()); }

}  // namespace skiff::plugins::notification
